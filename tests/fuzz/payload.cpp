// Fuzz target: the payload resources (FILES, and NAME, TIME, SIZE, SUM and DATA of each file) of an
// executable that a download may have damaged, through the extraction into the host folder and
// then through the removal's checks, on the posix layer.
//
// The input is a list of resources, each a byte that chooses its name (FILES, or one of the five
// kinds for the files 001 to 004), two bytes of length (little-endian) and the bytes. A name given
// twice counts once, as in an executable: the first is found.
//
// What must always hold: nothing is written outside the host folder, whatever the names say; an
// extraction that fails leaves the folder as it was (empty), and one that succeeds leaves exactly
// the files named, each with the first SIZE bytes of its DATA; the removal takes away only files
// of the folder, and after a successful extraction all of them.

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "payload/payload.h"
#include "resource_table.h"

namespace {

constexpr uint32_t kFiles = 4;
constexpr const char* kKinds[] = {"NAME", "TIME", "SIZE", "SUM", "DATA"};
constexpr uint32_t kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr uint32_t kNameCount = 1 + kFiles * kKindCount;
constexpr char kHost[] = "C:\\HOST";
constexpr char kOutside[] = "OUTSIDE.DAT";

// The resource names: "FILES", then "NAME001" ... "DATA004".
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made = {"FILES"};
    for (uint32_t file = 1; file <= kFiles; ++file) {
      for (const char* kind : kKinds) made.push_back(std::string(kind) + "00" + std::to_string(file));
    }
    return made;
  }();
  return names;
}

// The resources' bytes lie in a private read-only mapping of a memory file, as a native
// installer's lie in read-only pages of its program file: the posix layer hands back the pages of
// a resource written out, and they must read the same when they are used again.
struct Mapping {
  int File = -1;
  void* Bytes = nullptr;
  size_t Size = 0;
};
Mapping Resources;

void MapResources(const std::string& bytes) {
  if (Resources.Bytes != nullptr) ::munmap(Resources.Bytes, Resources.Size);
  Resources.Bytes = nullptr;
  Resources.Size = bytes.size();
  if (Resources.File < 0) Resources.File = ::memfd_create("fuzz-resources", 0);
  fuzz::Check(Resources.File >= 0 && ::ftruncate(Resources.File, 0) == 0 &&
                  ::pwrite(Resources.File, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
              "the resources' memory file is written");
  if (bytes.empty()) return;
  Resources.Bytes = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, Resources.File, 0);
  fuzz::Check(Resources.Bytes != MAP_FAILED, "the resources are mapped");
}

// What the input says of one file.
struct Expected {
  std::string Name;
  std::string Bytes;
};

// The name as the layer creates it: trailing dots and blanks go.
std::string Stored(std::string name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name;
}

std::string Upper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

// Every entry under the drive root but the host folder's, with its bytes.
std::map<std::string, std::string> Outside() {
  std::map<std::string, std::string> entries;
  const std::filesystem::path host = fuzz::OnDriveC("HOST");
  for (auto it = std::filesystem::recursive_directory_iterator(fuzz::Root()); it != std::filesystem::end(it); ++it) {
    if (it->path() == host) {
      it.disable_recursion_pending();
      continue;
    }
    std::string bytes;
    if (it->is_regular_file()) fuzz::ReadLinuxFile(it->path().string(), &bytes);
    entries[it->path().string()] = bytes;
  }
  return entries;
}

std::map<std::string, std::string> HostFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::OnDriveC("HOST"))) {
    std::string bytes;
    fuzz::ReadLinuxFile(entry.path().string(), &bytes);
    files[entry.path().filename().string()] = bytes;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The resources, by name: the first of each name counts.
  std::vector<std::string> found(kNameCount);
  std::vector<bool> given(kNameCount, false);
  std::string all;
  std::vector<std::pair<uint32_t, size_t>> placed;  // name, offset in `all`
  while (size >= 3) {
    const uint32_t name = data[0] % kNameCount;
    size_t length = data[1] | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (length > size) length = size;
    if (!given[name]) {
      given[name] = true;
      found[name].assign(reinterpret_cast<const char*>(data), length);
      placed.push_back({name, all.size()});
      all += found[name];
    }
    data += length;
    size -= length;
  }
  MapResources(all);
  EmbeddedResourceCount = 0;
  for (const auto& [name, offset] : placed) {
    EmbeddedResources[EmbeddedResourceCount++] = {
        Names()[name].c_str(), static_cast<const unsigned char*>(Resources.Bytes) + offset,
        static_cast<unsigned>(found[name].size())};
  }

  // The drive is made once: an empty host folder, and a file outside it that a name leading out
  // of the folder could reach. The host folder is emptied for every input.
  static const std::map<std::string, std::string> outside = [] {
    fuzz::ClearDriveC();
    std::filesystem::create_directory(fuzz::OnDriveC("HOST"));
    fuzz::WriteLinuxFile(fuzz::OnDriveC(kOutside), "our own bytes");
    return Outside();
  }();
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::OnDriveC("HOST"))) {
    std::filesystem::remove_all(entry.path());
  }

  const fuzz::RunResult extracted = fuzz::Run([] {
    Setup.Options.Silent = true;
    ExtractPayload(kHost);
  });
  fuzz::Check(Outside() == outside, "the extraction writes nothing outside the host folder");
  const std::map<std::string, std::string> files = HostFiles();
  // Whether every file has a name of its own (a second of a name replaces the first, which the
  // removal then keeps as changed).
  bool unique = true;
  if (extracted.Ended) {
    fuzz::Check(files.empty(), "a failed extraction leaves the folder as it was");
  } else {
    // The files that the input names, the last of a name counting (it replaces the one before).
    std::map<std::string, Expected> expected;
    const uint32_t count = found[0].empty() ? 0 : static_cast<uint8_t>(found[0][0]);
    fuzz::Check(count <= kFiles, "an extraction that names more files than the input holds fails");
    for (uint32_t file = 0; file < count; ++file) {
      const std::string& name = found[1 + file * kKindCount];
      const std::string& sizeBytes = found[1 + file * kKindCount + 2];
      const std::string& bytes = found[1 + file * kKindCount + 4];
      fuzz::Check(sizeBytes.size() >= 4, "SIZE holds four bytes at least (the first four count)");
      uint32_t length;
      std::memcpy(&length, sizeBytes.data(), 4);
      const std::string stored = Stored(name.substr(0, std::strlen(name.c_str())));
      expected[Upper(stored)] = {stored, bytes.substr(0, length)};
    }
    unique = expected.size() == count;
    fuzz::Check(files.size() == expected.size(), "the folder holds the files named, and nothing else");
    for (const auto& [name, bytes] : files) {
      const auto it = expected.find(Upper(name));
      fuzz::Check(it != expected.end() && it->second.Bytes == bytes, "each file holds the bytes of its DATA");
    }
  }

  RemovalCount removal = {};
  const fuzz::RunResult removed = fuzz::Run([&] {
    Setup.Options.Silent = true;
    RemovePayload(kHost, &removal, false);
  });
  TextFree(&removal.KeptNames);
  fuzz::Check(Outside() == outside, "the removal takes nothing away outside the host folder");
  if (!extracted.Ended && unique) {
    fuzz::Check(!removed.Ended && HostFiles().empty() && removal.Kept == 0,
                "the removal takes away every file that the extraction wrote");
  }
  return 0;
}
