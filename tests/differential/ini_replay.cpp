// Runs an INI script (ini_script.h) through the platform layer that the program is linked with:
// the posix layer natively, the real API under Wine.

#include <vector>

#include "../conformance/support.h"
#include "ini_script.h"
#include "platform/platform.h"

namespace differential {
namespace {

// Turns a null field into a null pointer, so the platform call can tell a null argument from an
// empty string.
const char* Pointer(const Text& text) { return text ? text->c_str() : nullptr; }

bool PutDocument(const std::string& path, const std::string& bytes) {
  SysFile file = SysCreateFile(path.c_str(), SysAccessReadWrite, SysShareNone);
  if (file == nullptr) return false;
  // Succeeds only when the file opened and the whole byte count was written.
  const bool written = SysWriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                       static_cast<int32_t>(bytes.size());
  SysCloseFile(file);
  return written;
}

}  // namespace

std::string Replay(const std::string& script) {
  const std::string folder = conformance::FreshFolder("differential");
  std::string results;
  std::string path;
  Reader in(script);
  while (!in.AtEnd()) {
    const char tag = in.Tag();
    if (tag == 'D') {
      const Text name = in.Field();
      const Text bytes = in.Field();
      // A document needs a name, so a null name makes the whole script unreadable.
      if (!name) return "";
      path = folder + "\\" + *name;
      // Null bytes create no file, but the path is still set, so later reads and writes meet a
      // missing file.
      if (bytes && !PutDocument(path, *bytes)) return "";
    } else if (tag == 'R') {
      const Text section = in.Field();
      const Text key = in.Field();
      const Text fallback = in.Field();
      const uint32_t size = in.Number();
      std::vector<char> buffer(size + kShownBeyond, kPoison);
      const uint32_t count = SysGetPrivateProfileString(Pointer(section), Pointer(key), Pointer(fallback),
                                                        buffer.data(), size, path.c_str());
      // Widened to 64 bits so that a count near the 32-bit limit plus kShownBeyond cannot wrap.
      // For example, with size 10, count 4 shows 7 bytes and count 9 shows 10.
      const uint64_t wanted = static_cast<uint64_t>(count) + kShownBeyond;
      const size_t shown = static_cast<size_t>(wanted < size ? wanted : size);
      results += 'R';
      PutNumber(&results, count);
      PutText(&results, std::string(buffer.data(), shown));
    } else if (tag == 'W') {
      const Text section = in.Field();
      const Text key = in.Field();
      const Text value = in.Field();
      const bool written = SysWritePrivateProfileString(Pointer(section), Pointer(key), Pointer(value), path.c_str());
      results += 'W';
      results += written ? '\1' : '\0';
    } else if (tag == 'E') {
      results += 'E';
      if (SysGetFileAttributes(path.c_str()) == SysInvalidAttributes) {
        PutText(&results, std::nullopt);
      } else {
        PutText(&results, conformance::ReadBytes(path));
      }
    } else {
      return "";
    }
    // A record that ran past the end of the script discards every result so far.
    if (!in.Ok()) return "";
  }
  return results;
}

}  // namespace differential
