// The command line: the options for administrators who install without a person at the machine.
// A run without options is the interactive installation and nothing else.
//
//   /S             no box and no dialog; questions are answered OK
//   /D=<folder>    the host folder; the last option, and it may hold blanks (no quotes needed)
//   /WAIT=<n>      with /S: how many seconds to wait for the host's windows to close
//   /LOG=<file>    append a line per event to the file; the name may stand in double quotes
//   /U             take the add-on away again
//   /?             the list of options
//
// Options are separated by blanks and read without regard to case.

#include "setup/setup.h"

namespace {

// The longest wait that /WAIT= takes: a day.
constexpr uint32_t kMaxWaitSeconds = 24 * 60 * 60;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `text` starts with `option` (upper case), without regard to case.
bool StartsWith(const char* text, const char* option) {
  for (; *option != 0; ++text, ++option) {
    if (UpperAscii(*text) != *option) return false;
  }
  return true;
}

// Notes the first option that cannot be read: the word that starts at `option`.
void Refuse(const char* option) {
  if (Setup.Options.BadOption[0] != 0) return;
  uint32_t length = 0;
  while (option[length] != 0 && !IsBlank(option[length]) && length + 1 < sizeof Setup.Options.BadOption) ++length;
  for (uint32_t i = 0; i < length; ++i) Setup.Options.BadOption[i] = option[i];
  Setup.Options.BadOption[length] = 0;
}

// Reads a decimal number of seconds; false for anything else or a number above the limit.
bool ReadSeconds(const char* digits, uint32_t length, uint32_t* seconds) {
  if (length == 0) return false;
  uint32_t value = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(digits[i] - '0');
    if (value > kMaxWaitSeconds) return false;
  }
  *seconds = value;
  return true;
}

}  // namespace

void ReadOptions(const char* commandLine) {
  SetupOptions& options = Setup.Options;
  // The program's own name comes first, in double quotes when it holds blanks.
  const char* c = commandLine;
  if (*c == '"') {
    for (++c; *c != 0 && *c != '"'; ++c) {
    }
    if (*c == '"') ++c;
  } else {
    while (*c != 0 && !IsBlank(*c)) ++c;
  }
  while (IsBlank(*c)) ++c;
  options.Arguments = c;

  for (;;) {
    while (IsBlank(*c)) ++c;
    if (*c == 0) break;
    options.Given = true;
    const char* option = c;
    if (StartsWith(c, "/D=")) {
      // The rest of the line is the folder, blanks and all, less the blanks at its end.
      const char* folder = c + 3;
      const char* end = folder;
      for (const char* at = folder; *at != 0; ++at) {
        if (!IsBlank(*at)) end = at + 1;
      }
      char* to = Setup.HostDir;
      options.HostDirGiven = true;
      options.HostDirTooLong = end - folder >= static_cast<long>(HostDirSize);
      if (!options.HostDirTooLong) {
        while (folder < end) *to++ = *folder++;
        *to = 0;
      }
      if (Setup.HostDir[0] == 0 && !options.HostDirTooLong) Refuse(option);
      break;
    }
    // Every other option is one word.
    const char* word = c;
    while (*c != 0 && !IsBlank(*c)) ++c;
    const uint32_t length = static_cast<uint32_t>(c - word);
    if (length == 2 && StartsWith(word, "/S")) {
      options.Silent = true;
    } else if (length == 2 && StartsWith(word, "/?")) {
      options.Help = true;
    } else if (length == 2 && StartsWith(word, "/U")) {
      options.Uninstall = true;
    } else if (StartsWith(word, "/WAIT=")) {
      if (!ReadSeconds(word + 6, length - 6, &options.WaitSeconds)) Refuse(option);
    } else if (StartsWith(word, "/LOG=")) {
      const char* name = word + 5;
      uint32_t nameLength = length - 5;
      if (*name == '"') {
        // A quoted name may hold blanks: it ends at the closing quote.
        ++name;
        const char* close = name;
        while (*close != 0 && *close != '"') ++close;
        if (*close != '"') {
          Refuse(option);
          break;
        }
        nameLength = static_cast<uint32_t>(close - name);
        c = close + 1;
        if (*c != 0 && !IsBlank(*c)) Refuse(option);
      }
      if (nameLength == 0 || nameLength >= sizeof options.LogPath) {
        Refuse(option);
        continue;
      }
      for (uint32_t i = 0; i < nameLength; ++i) options.LogPath[i] = name[i];
      options.LogPath[nameLength] = 0;
    } else {
      Refuse(option);
    }
  }
}

void ShowOptions() {
  static const char kUsage[] =
      "lexorin-setup [/U] [/S] [/WAIT=seconds] [/LOG=file] [/D=folder]\r\r"
      "/U\tRemove Lexorin: its files and entries that nobody changed since; the users' own lexicons stay.\r"
      "/S\tSilent: no boxes. Questions are answered OK; the run ends when Quorlin is not found or "
      "is still running.\r"
      "/WAIT=n\tWith /S: wait up to n seconds for Quorlin to be closed (0 if not given).\r"
      "/LOG=file\tAppend one line per event to the file.\r"
      "/D=folder\tThe Quorlin folder (it must hold quorlinx.exe). The last option; it may hold blanks.\r"
      "/?\tShow this list.\r\r"
      "Exit codes when an option is given: 0 installed (removed), 1 cancelled, 2 Quorlin not found, 3 Quorlin "
      "refused (version, 16-bit), 4 Quorlin still running, 5 installed with errors for some users (removed, some "
      "kept), 6 failed.";
  if (Setup.Options.BadOption[0] == 0) {
    ShowBox(kUsage, "Lexorin", SysBoxOk, SysAnswerOk);
    EndRun(Outcome::Cancelled);
  }
  Text text = {};
  TextAssign(&text, "This option cannot be read: ");
  TextAppend(&text, Setup.Options.BadOption);
  TextAppend(&text, "\r\r");
  TextAppend(&text, kUsage);
  ShowBox(TextChars(&text), "Lexorin", SysBoxOk | SysBoxIconError, SysAnswerOk);
  EndRun(Outcome::Failed);
}
