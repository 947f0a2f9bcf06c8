// Fuzz target: a user's INI file through the posix layer's profile reads and writes, on a real
// file (the drive root lies on a memory file system), and through the tests' own reading of INI
// files (posix::ReadProfile), which must never fail on any file either.
//
// The input: a flag byte, a byte for the size of the read buffer, then the section, the key and
// the value, each closed by a NUL, and the rest is the file's content (NULs and all).
//
// What must always hold: a read gives what the INI text gives for the file's bytes, within its
// buffer; a write leaves exactly the text that the edit makes (no byte lost or added by the
// file's replacement), and a file unchanged when it writes nothing; every entry of every other
// section reads as before; and a plain value written reads back as written. A file in UTF-16
// (FF FE first) reads as its text in the code page, its edit form gives back every byte of it, and
// it stays UTF-16 after a write.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/posix/posix.h"

namespace {

constexpr uint8_t kNullSection = 1;
constexpr uint8_t kNullKey = 2;
constexpr uint8_t kNullValue = 4;
constexpr uint8_t kReadOnly = 8;

constexpr char kFile[] = "C:\\USERS\\ANN\\quorlin.ini";
constexpr char kFolder[] = "USERS/ANN";
// Entries of other sections compared before and after a write, at most: each costs a read of the
// whole text.
constexpr size_t kMaxEntriesCompared = 64;
constexpr uint32_t kValueBufferSize = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string Upper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

// Names made of letters, digits and blanks inside, and values of printable characters without
// quotes, read back exactly as they were written (less the blanks around them).
bool IsPlainName(const std::string& name) {
  const std::string trimmed = Trim(name);
  if (trimmed.empty()) return false;
  for (char c : trimmed) {
    if (!(c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}
bool IsPlainValue(const std::string& value) {
  for (char c : value) {
    if (c < ' ' || c > '~' || c == '"' || c == '\'') return false;
  }
  return true;
}

std::string Read(const std::string& bytes, const char* section, const char* key) {
  char buffer[kValueBufferSize];
  const uint32_t count =
      posix::ReadProfileFile(bytes, section, key, "\x01", buffer, sizeof buffer);
  return std::string(buffer, count);
}

// Takes the next NUL-closed field from the input; false when there is none.
bool Field(const uint8_t** data, size_t* size, std::string* field) {
  const void* end = std::memchr(*data, 0, *size);
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - *data);
  field->assign(reinterpret_cast<const char*>(*data), length);
  *data += length + 1;
  *size -= length + 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const uint32_t bufferSize = data[1];
  data += 2;
  size -= 2;
  std::string section, key, value;
  if (!Field(&data, &size, &section) || !Field(&data, &size, &key) || !Field(&data, &size, &value)) return 0;
  const std::string content(reinterpret_cast<const char*>(data), size);
  const char* sectionArg = (flags & kNullSection) != 0 ? nullptr : section.c_str();
  const char* keyArg = (flags & kNullKey) != 0 ? nullptr : key.c_str();
  const char* valueArg = (flags & kNullValue) != 0 ? nullptr : value.c_str();

  // The tests' own reading of a file: it must take any bytes.
  const std::vector<posix::ProfileSection> before = posix::ReadProfile(content);
  const bool unicode = posix::IsUnicodeText(content);
  if (unicode) {
    fuzz::Check(posix::EditableToUnicode(posix::UnicodeToEditable(content), content) == content,
                "the edit form of a UTF-16 file gives back every byte");
  }

  const std::string folder = fuzz::OnDriveC(kFolder);
  static bool made = [&] {
    fuzz::ClearDriveC();
    std::filesystem::create_directories(folder);
    return true;
  }();
  (void)made;
  const std::string path = folder + "/quorlin.ini";
  fuzz::WriteLinuxFile(path, content);

  if ((flags & kReadOnly) != 0) {
    // An exact buffer, so that the sanitizer sees a byte written past it.
    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
    const uint32_t count = SysGetPrivateProfileString(sectionArg, keyArg, "fallback", buffer.data(), bufferSize, kFile);
    if (bufferSize == 0) {
      fuzz::Check(count == 0, "a read into no room copies nothing");
      return 0;
    }
    fuzz::Check(count < bufferSize, "a read stays inside its buffer");
    std::vector<char> expected(bufferSize);
    const uint32_t wanted =
        posix::ReadProfileFile(content, sectionArg, keyArg, "fallback", expected.data(), bufferSize);
    fuzz::Check(count == wanted && std::equal(buffer.begin(), buffer.begin() + count + 1, expected.begin()),
                "the file reads as its bytes do");
    return 0;
  }

  const bool written = SysWritePrivateProfileString(sectionArg, keyArg, valueArg, kFile);
  std::string after;
  fuzz::Check(fuzz::ReadLinuxFile(path, &after), "the INI file is still there");
  std::string edited;
  const bool changes = sectionArg != nullptr &&
                       posix::EditProfileFile(content, sectionArg, keyArg, valueArg, &edited) == posix::FileEdit::Made;
  if (sectionArg == nullptr) fuzz::Check(!written, "a write without a section is refused");
  fuzz::Check(after == (changes ? edited : content), "the file holds exactly the edited text");
  // (A single-byte file may come to start with FF FE by what is written into it, and then reads
  // as UTF-16, on Windows too.)
  if (unicode) fuzz::Check(posix::IsUnicodeText(after), "a UTF-16 file stays UTF-16");
  if (sectionArg == nullptr) return 0;

  // Every other section's entries read as before, unless what was written makes lines of its own
  // (a line break in it, or a key that reads as a header): those are written as they are, and
  // read so. Nor when the edit left a single-byte file starting with FF FE (a line removed before
  // one that starts so, a key written before any section): the file then reads as UTF-16, as on
  // Windows.
  const std::string edited_section = Upper(Trim(section));
  const bool makesLines = (section + key + value).find_first_of("\r\n") != std::string::npos ||
                          Trim(key).compare(0, 1, "[") == 0;
  const bool becameUnicode = !unicode && posix::IsUnicodeText(after);
  if (becameUnicode) return 0;
  size_t compared = 0;
  for (const posix::ProfileSection& other : before) {
    if (makesLines) break;
    if (Upper(Trim(other.Name)) == edited_section) continue;
    for (const posix::ProfileEntry& entry : other.Entries) {
      if (++compared > kMaxEntriesCompared) break;
      fuzz::Check(Read(content, other.Name.c_str(), entry.Name.c_str()) ==
                      Read(after, other.Name.c_str(), entry.Name.c_str()),
                  "an entry of another section keeps its value");
    }
  }

  if (keyArg != nullptr && IsPlainName(section) && IsPlainName(key)) {
    const std::string read = Read(after, section.c_str(), key.c_str());
    if (valueArg == nullptr) {
      // Only the first key of the name goes; a second one of the same section is read then. A
      // removal, unlike a read, takes the section's and the key's names exactly as given, blanks
      // around them included, as Windows does: "S " removes nothing from [S].
      if (section != Trim(section) || key != Trim(key)) return 0;
      size_t named = 0;
      for (const posix::ProfileSection& same : before) {
        if (Upper(Trim(same.Name)) != edited_section) continue;
        for (const posix::ProfileEntry& entry : same.Entries) named += Upper(Trim(entry.Name)) == Upper(Trim(key));
        break;
      }
      if (named <= 1) fuzz::Check(read == "\x01", "a key removed is gone");
    } else if (IsPlainValue(value) && Trim(value).size() < kValueBufferSize) {
      fuzz::Check(read == Trim(value) || (Trim(value).empty() && read == "\x01"), "a value written reads back");
    }
  }
  return 0;
}
