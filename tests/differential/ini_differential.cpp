// The INI differential test: INI documents and operations generated from a seed run through the
// posix layer here and through the real API under Wine (ini-replay, built by the windows-x64
// build), and every result is compared, and every file afterwards.
//
//   ini_differential [--documents N] [--seed S] [--first K] [--keep FOLDER] [--verbose]
//
// --first K leaves out the documents before the K-th (to look at one); --verbose shows every
// result; --keep keeps the script and Wine's results in FOLDER.
//
// It prints "ini differential: N documents, M operations, D differences", how often each known
// difference (the one table below) was seen, and every other difference with the document that
// shows it. The exit status is 0 when D is 0.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ini_script.h"
#include "platform/posix/posix.h"

namespace fs = std::filesystem;

namespace differential {
namespace {

constexpr int kDefaultDocuments = 2000;
constexpr uint64_t kDefaultSeed = 1;
const char kBom[] = "\xEF\xBB\xBF";
// A document whose file Wine reads without its byte order mark is replayed here a second time
// under this name with the mark removed (see the known differences).
const char kWithoutBomSuffix[] = "-without-bom";

// ---------------------------------------------------------------------------------------------
// Generation

// A small generator of our own (splitmix64), so that a seed gives the same documents everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_;
};

struct Operation {
  char Tag;  // 'R' or 'W'
  Text Section, Key, Third;  // Third: the default of a read, the value of a write
  uint32_t Size = 0;
};

struct Document {
  std::string Name;
  Text Bytes;
  std::vector<Operation> Operations;
};

const std::vector<std::string> kSections = {"S", "Common", "Users", "Mail", "SSCE User", "a b", "x]y", "\xC9t\xE9", "k"};
const std::vector<std::string> kKeys = {"k", "Version", "UserLexPath", "key", "a b", ";c", "\xE9t\xE9", "[k", "k2", "Engine16"};
const std::vector<std::string> kValues = {"v",   "42",         "\"q\"", "'s'",    "\"open", "\"\"", "",
                                          "a=b", " spaced  ",  "\tt\t", "\"a b\"", "'",     "\"",   "C:\\TARN\\x"};
const std::vector<std::string> kBlanks = {" ", "  ", "\t", " \t ", "\x1a", "\v", "\f"};

// Letters in another case, at random.
std::string Recase(Random* random, const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (random->Chance(30) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

std::string Blanks(Random* random, uint32_t percent) { return random->Chance(percent) ? random->Pick(kBlanks) : ""; }

// A value: one of the usual ones, or a long one, or one with high bytes.
std::string MakeValue(Random* random, bool asciiOnly) {
  const uint32_t kind = random->Below(100);
  if (kind < 4) return std::string(200 + random->Below(3000), static_cast<char>('a' + random->Below(26)));
  if (kind < 12 && !asciiOnly) {
    std::string value;
    for (uint32_t i = 1 + random->Below(8); i > 0; --i) value += static_cast<char>(0x80 + random->Below(0x80));
    return value;
  }
  return random->Pick(kValues);
}

std::string MakeLine(Random* random, bool asciiOnly, std::vector<std::string>* keys) {
  const uint32_t kind = random->Below(100);
  std::string key = Recase(random, random->Pick(kKeys));
  if (asciiOnly && static_cast<unsigned char>(key[0]) >= 0x80) key = "k";
  keys->push_back(key);
  std::string line;
  if (kind < 62) {
    line = Blanks(random, 20) + key + Blanks(random, 20) + "=" + Blanks(random, 20) + MakeValue(random, asciiOnly) +
           Blanks(random, 15);
  } else if (kind < 70) {
    line = Blanks(random, 20) + key + Blanks(random, 10);  // no "="
  } else if (kind < 76) {
    line = ";" + key + "=" + MakeValue(random, asciiOnly);
  } else if (kind < 82) {
    line = Blanks(random, 30);  // a blank line
  } else if (kind < 88) {
    line = Blanks(random, 20) + "=" + MakeValue(random, asciiOnly);  // no key
  } else if (kind < 91) {
    line = "[" + key + "=" + MakeValue(random, asciiOnly);  // a header without "]"
  } else if (kind < 95) {
    line = key + "=" + MakeValue(random, asciiOnly);
    line.insert(random->Below(static_cast<uint32_t>(line.size()) + 1), 1, '\0');
  } else {
    line = key + Blanks(random, 50) + "=" + Blanks(random, 50) + key;
  }
  return line;
}

std::string MakeHeader(Random* random, std::vector<std::string>* sections) {
  std::string name = random->Chance(4) ? "" : Recase(random, random->Pick(kSections));
  sections->push_back(name);
  const uint32_t kind = random->Below(100);
  std::string header = Blanks(random, 15) + "[" + Blanks(random, 15) + name + Blanks(random, 15) + "]";
  if (kind < 8) header += random->Chance(50) ? " note" : "]";
  if (kind >= 8 && kind < 11) header.insert(1 + random->Below(static_cast<uint32_t>(header.size()) - 1), 1, '\0');
  return header + Blanks(random, 10);
}

// A document: sections and lines of every kind, with one line-end style (or a mix).
std::string MakeBytes(Random* random, bool asciiOnly, std::vector<std::string>* sections,
                      std::vector<std::string>* keys) {
  static const std::vector<std::string> kEnds = {"\r\n", "\r\n", "\n", "\r"};
  const bool mixed = random->Chance(15);
  const std::string style = random->Pick(kEnds);
  std::string bytes;
  auto end = [&]() { return mixed ? random->Pick(kEnds) : style; };
  if (random->Chance(20)) {
    for (uint32_t i = random->Below(3); i > 0; --i) bytes += MakeLine(random, asciiOnly, keys) + end();
  }
  for (uint32_t s = random->Below(6); s > 0; --s) {
    bytes += MakeHeader(random, sections) + end();
    for (uint32_t i = random->Below(7); i > 0; --i) bytes += MakeLine(random, asciiOnly, keys) + end();
  }
  // Without the last line end.
  while (random->Chance(25) && !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) bytes.pop_back();
  return bytes;
}

// Buffer sizes: none, tiny, exactly around the length of what the read gives (`exact`, when the
// document has it), around some other length, or ample.
uint32_t MakeSize(Random* random, uint32_t exact, const std::vector<uint32_t>& lengths) {
  const uint32_t kind = random->Below(100);
  if (kind < 3) return 0;
  if (kind < 15) return 1 + random->Below(4);
  if (kind < 50 && exact > 0) return exact - 1 + random->Below(4);
  if (kind < 65 && !lengths.empty()) return random->Pick(lengths) + random->Below(3);
  if (kind < 80) return 1 + random->Below(40);
  return random->Chance(80) ? 300 : 4096;
}

std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const size_t first = name.find_first_not_of(" \t\v\f\x1a");
  if (first == std::string::npos) return "";
  return name.substr(first, name.find_last_not_of(" \t\v\f\x1a") - first + 1);
}

// The length (NUL included) of what a read of the document would copy when the buffer is ample,
// as far as the document's entries tell: a value without its quotes, a key list, the section
// list; 0 when there is nothing to read.
uint32_t ReadLength(const std::vector<posix::ProfileSection>& sections, const Text& section, const Text& key) {
  size_t length = 0;
  if (!section) {
    for (size_t i = 1; i < sections.size(); ++i) length += sections[i].Name.empty() ? 0 : sections[i].Name.size() + 1;
    return static_cast<uint32_t>(length + 1);
  }
  for (const posix::ProfileSection& candidate : sections) {
    if (Folded(candidate.Name) != Folded(*section)) continue;
    for (const posix::ProfileEntry& entry : candidate.Entries) {
      if (!entry.HasValue) continue;
      if (!key) {
        length += entry.Name.size() + 1;
      } else if (Folded(entry.Name) == Folded(*key)) {
        const std::string& v = entry.Value;
        const bool quoted = v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0];
        return static_cast<uint32_t>(v.size() - (quoted ? 2 : 0) + 1);
      }
    }
    return key ? 0 : static_cast<uint32_t>(length + 1);
  }
  return 0;
}

Text MakeDefault(Random* random) {
  static const std::vector<std::string> kDefaults = {"def", "", "  ", "d  ", "\"qd\"", " d", "\td\t", "'x'"};
  if (random->Chance(12)) return std::nullopt;
  return random->Pick(kDefaults);
}

// A name for an operation: one from the document or the vocabulary, in any case, with blanks.
std::string MakeName(Random* random, const std::vector<std::string>& fromDocument, const std::vector<std::string>& vocabulary) {
  std::string name = (!fromDocument.empty() && random->Chance(70)) ? random->Pick(fromDocument) : random->Pick(vocabulary);
  name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
  return Blanks(random, 10) + Recase(random, name) + Blanks(random, 10);
}

// A document in UTF-16, as an editor saves "Unicode" text: the single-byte document's characters,
// and here and there one that code page 1252 lacks (read as a near one of it, or as "?"), one
// beyond the first 65,536 among them.
std::string MakeUnicode(Random* random, const std::string& bytes) {
  static const std::vector<std::string> kForeign = {"\xE5\xAD\x97", "\xE2\x98\xBA", "\xC4\x80",
                                                    "\xF0\x9F\x98\x80"};
  std::string editable;
  size_t start = 0;
  for (;;) {  // NUL by NUL: a NUL is a character of the document too
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    std::string piece;
    posix::CodePageToEditable(bytes.substr(start, end - start).c_str(), &piece);
    editable += piece;
    if (end == bytes.size()) break;
    editable += '\0';
    start = end + 1;
  }
  for (uint32_t n = random->Below(4); n > 0; --n) {
    size_t at = random->Below(static_cast<uint32_t>(editable.size()) + 1);
    while (at < editable.size() && (static_cast<unsigned char>(editable[at]) & 0xC0) == 0x80) ++at;
    editable.insert(at, random->Pick(kForeign));
  }
  return posix::EditableToUnicode(editable, "");
}

void AsciiOnly(std::string* text) {
  for (char& c : *text) c = static_cast<char>(c & 0x7F);
}

void AsciiOnly(Text* text) {
  if (text->has_value()) AsciiOnly(&text->value());
}

Document MakeDocument(Random* random, int index) {
  Document document;
  document.Name = "d" + std::to_string(index) + ".ini";
  std::vector<std::string> sections, keys;
  const uint32_t kind = random->Below(100);
  const bool bom = kind >= 6 && kind < 11;
  const bool unicode = kind >= 11 && kind < 18;
  if (kind < 3) {
    document.Bytes = std::nullopt;  // no file
  } else if (kind < 6) {
    document.Bytes = std::string();
  } else {
    document.Bytes = MakeBytes(random, bom, &sections, &keys);
    if (bom) {  // a document read as UTF-8 by Wine stays ASCII, so that only the mark differs
      AsciiOnly(&document.Bytes);
      for (std::string& name : sections) AsciiOnly(&name);
      for (std::string& name : keys) AsciiOnly(&name);
      document.Bytes->insert(0, kBom);
    }
    // A file that starts with a UTF-16 byte order mark is read as UTF-16: such files are made on
    // purpose only, little-endian (the posix layer does not read big-endian ones, which no editor
    // makes by default).
    if (document.Bytes->compare(0, 2, "\xFF\xFE") == 0 || document.Bytes->compare(0, 2, "\xFE\xFF") == 0) {
      document.Bytes->insert(0, "\r\n");
    }
    if (unicode) document.Bytes = MakeUnicode(random, *document.Bytes);
  }
  std::vector<uint32_t> lengths;
  for (const std::string& key : keys) lengths.push_back(static_cast<uint32_t>(key.size()) + 1);
  for (const std::string& value : kValues) lengths.push_back(static_cast<uint32_t>(value.size()) + 1);
  const std::vector<posix::ProfileSection> entries = posix::ReadProfile(document.Bytes.value_or(""));

  for (uint32_t n = 4 + random->Below(11); n > 0; --n) {
    Operation op;
    const uint32_t kind = random->Below(100);
    op.Section = MakeName(random, sections, kSections);
    op.Key = MakeName(random, keys, kKeys);
    if (kind < 67) {  // a value, a key list, the section list
      op.Tag = 'R';
      if (kind >= 45) op.Key = std::nullopt;
      if (kind >= 60) op.Section = std::nullopt;
      op.Third = MakeDefault(random);
      op.Size = MakeSize(random, ReadLength(entries, op.Section, op.Key), lengths);
    } else if (kind < 88) {  // a value written
      op.Tag = 'W';
      op.Third = Blanks(random, 15) + MakeValue(random, bom);
    } else if (kind < 95) {  // a key removed
      op.Tag = 'W';
      op.Third = std::nullopt;
    } else {  // a section removed
      op.Tag = 'W';
      op.Key = op.Third = std::nullopt;
    }
    if (bom) {  // the document stays ASCII
      AsciiOnly(&op.Section);
      AsciiOnly(&op.Key);
      AsciiOnly(&op.Third);
    }
    document.Operations.push_back(op);
  }
  return document;
}

void PutDocument(std::string* script, const std::string& name, const Text& bytes, const std::vector<Operation>& operations) {
  *script += 'D';
  PutText(script, name);
  PutText(script, bytes);
  for (const Operation& op : operations) {
    *script += op.Tag;
    PutText(script, op.Section);
    PutText(script, op.Key);
    PutText(script, op.Third);
    if (op.Tag == 'R') PutNumber(script, op.Size);
  }
  *script += 'E';
}

bool HasBom(const Text& bytes) { return bytes && bytes->compare(0, 3, kBom) == 0; }

// ---------------------------------------------------------------------------------------------
// Results

struct Result {
  char Tag = 0;
  uint32_t Count = 0;
  Text Bytes;  // a read's buffer, or the file afterwards
  bool Written = false;
};

std::vector<Result> Decode(const std::string& results) {
  std::vector<Result> out;
  Reader in(results);
  while (!in.AtEnd() && in.Ok()) {
    Result result;
    result.Tag = in.Tag();
    if (result.Tag == 'R') {
      result.Count = in.Number();
      result.Bytes = in.Field();
    } else if (result.Tag == 'W') {
      result.Written = in.Tag() != 0;
    } else {
      result.Bytes = in.Field();
    }
    out.push_back(result);
  }
  return out;
}

bool Same(const Result& a, const Result& b) {
  return a.Tag == b.Tag && a.Count == b.Count && a.Bytes == b.Bytes && a.Written == b.Written;
}

// A file's sections and entries written out as Wine writes them: "[name]" (nothing for a section
// named "") and "key=value" lines, each ending in CR LF.
std::string WineSave(const std::vector<posix::ProfileSection>& sections) {
  std::string bytes;
  for (const posix::ProfileSection& section : sections) {
    if (!section.Name.empty()) bytes += "[" + section.Name + "]\r\n";
    for (const posix::ProfileEntry& entry : section.Entries) {
      bytes += entry.Name + (entry.HasValue ? "=" + entry.Value : "") + "\r\n";
    }
  }
  return bytes;
}

// A file in Wine's own form, saved and read back until it no longer changes: Wine's form can read
// back differently (the entries of a section named "" join the section before them).
std::string WineForm(const std::string& bytes) {
  std::string current = bytes;
  for (int pass = 0; pass < 8; ++pass) {
    const std::string next = WineSave(posix::ReadProfile(current));
    if (next == current) break;
    current = next;
  }
  return current;
}

bool SameSections(const std::vector<posix::ProfileSection>& a, const std::vector<posix::ProfileSection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Name != b[i].Name || a[i].Entries.size() != b[i].Entries.size()) return false;
    for (size_t j = 0; j < a[i].Entries.size(); ++j) {
      const posix::ProfileEntry& x = a[i].Entries[j];
      const posix::ProfileEntry& y = b[i].Entries[j];
      if (x.Name != y.Name || x.Value != y.Value || x.HasValue != y.HasValue) return false;
    }
  }
  return true;
}

// Whether Wine's rewrite of the document loses something that Windows would keep: what Wine reads
// back from its own form differs from what it read first.
bool IsLossy(const Text& bytes) {
  if (!bytes) return false;
  const std::vector<posix::ProfileSection> first = posix::ReadProfile(*bytes);
  return !SameSections(first, posix::ReadProfile(WineSave(first)));
}

// Takes away the blanks right before text[at] (or before its end).
void EraseBlanksBefore(std::string* text, size_t at) {
  size_t from = at;
  while (from > 0 && std::strchr(" \t\v\f\x1a", (*text)[from - 1]) != nullptr && (*text)[from - 1] != 0) --from;
  text->erase(from, at - from);
}

// A file with the blanks at the end of its names (before the "]" of a header, the "=" of an entry)
// and at the end of its lines taken away: what a later write makes Wine drop from lines written
// earlier, as it rewrites the file from what it read. Those blanks are the one part of the bytes
// that Wine does not keep.
std::string WithoutTrailingBlanks(const std::string& bytes) {
  std::string out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    EraseBlanksBefore(&line, line.size());
    const size_t close = line.rfind(']');
    const size_t equals = line.find('=');
    if (!line.empty() && line[0] == '[' && close != std::string::npos) {
      EraseBlanksBefore(&line, close);
    } else if (equals != std::string::npos) {
      EraseBlanksBefore(&line, equals);
    }
    size_t next = end;
    while (next < bytes.size() && (bytes[next] == '\r' || bytes[next] == '\n') && next - end < 2) ++next;
    out += line + bytes.substr(end, next - end);
    start = next;
  }
  return out;
}

// Whether the two backends agree on one result. Files afterwards agree when they hold the same
// entries, and, where Wine keeps the bytes (the document was in Wine's own form already), the same
// bytes but for the blanks that Wine drops; a byte order mark that Wine wrote back is not part of
// the entries.
// A UTF-16 file stays UTF-16 on both, and its files are compared in their edit form, which keeps
// every character.
bool Agrees(const Text& document, const Operation* op, const Result& mine, const Result& theirs) {
  if (Same(mine, theirs)) return true;
  if (op != nullptr || !mine.Bytes || !theirs.Bytes) return false;
  if (document && posix::IsUnicodeText(*document)) {
    if (!posix::IsUnicodeText(*mine.Bytes) || !posix::IsUnicodeText(*theirs.Bytes)) return false;
    Result myText = mine, theirText = theirs;
    myText.Bytes = posix::UnicodeToEditable(*mine.Bytes);
    theirText.Bytes = posix::UnicodeToEditable(*theirs.Bytes);
    return Agrees(posix::UnicodeToEditable(*document), op, myText, theirText);
  }
  const std::string wine = HasBom(theirs.Bytes) && !HasBom(document) ? theirs.Bytes->substr(3) : *theirs.Bytes;
  const bool bytesKept = document && WineForm(*document) == *document;
  if (bytesKept && WithoutTrailingBlanks(*mine.Bytes) != WithoutTrailingBlanks(wine)) return false;
  return WineForm(*mine.Bytes) == WineForm(wine);
}

// ---------------------------------------------------------------------------------------------
// The known differences: each one's name, its reason, and the test that recognises it.

struct Case {
  const Document& Doc;
  const Operation* Op;       // null for the file afterwards
  const Result& Native;
  const Result& Wine;
  const Result* WithoutBom;  // the native result of the document read without its byte order mark
  bool AfterWrite;           // a write reported success earlier in the document
};

struct KnownDifference {
  const char* Name;
  const char* Reason;
  bool (*Explains)(const Case&);
};

bool IsList(const Operation* op) { return op != nullptr && op->Tag == 'R' && (!op->Section || !op->Key); }

const KnownDifference kKnownDifferences[] = {
    {"cut list ends in one NUL",
     "Wine's GetPrivateProfileStringA closes a list that it cuts with one NUL; Microsoft's documentation of "
     "GetPrivateProfileString: \"the last string is truncated and followed by two null characters\"",
     [](const Case& c) {
       if (!IsList(c.Op) || c.Native.Count != c.Wine.Count || c.Native.Count + 2 != c.Op->Size) return false;
       std::string expected = *c.Native.Bytes;
       expected[c.Op->Size - 1] = kPoison;
       return expected == *c.Wine.Bytes;
     }},
    {"quoted value that fits exactly",
     "Wine drops the last character of a quoted value (or default) when the buffer has room for exactly the "
     "value without its quotes and the NUL; Microsoft's documentation: the string is cut only when the buffer "
     "is too small to hold it, and the count is that of the characters copied",
     [](const Case& c) {
       if (c.Op == nullptr || c.Op->Tag != 'R' || c.Native.Count == 0 || c.Native.Count + 1 != c.Op->Size ||
           c.Wine.Count + 1 != c.Native.Count) {
         return false;
       }
       const std::string kept = c.Native.Bytes->substr(0, c.Wine.Count);
       return c.Wine.Bytes->substr(0, c.Wine.Count + 1) == kept + '\0';
     }},
    {"trailing blanks of a default",
     "Wine keeps the trailing blanks of a default given for a key list, and one blank of a default made of "
     "blanks only; Microsoft's documentation of GetPrivateProfileString: the function strips any trailing blanks "
     "of the default",
     [](const Case& c) {
       if (c.Op == nullptr || c.Op->Tag != 'R' || !c.Op->Third || c.Op->Third->empty() || c.Op->Third->back() != ' ' ||
           c.Wine.Count <= c.Native.Count) {
         return false;
       }
       // Wine's text is the posix layer's with blanks added, as many as the default has at its end.
       const std::string mine = c.Native.Bytes->substr(0, c.Native.Count);
       const std::string theirs = c.Wine.Bytes->substr(0, c.Wine.Count);
       const size_t blanks = c.Op->Third->size() - 1 - c.Op->Third->find_last_not_of(' ');
       return theirs.compare(0, mine.size(), mine) == 0 && theirs.size() - mine.size() <= blanks &&
              theirs.find_first_not_of(' ', mine.size()) == std::string::npos &&
              c.Wine.Bytes->size() > c.Wine.Count && (*c.Wine.Bytes)[c.Wine.Count] == '\0';
     }},
    {"UTF-8 byte order mark",
     "Wine reads a file that starts with a UTF-8 byte order mark as UTF-8 and skips the mark; Windows reads "
     "such a file as ANSI text, the mark as three characters of its first line (Microsoft's documentation of "
     "WritePrivateProfileString knows Unicode (UTF-16) files and ANSI files only). Recognised when the posix "
     "layer gives Wine's result for the document without the mark (which Wine writes back)",
     [](const Case& c) { return c.WithoutBom != nullptr && Agrees(c.Doc.Bytes->substr(3), c.Op, *c.WithoutBom, c.Wine); }},
    {"Wine rewrites what it read",
     "a write makes Wine rewrite the whole file from what it read, dropping what it cannot keep (the header of a "
     "section named \"\", a nameless entry right after another), so later reads see the file changed; Windows "
     "changes only the lines that it writes (Microsoft's documentation of WritePrivateProfileSection: comments "
     "stay in the file beside the keys they were written with)",
     [](const Case& c) {
       // In a document with a byte order mark, Wine reads what follows the mark.
       const Text read = HasBom(c.Doc.Bytes) ? Text(c.Doc.Bytes->substr(3)) : c.Doc.Bytes;
       return (c.Op == nullptr || c.Op->Tag == 'R') && c.AfterWrite && IsLossy(read);
     }},
};

// ---------------------------------------------------------------------------------------------
// Reporting

std::string Show(const Text& text) {
  if (!text) return "(null)";
  std::string out = "\"";
  for (char c : *text) {
    const unsigned char u = static_cast<unsigned char>(c);
    char hex[8];
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32 || u >= 127) {
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string ShowOperation(const Operation& op) {
  if (op.Tag == 'R') {
    return "read(" + Show(op.Section) + ", " + Show(op.Key) + ", default " + Show(op.Third) + ", size " +
           std::to_string(op.Size) + ")";
  }
  return "write(" + Show(op.Section) + ", " + Show(op.Key) + ", " + Show(op.Third) + ")";
}

std::string ShowResult(const Result& result) {
  if (result.Tag == 'R') return "count " + std::to_string(result.Count) + ", buffer " + Show(result.Bytes);
  if (result.Tag == 'W') return result.Written ? "written" : "not written";
  return "file " + Show(result.Bytes);
}

// ---------------------------------------------------------------------------------------------
// Running

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the script through ini-replay under Wine, in a fresh prefix; returns the results or "".
std::string RunUnderWine(const std::string& script, const std::string& work) {
  fs::create_directories(work);
  ::chmod(work.c_str(), 0777);  // the replay runs as the user "nobody" when the tests run as root
  const std::string scriptPath = work + "/script", resultsPath = work + "/results";
  if (!WriteFile(scriptPath, script)) return "";
  fs::remove(resultsPath);
  auto windows = [](const std::string& path) {
    std::string out = "Z:" + path;
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    return out;
  };
  const pid_t child = ::fork();
  if (child == 0) {
    // The native side may keep its drives in a memory file system (TMPDIR); Wine's prefixes must
    // lie where the template's files can be hard-linked.
    ::unsetenv("TMPDIR");
    ::execl(LEXORIN_WINE_PREFIX_SCRIPT, LEXORIN_WINE_PREFIX_SCRIPT, "once", LEXORIN_WINE_TEMPLATE, LEXORIN_INI_REPLAY_EXE,
            windows(scriptPath).c_str(), windows(resultsPath).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ini-replay under Wine failed (status %d)\n", status);
    return "";
  }
  return ReadFile(resultsPath);
}

int Run(int documents, uint64_t seed, const std::string& keep, bool verbose, int first) {
  Random random(seed);
  std::vector<Document> all;
  std::string wineScript, nativeScript;
  for (int i = 0; i < documents; ++i) {
    Document made = MakeDocument(&random, i);
    if (i < first) continue;
    all.push_back(made);
    const Document& d = all.back();
    PutDocument(&wineScript, d.Name, d.Bytes, d.Operations);
    PutDocument(&nativeScript, d.Name, d.Bytes, d.Operations);
    if (HasBom(d.Bytes)) PutDocument(&nativeScript, d.Name + kWithoutBomSuffix, d.Bytes->substr(3), d.Operations);
  }
  const std::vector<Result> native = Decode(Replay(nativeScript));
  const std::string work = keep.empty() ? fs::temp_directory_path().string() + "/lexorin-ini-differential-" +
                                              std::to_string(::getpid())
                                        : keep;
  const std::vector<Result> wine = Decode(RunUnderWine(wineScript, work));
  if (keep.empty()) fs::remove_all(work);

  size_t operations = 0, differences = 0, n = 0, w = 0;
  std::map<const KnownDifference*, size_t> known;
  std::string report;
  for (const Document& d : all) {
    const size_t results = d.Operations.size() + 1;
    if (n + results > native.size() || w + results > wine.size()) {
      std::fprintf(stderr, "the results end early (native %zu, Wine %zu)\n", native.size(), wine.size());
      return 1;
    }
    const bool bom = HasBom(d.Bytes);
    const size_t alternative = n + results;
    bool afterWrite = false, shown = false;
    if (verbose) {
      report += "document " + d.Name + ": " + Show(d.Bytes) + "\n";
      shown = true;
    }
    for (size_t i = 0; i < results; ++i) {
      const Operation* op = i < d.Operations.size() ? &d.Operations[i] : nullptr;
      const Result& mine = native[n + i];
      const Result& theirs = wine[w + i];
      if (op != nullptr) ++operations;
      if (!Agrees(d.Bytes, op, mine, theirs)) {
        // In a document with a byte order mark the other known differences are looked for in the
        // posix layer's results for the document without the mark.
        const Result* withoutBom = bom ? &native[alternative + i] : nullptr;
        const Case c{d, op, withoutBom != nullptr ? *withoutBom : mine, theirs, withoutBom, afterWrite};
        const KnownDifference* explained = nullptr;
        for (const KnownDifference& k : kKnownDifferences) {
          if (k.Explains(c)) {
            explained = &k;
            break;
          }
        }
        if (explained != nullptr) {
          ++known[explained];
        } else {
          ++differences;
          if (!shown) report += "document " + d.Name + ": " + Show(d.Bytes) + "\n";
          shown = true;
          report += "  " + (op != nullptr ? ShowOperation(*op) : std::string("the file afterwards")) +
                    "\n    posix: " + ShowResult(mine) + "\n    Wine:  " + ShowResult(theirs) + "\n";
        }
      } else if (verbose) {
        report += "  (same) " + (op != nullptr ? ShowOperation(*op) : std::string("the file afterwards")) + ": " +
                  ShowResult(mine) + "\n";
      }
      if (op != nullptr && op->Tag == 'W' && mine.Written) afterWrite = true;
    }
    n += results * (bom ? 2 : 1);
    w += results;
  }
  std::printf("ini differential: %zu documents, %zu operations, %zu differences\n", all.size(), operations, differences);
  for (const KnownDifference& k : kKnownDifferences) {
    std::printf("known difference \"%s\": %zu (%s)\n", k.Name, known[&k], k.Reason);
  }
  std::fputs(report.c_str(), stdout);
  return differences == 0 ? 0 : 1;
}

}  // namespace
}  // namespace differential

int main(int argc, char** argv) {
  int documents = differential::kDefaultDocuments;
  uint64_t seed = differential::kDefaultSeed;
  std::string keep;
  bool verbose = false;
  int first = 0;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--verbose") {
      verbose = true;
      --i;
    } else if (i + 1 >= argc) {
      break;
    } else if (option == "--documents") {
      documents = std::atoi(argv[i + 1]);
    } else if (option == "--first") {
      first = std::atoi(argv[i + 1]);
    } else if (option == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--keep") {
      keep = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: ini_differential [--documents N] [--seed S] [--first K] [--keep FOLDER] [--verbose]\n");
      return 2;
    }
  }
  return differential::Run(documents, seed, keep, verbose, first);
}
