// payload-pack: turns a payload list into the resources that an installer carries.
//
//   payload-pack <list> <output folder>
//
// The list has one directive per line ('#' starts a comment):
//
//   file <name> <size> <yyyy-mm-dd> <hh:mm:ss> [data=<bytes>]
//       The next numbered file. Its "DATA" resource holds <bytes> bytes (default: <size>, or 0
//       for a negative size) of a deterministic stand-in made from the name.
//   count <n>            "FILES" says n files instead of the number of file lines.
//   omit <resource>      Leaves a resource out ("NAME003").
//   raw <resource> <hex> Gives a resource exactly these bytes ("-" for none).
//   resize <resource> <bytes>
//                        Cuts a resource to <bytes> bytes, or fills it up to that with zeros.
//   flip <resource> <offset>
//                        Inverts the lowest bit of the byte at <offset> of a resource: a bit
//                        flipped on a disk or in a download.
//
// Every file also gets a "SUM" resource: the CRC-32 (src/payload/crc32.h) of its first <size>
// bytes, taken before any of the last four directives damages a resource, so that a damaged
// resource keeps the sum of the sound one. They apply in the order raw, resize, flip, omit.
//
// Output, all inside the output folder:
//   res/<RESOURCE>.bin   one file per resource
//   payload.rc           RCDATA statements for windres
//   payload_table.cpp    the same resources embedded in a native program (see
//                        src/platform/posix/embedded.h)
//   payload.expect       what an installation must produce: "<number> <size> <stamp hex>
//                        <bytes file> <name>" for each file whose five resources exist
//
// A file is rewritten only when its contents change, so that builds stay incremental.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../src/payload/crc32.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Resource {
  std::string Name;
  Bytes Data;
};

[[noreturn]] void Fail(const std::string& list, int line, const std::string& why) {
  std::fprintf(stderr, "%s:%d: %s\n", list.c_str(), line, why.c_str());
  std::exit(1);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Number(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03d", i);
  return buffer;
}

void PutLittleEndian32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The stand-in for a payload file: a line naming it, then bytes from a generator seeded by
// the name, so that every build makes the same bytes and different files differ.
Bytes StandIn(const std::string& name, int64_t count) {
  Bytes out;
  std::string header = "Lexorin stand-in for " + name + "\r\n";
  uint32_t state = 2166136261u;
  for (unsigned char c : name) state = (state ^ c) * 16777619u;
  if (state == 0) state = 1;
  for (int64_t i = 0; i < count; ++i) {
    if (i < static_cast<int64_t>(header.size())) {
      out.push_back(static_cast<unsigned char>(header[i]));
      continue;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out.push_back(static_cast<unsigned char>(state >> 24));
  }
  return out;
}

bool ParseStamp(const std::string& date, const std::string& time, uint32_t& stamp) {
  int year, month, day, hour, minute, second;
  char tail;
  if (std::sscanf(date.c_str(), "%d-%d-%d%c", &year, &month, &day, &tail) != 3) return false;
  if (std::sscanf(time.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &tail) != 3) return false;
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59 || second % 2 != 0) {
    return false;
  }
  uint32_t dosDate = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t dosTime = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  stamp = (dosDate << 16) | dosTime;
  return true;
}

bool ParseHex(const std::string& text, Bytes& out) {
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    long value = std::strtol(pair, &end, 16);
    if (*end != 0) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

void WriteIfChanged(const std::string& path, const std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::stringstream old;
    old << in.rdbuf();
    if (old.str() == contents) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) {
    std::fprintf(stderr, "payload-pack: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Escapes a text for a double-quoted string in C, in an assembler directive or in a resource
// script, and puts it in quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A file line of the list.
struct FileLine {
  std::string Name;
  int64_t Size;
  uint32_t Stamp;
  int64_t DataBytes;
};

// What a payload list asks for.
struct PayloadList {
  std::string Path;
  int Lines = 0;  // the lines read, for messages about the list as a whole
  std::vector<FileLine> Files;
  std::map<std::string, Bytes> Raw;
  std::map<std::string, int64_t> Resized;
  std::map<std::string, int64_t> Flipped;
  std::vector<std::string> Omitted;
  int Count = -1;  // what "count" says, or -1
};

// Reads the list; a list that cannot be read, or a line that cannot, ends the program.
PayloadList ReadList(const std::string& path) {
  PayloadList list;
  list.Path = path;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "payload-pack: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string text;
  while (std::getline(in, text)) {
    ++list.Lines;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::string verb;
    if (!(words >> verb)) continue;
    if (verb == "file") {
      FileLine file;
      std::string date, time, extra;
      if (!(words >> file.Name >> file.Size >> date >> time)) Fail(path, list.Lines, "bad file line");
      if (!ParseStamp(date, time, file.Stamp)) Fail(path, list.Lines, "bad date or time");
      if (file.Size > INT32_MAX || file.Size < INT32_MIN) Fail(path, list.Lines, "size out of range");
      file.DataBytes = file.Size < 0 ? 0 : file.Size;
      if (words >> extra) {
        if (extra.rfind("data=", 0) != 0) Fail(path, list.Lines, "unknown option " + extra);
        file.DataBytes = std::atoll(extra.c_str() + 5);
      }
      list.Files.push_back(file);
    } else if (verb == "count") {
      if (!(words >> list.Count) || list.Count < 0 || list.Count > 255) Fail(path, list.Lines, "bad count");
    } else if (verb == "omit") {
      std::string name;
      if (!(words >> name)) Fail(path, list.Lines, "omit what?");
      list.Omitted.push_back(Upper(name));
    } else if (verb == "raw") {
      std::string name, hex;
      if (!(words >> name >> hex)) Fail(path, list.Lines, "bad raw line");
      Bytes bytes;
      if (!ParseHex(hex, bytes)) Fail(path, list.Lines, "bad hex");
      list.Raw[Upper(name)] = bytes;
    } else if (verb == "resize" || verb == "flip") {
      std::string name;
      int64_t number = 0;
      if (!(words >> name >> number) || number < 0) Fail(path, list.Lines, "bad " + verb + " line");
      (verb == "resize" ? list.Resized : list.Flipped)[Upper(name)] = number;
    } else {
      Fail(path, list.Lines, "unknown directive " + verb);
    }
  }
  if (list.Files.size() > 255) Fail(path, list.Lines, "more than 255 files");
  return list;
}

// The resources of the list's files, sound: FILES, then NAME, TIME, SIZE, DATA and SUM of each
// file.
std::vector<Resource> BuildResources(const PayloadList& list) {
  std::vector<Resource> resources;
  resources.push_back({"FILES", {static_cast<unsigned char>(list.Count < 0 ? list.Files.size() : list.Count), 0}});
  for (size_t i = 0; i < list.Files.size(); ++i) {
    const FileLine& file = list.Files[i];
    const std::string n = Number(static_cast<int>(i + 1));
    Resource name{"NAME" + n, Bytes(file.Name.begin(), file.Name.end())};
    name.Data.push_back(0);
    Resource time{"TIME" + n, {}};
    PutLittleEndian32(time.Data, file.Stamp);
    Resource size{"SIZE" + n, {}};
    PutLittleEndian32(size.Data, static_cast<uint32_t>(static_cast<int32_t>(file.Size)));
    const Bytes sound = StandIn(file.Name, file.Size < 0 ? 0 : file.Size);
    Resource sum{"SUM" + n, {}};
    PutLittleEndian32(sum.Data, Crc32Update(Crc32Empty, sound.data(), static_cast<uint32_t>(sound.size())));
    resources.push_back(name);
    resources.push_back(time);
    resources.push_back(size);
    resources.push_back({"DATA" + n, StandIn(file.Name, file.DataBytes)});
    resources.push_back(sum);
  }
  return resources;
}

// The resources as the list damages them: raw, resize, flip and omit applied in that order, and
// the resources that only a raw line names added at the end. A resize or flip of a resource that
// is not packed ends the program.
std::vector<Resource> Damage(PayloadList list, std::vector<Resource> resources) {
  std::vector<Resource> kept;
  for (Resource& resource : resources) {
    auto replaced = list.Raw.find(resource.Name);
    if (replaced != list.Raw.end()) {
      resource.Data = replaced->second;
      list.Raw.erase(replaced);
    }
    auto cut = list.Resized.find(resource.Name);
    if (cut != list.Resized.end()) {
      resource.Data.resize(static_cast<size_t>(cut->second), 0);
      list.Resized.erase(cut);
    }
    auto flip = list.Flipped.find(resource.Name);
    if (flip != list.Flipped.end()) {
      if (flip->second >= static_cast<int64_t>(resource.Data.size())) {
        Fail(list.Path, list.Lines, "flip past the end of " + resource.Name);
      }
      resource.Data[static_cast<size_t>(flip->second)] ^= 1;
      list.Flipped.erase(flip);
    }
    bool omit = false;
    for (const std::string& name : list.Omitted) omit = omit || name == resource.Name;
    if (!omit) kept.push_back(resource);
  }
  for (const auto& extra : list.Raw) kept.push_back({extra.first, extra.second});
  if (!list.Resized.empty()) {
    Fail(list.Path, list.Lines, "resize of a resource that is not packed: " + list.Resized.begin()->first);
  }
  if (!list.Flipped.empty()) {
    Fail(list.Path, list.Lines, "flip in a resource that is not packed: " + list.Flipped.begin()->first);
  }
  return kept;
}

// Writes the output folder: a file per resource, payload.rc, payload_table.cpp and payload.expect.
void WriteOutputs(const PayloadList& list, const std::vector<Resource>& kept, const std::string& outDir) {
  const std::string resDir = outDir + "/res";
  ::mkdir(outDir.c_str(), 0755);
  ::mkdir(resDir.c_str(), 0755);

  std::string rc = "// Generated by payload-pack from " + list.Path + "\n";
  std::string table =
      "// Generated by payload-pack from " + list.Path +
      "\n#include \"platform/posix/embedded.h\"\n\n__asm__(\".section .rodata\\n\"\n";
  std::string entries;
  for (size_t i = 0; i < kept.size(); ++i) {
    const Resource& resource = kept[i];
    const std::string path = resDir + "/" + resource.Name + ".bin";
    WriteIfChanged(path, std::string(resource.Data.begin(), resource.Data.end()));
    rc += resource.Name + " RCDATA " + Quoted(path) + "\n";
    const std::string label = "lexorin_resource_" + std::to_string(i);
    table += "        " + Quoted(".balign 16\n" + label + ":\n.incbin " + Quoted(path) + "\n") + "\n";
    entries += "extern const unsigned char " + label + "[] __asm__(\"" + label + "\");\n";
  }
  table += "        \".previous\\n\");\n\n" + entries + "\nconst EmbeddedResource EmbeddedResources[] = {\n";
  for (size_t i = 0; i < kept.size(); ++i) {
    table += "    {\"" + kept[i].Name + "\", lexorin_resource_" + std::to_string(i) + ", " +
             std::to_string(kept[i].Data.size()) + "u},\n";
  }
  if (kept.empty()) table += "    {nullptr, nullptr, 0u},\n";
  table += "};\nconst unsigned EmbeddedResourceCount = " + std::to_string(kept.size()) + "u;\n";

  std::string expect;
  for (size_t i = 0; i < list.Files.size(); ++i) {
    const std::string n = Number(static_cast<int>(i + 1));
    bool complete = true;
    for (const char* kind : {"NAME", "TIME", "SIZE", "DATA", "SUM"}) {
      bool found = false;
      for (const Resource& resource : kept) found = found || resource.Name == kind + n;
      complete = complete && found;
    }
    if (!complete) continue;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%08x", list.Files[i].Stamp);
    expect += n + " " + std::to_string(list.Files[i].Size) + " " + stamp + " " + resDir + "/DATA" + n + ".bin " +
              list.Files[i].Name + "\n";
  }

  WriteIfChanged(outDir + "/payload.rc", rc);
  WriteIfChanged(outDir + "/payload_table.cpp", table);
  WriteIfChanged(outDir + "/payload.expect", expect);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: payload-pack <list> <output folder>\n");
    return 2;
  }
  const PayloadList list = ReadList(argv[1]);
  WriteOutputs(list, Damage(list, BuildResources(list)), argv[2]);
  return 0;
}
