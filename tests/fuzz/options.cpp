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
  fuzz::Check(options.Given == (arguments.find_first_not_of(" \t") != std::string::npos),
              "options count as given exactly when there are arguments");

  if (options.LogPath[0] != 0) {
    const std::string log = Upper(options.LogPath);
    fuzz::Check(upper.find("/LOG=" + log) != std::string::npos || upper.find("/LOG=\"" + log + "\"") != std::string::npos,
                "the log file stands after /LOG=");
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
      fuzz::Check(!IsBlank(folder.back()) && arguments.find("=" + folder) != std::string::npos,
                  "the folder stands after /D=, without the blanks at its end");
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
        // The folder is the rest of the line; one of nothing but blanks cannot be read.
        if (arguments.find_first_not_of(" \t", word.Start + 3) == std::string::npos) refused = true;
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
        if (key.size() == 5 || key.size() - 5 >= sizeof options.LogPath) refused = true;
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
