// Fuzz target: the command line into the options record (options.cpp). The input is the whole
// command line, the program's name first, as a deployment tool may type it.
//
// What must always hold: every text of the record is closed within its buffer; a value is one that
// stands on the command line after its own option (a log file after /LOG=, a folder after /D=,
// seconds after /WAIT=), never a piece of another option; a flag is set only by its own word; and
// a word that is no option, or an option whose value cannot be read, is refused.

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

bool Closed(const char* buffer, size_t size) { return std::memchr(buffer, 0, size) != nullptr; }

// The words of `arguments`, split at blanks, each with where it starts.
struct Word {
  std::string Text;
  size_t Start;
};
std::vector<Word> Words(const std::string& arguments) {
  std::vector<Word> words;
  for (size_t at = 0; at < arguments.size();) {
    if (IsBlank(arguments[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < arguments.size() && !IsBlank(arguments[end])) ++end;
    words.push_back({arguments.substr(at, end - at), at});
    at = end;
  }
  return words;
}

// Whether `text` is a number of seconds that /WAIT= takes: decimal digits, at most a day.
bool IsSeconds(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return true;
  return text.size() - first <= 5 && std::stoul(text.substr(first)) <= 24 * 60 * 60;
}

// A path as the system makes it full (the layer's current folders), and whether it could be: a
// typed path that leaves no room in a path buffer, or that the system cannot make full, gives "".
std::string FullPath(const std::string& typed) {
  char full[PathBufferSize];
  if (typed.size() >= PathBufferSize) return "";
  const uint32_t made = SysGetFullPathName(typed.c_str(), full, sizeof full);
  return made == 0 || made >= sizeof full ? "" : std::string(full, made);
}

// A device path to a drive's folder (\\?\C:\TARN, \\.\C:\TARN) without its prefix: it names that folder.
std::string WithoutDevicePrefix(std::string path) {
  if (path.size() >= 6 && path.compare(0, 2, "\\\\") == 0 && (path[2] == '?' || path[2] == '.') && path[3] == '\\' &&
      path[5] == ':') {
    path.erase(0, 4);
  }
  return path;
}

// The values that stand after `option` ("/LOG=", "/D=") anywhere on the upper-cased command line:
// up to the closing quote when the value or the whole option is quoted, else up to the next blank
// or, with `toTheEnd`, to the end of the line; with `toTheEnd` (a folder) without its last blanks.
std::vector<std::string> ValuesAfter(const std::string& arguments, const std::string& option, bool toTheEnd) {
  std::vector<std::string> values;
  const std::string upper = Upper(arguments);
  for (size_t at = upper.find(option); at != std::string::npos; at = upper.find(option, at + 1)) {
    size_t begin = at + option.size();
    const bool quoted = begin < arguments.size() && arguments[begin] == '"';
    if (quoted) ++begin;
    const bool wholeQuoted = at > 0 && arguments[at - 1] == '"';
    size_t end = quoted || wholeQuoted ? arguments.find('"', begin)
                 : toTheEnd            ? arguments.size()
                                       : arguments.find_first_of(" \t", begin);
    if (end == std::string::npos) end = arguments.size();
    if (toTheEnd) {
      while (end > begin && IsBlank(arguments[end - 1])) --end;
    }
    values.push_back(arguments.substr(begin, end - begin));
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A command line ends at its NUL.
  const std::string line(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  fuzz::Run([&] { ReadOptions(line.c_str()); });
  const SetupOptions& options = Setup.Options;

  fuzz::Check(options.Arguments >= line.c_str() && options.Arguments <= line.c_str() + line.size(),
              "the arguments lie inside the command line");
  fuzz::Check(Closed(options.LogPath, sizeof options.LogPath) && Closed(options.BadOption, sizeof options.BadOption) &&
                  Closed(Setup.HostDir, sizeof Setup.HostDir),
              "every text of the record is closed in its buffer");
  const std::string arguments = options.Arguments;
  const std::string upper = Upper(arguments);
  // An argument runs to the first blank outside double quotes; an empty one ("") is passed over.
  bool anyArgument = false;
  for (size_t at = 0; at < arguments.size();) {
    if (IsBlank(arguments[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    for (bool quoted = false; end < arguments.size() && (quoted || !IsBlank(arguments[end])); ++end) {
      if (arguments[end] == '"') quoted = !quoted;
    }
    anyArgument = anyArgument || arguments.compare(at, end - at, "\"\"") != 0;
    at = end;
  }
  fuzz::Check(options.Given == anyArgument, "options count as given exactly when there are arguments but empty ones");

  if (options.LogPath[0] != 0) {
    // The full path of a value after /LOG=, or the default log of a bare /LOG.
    const std::string log = Upper(options.LogPath);
    bool found = false;
    for (const std::string& value : ValuesAfter(arguments, "/LOG=", false)) found = found || Upper(FullPath(value)) == log;
    const std::string kDefault = "\\LEXORIN-SETUP.LOG";
    const bool bare = log.size() > kDefault.size() && log.compare(log.size() - kDefault.size(), kDefault.size(), kDefault) == 0 &&
                      upper.find("/LOG") != std::string::npos;
    fuzz::Check(found || bare, "the log file is the full path of what stands after /LOG=, or a bare /LOG's");
  }
  if (options.WaitSeconds != 0) {
    fuzz::Check(options.WaitSeconds <= 24 * 60 * 60, "the wait is at most a day");
    const std::string seconds = std::to_string(options.WaitSeconds);
    bool found = false;
    for (size_t at = upper.find("/WAIT="); at != std::string::npos; at = upper.find("/WAIT=", at + 1)) {
      size_t digits = at + 6;
      while (digits < upper.size() && upper[digits] == '0') ++digits;
      if (upper.compare(digits, seconds.size(), seconds) == 0) found = true;
    }
    fuzz::Check(found, "the wait stands after /WAIT=");
  }
  if (options.HostDirGiven && !options.HostDirTooLong) {
    const std::string folder = Setup.HostDir;
    if (folder.empty()) {
      fuzz::Check(options.BadOption[0] != 0, "a /D= without a folder is refused");
    } else {
      // The full path of what stands after /D= (a device path's prefix taken away), without a
      // separator at its end (a drive's root is the drive alone).
      bool found = false;
      for (const std::string& value : ValuesAfter(arguments, "/D=", true)) {
        std::string full = FullPath(WithoutDevicePrefix(value));
        if (full.size() > 2 && full.back() == '\\') full.pop_back();
        found = found || Upper(full) == Upper(folder);
      }
      fuzz::Check(found, "the folder is the full path of what stands after /D=");
    }
  }
  if (options.BadOption[0] != 0) {
    fuzz::Check(arguments.find(options.BadOption) != std::string::npos, "the refused option is one given");
  }

  // Word by word, where no quotes make a word of several: up to /D=, which takes the rest.
  if (arguments.find('"') == std::string::npos) {
    bool silent = false, help = false, uninstall = false, refused = false;
    for (const Word& word : Words(arguments)) {
      const std::string key = Upper(word.Text);
      if (key.compare(0, 3, "/D=") == 0) {
        // The folder is the rest of the line; one of nothing but blanks, or one that the system
        // cannot make full, cannot be read (one too long to be made full is refused later).
        std::string folder = arguments.substr(word.Start + 3);
        while (!folder.empty() && IsBlank(folder.back())) folder.pop_back();
        folder = WithoutDevicePrefix(folder);
        char full[PathBufferSize];
        if (folder.empty() ||
            (folder.size() < PathBufferSize && SysGetFullPathName(folder.c_str(), full, sizeof full) == 0)) {
          refused = true;
        }
        break;
      }
      if (key == "/S") {
        silent = true;
      } else if (key == "/?") {
        help = true;
      } else if (key == "/U") {
        uninstall = true;
      } else if (key.compare(0, 6, "/WAIT=") == 0) {
        if (!IsSeconds(key.substr(6))) refused = true;
      } else if (key.compare(0, 5, "/LOG=") == 0) {
        if (FullPath(word.Text.substr(5)).empty()) refused = true;
      } else if (key == "/LOG") {
        // The default log, in the temporary folder.
      } else {
        refused = true;
      }
    }
    fuzz::Check(options.Silent == silent && options.Help == help && options.Uninstall == uninstall,
                "a flag is set by its own word and no other");
    fuzz::Check((options.BadOption[0] != 0) == refused, "a word that cannot be read is refused, and only such a word");
  } else {
    // A flag's word stands alone somewhere, blanks or quotes around it.
    if (options.Silent) fuzz::Check(upper.find("/S") != std::string::npos, "/S was given");
    if (options.Uninstall) fuzz::Check(upper.find("/U") != std::string::npos, "/U was given");
    if (options.Help) fuzz::Check(upper.find("/?") != std::string::npos, "/? was given");
  }
  return 0;
}
