// The command line: the options for administrators who install without a person at the machine.
// A run without options is the interactive installation and nothing else.
//
//   /S             no box and no dialog; questions are answered OK
//   /D=<folder>    the host folder; unquoted, the last option, and it may hold blanks
//   /WAIT=<n>      with /S: how many seconds to wait for the host's windows to close
//   /LOG=<file>    append a line per event to the file (/LOG alone: to lexorin-setup.log in the
//                  user's temporary folder)
//   /U             take the add-on away again
//   /?             the list of options
//
// Options are separated by blanks and read without regard to case. Deployment tools put an
// argument that holds blanks in double quotes, whole ("/D=C:\Other Place", as PowerShell's
// Start-Process and Wine's start write it): such an option is read as if it stood bare, and may be
// followed by others. A value of /D= or /LOG= may stand in quotes too (/D="C:\Other Place"). An
// empty argument ("") is passed over.

#include <cstring>

#include "setup/setup.h"

namespace {

// The longest wait that /WAIT= takes: a day.
constexpr uint32_t kMaxWaitSeconds = 24 * 60 * 60;
// The log of a bare /LOG, in the user's temporary folder.
constexpr char kDefaultLog[] = "lexorin-setup.log";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `text` starts with `option` (upper case), without regard to case.
bool StartsWith(const char* text, const char* option) {
  for (; *option != 0; ++text, ++option) {
    if (UpperAscii(*text) != *option) return false;
  }
  return true;
}

// The end of the argument that starts at `c`: the first blank outside double quotes.
const char* ArgumentEnd(const char* c) {
  for (bool quoted = false; *c != 0 && (quoted || !IsBlank(*c)); ++c) {
    if (*c == '"') quoted = !quoted;
  }
  return c;
}

// Notes the first option that cannot be read: the argument that starts at `option`, cut to fit.
void Refuse(const char* option) {
  if (Setup.Options.BadOption[0] != 0) return;
  const uint32_t length = static_cast<uint32_t>(ArgumentEnd(option) - option);
  const uint32_t kept = length < sizeof Setup.Options.BadOption ? length : sizeof Setup.Options.BadOption - 1;
  std::memcpy(Setup.Options.BadOption, option, kept);
  Setup.Options.BadOption[kept] = 0;
}

// Reads a decimal number of seconds; false for anything else or a number above the limit.
bool ReadSeconds(const char* digits, const char* end, uint32_t* seconds) {
  if (digits == end) return false;
  uint32_t value = 0;
  for (; digits < end; ++digits) {
    if (*digits < '0' || *digits > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*digits - '0');
    if (value > kMaxWaitSeconds) return false;
  }
  *seconds = value;
  return true;
}

// Makes the path from `begin` to `end` full into `full` (PathBufferSize bytes) and returns its
// length: 0 when it cannot be made full, PathBufferSize or more when it is too long.
uint32_t MakeFull(const char* begin, const char* end, char* full) {
  char typed[PathBufferSize];
  const uint32_t length = static_cast<uint32_t>(end - begin);
  if (length >= sizeof typed) return PathBufferSize;
  std::memcpy(typed, begin, length);
  typed[length] = 0;
  const uint32_t made = SysGetFullPathName(typed, full, PathBufferSize);
  return made < PathBufferSize ? made : PathBufferSize;
}

// The host folder of /D=: made full as Windows makes a path full, so that WIN.INI and the host's
// entries never record a folder that holds only from one current folder ("TARN", "C:TARN",
// "..\TARN"); a separator at its end goes. A drive's root becomes the drive alone ("D:"), as when
// the host is found there: every name made in the folder adds its own separator.
void TakeHostDir(const char* option, const char* begin, const char* end) {
  SetupOptions& options = Setup.Options;
  options.HostDirGiven = true;
  // A device path to a drive's folder (\\?\C:\TARN, \\.\C:\TARN) names that folder.
  if (end - begin >= 6 && begin[0] == '\\' && begin[1] == '\\' && (begin[2] == '?' || begin[2] == '.') &&
      begin[3] == '\\' && begin[5] == ':') {
    begin += 4;
  }
  char full[PathBufferSize];
  uint32_t length = begin == end ? 0 : MakeFull(begin, end, full);
  if (length == 0) return Refuse(option);
  if (length < PathBufferSize && length > 2 && full[length - 1] == '\\') full[--length] = 0;
  options.HostDirTooLong = length >= HostDirSize;
  if (!options.HostDirTooLong) std::memcpy(Setup.HostDir, full, length + 1);
}

// The log of /LOG= or of a bare /LOG, as a full path.
void TakeLog(const char* option, const char* begin, const char* end) {
  char* log = Setup.Options.LogPath;
  uint32_t length;
  if (begin == nullptr) {
    length = SysGetTempPath(log, PathBufferSize);
    const bool made = length != 0 && length < PathBufferSize;
    if (made && JoinText(log + length, PathBufferSize - length, {kDefaultLog})) return;
  } else if (begin != end) {
    length = MakeFull(begin, end, log);
    if (length != 0 && length < PathBufferSize) return;
  }
  log[0] = 0;
  Refuse(option);
}

// Reads one option, the text from `begin` to `end` (its quotes taken away when it stood whole in
// them); `option` is where it starts on the command line, for the list of options.
void TakeOption(const char* option, const char* begin, const char* end) {
  SetupOptions& options = Setup.Options;
  const uint32_t length = static_cast<uint32_t>(end - begin);
  const char* value = StartsWith(begin, "/D=") ? begin + 3 : StartsWith(begin, "/LOG=") ? begin + 5 : nullptr;
  const char* valueEnd = end;
  if (value != nullptr && *value == '"') {
    // The quotes around a value are no part of it.
    ++value;
    --valueEnd;
  }
  if (length == 2 && StartsWith(begin, "/S")) {
    options.Silent = true;
  } else if (length == 2 && StartsWith(begin, "/?")) {
    options.Help = true;
  } else if (length == 2 && StartsWith(begin, "/U")) {
    options.Uninstall = true;
  } else if (StartsWith(begin, "/WAIT=")) {
    if (!ReadSeconds(begin + 6, end, &options.WaitSeconds)) Refuse(option);
  } else if (StartsWith(begin, "/D=")) {
    // Blanks at the end of a folder given bare are the command line's, not the folder's.
    while (valueEnd > value && IsBlank(valueEnd[-1])) --valueEnd;
    TakeHostDir(option, value, valueEnd);
  } else if (StartsWith(begin, "/LOG=")) {
    TakeLog(option, value, valueEnd);
  } else if (length == 4 && StartsWith(begin, "/LOG")) {
    TakeLog(option, nullptr, nullptr);
  } else {
    Refuse(option);
  }
}

// Whether `path`, a full path, names a file that the installation reads or writes in some
// folder: the host's program, INI files, user lexicons, WIN.INI, or a payload file. The host
// folder and the users' folders are not known yet when the log's first line is written (a person
// may locate the host later), so every file of those names counts, wherever it lies.
bool NamesInstallationFile(const char* path) {
  // A stream of a file (":stream", "::$DATA") is written into that file, so the name ends before
  // it; the folder is cut off where the name starts, and the name stays behind it in the buffer.
  char file[PathBufferSize];
  JoinText(file, sizeof file, {path});
  char* stream = file + 2;
  while (*stream != 0 && *stream != ':') ++stream;
  *stream = 0;
  CutAtLastSeparator(file);
  const char* name = file + std::strlen(file) + 1;
  static const char* const kFixed[] = {"quorlinx.exe", "quorlin.ini", "user.tlx", "win.ini"};
  for (const char* fixed : kFixed) {
    if (SameText(name, fixed)) return true;
  }
  // The payload's names, for as long as there are NAME resources ("NAME001" on); the payload's own
  // checks come later.
  char resource[] = "NAME001";
  bool found = false;
  while (!found) {
    const SysResource handle = SysFindResource(resource);
    if (handle == nullptr) break;
    const void* block = SysLoadResource(handle);
    const char* stored = static_cast<const char*>(SysLockResource(block));
    const uint32_t size = stored == nullptr ? 0 : SysSizeofResource(handle);
    found = size != 0 && BoundedLength(stored, size - 1) < size && SameText(stored, name);
    SysFreeResource(block);
    // The next number: "NAME009" is followed by "NAME010" (and "NAME999" by "NAME000").
    for (char* digit = resource + 6; digit > resource + 3 && ++*digit > '9'; --digit) *digit = '0';
  }
  return found;
}

// Shows the list of options, after `refusal` and `subject` when an option is refused, and ends
// the run.
[[noreturn]] void ShowOptions(const char* refusal, const char* subject) {
  static const char kUsage[] =
      "lexorin-setup [/U] [/S] [/WAIT=seconds] [/LOG[=file]] [/D=folder]\r\r"
      "/U\tRemove Lexorin; what others changed since, and the users' lexicons, stay.\r"
      "/S\tSilent: no boxes; the run ends where a person would have to act.\r"
      "/WAIT=n\tWith /S: wait up to n seconds for Quorlin to be closed.\r"
      "/LOG=file\tLog each event to the file (/LOG alone: %TEMP%\\lexorin-setup.log).\r"
      "/D=folder\tThe Quorlin folder (with quorlinx.exe): the last option, or in quotes.\r"
      "/?\tShow this list.\r\r"
      "Exit codes with an option: 0 done, 1 cancelled, 2 Quorlin not found, 3 Quorlin refused, 4 Quorlin "
      "running, 5 done with errors, 6 failed, 7 another copy running.";
  if (refusal == nullptr) {
    ShowBox(kUsage, "Lexorin", SysBoxOk, SysAnswerOk);
    EndRun(Outcome::Cancelled);
  }
  Text text = {};
  TextAssign(&text, refusal);
  TextAppend(&text, subject);
  TextAppend(&text, "\r\r");
  TextAppend(&text, kUsage);
  ShowBox(TextChars(&text), "Lexorin", SysBoxOk | SysBoxIconError, SysAnswerOk);
  EndRun(Outcome::Failed);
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
    const char* option = c;
    c = ArgumentEnd(c);
    const char* begin = option;
    const char* end = c;
    uint32_t quotes = 0;
    const char* firstQuote = nullptr;
    for (const char* q = option; q < c; ++q) {
      if (*q == '"' && quotes++ == 0) firstQuote = q;
    }
    if (*option == '"') {
      // An option whole in quotes is what stands between them; "" is an empty argument.
      ++begin;
      --end;
      if (begin == end && quotes == 2) continue;
    }
    options.Given = true;
    const char* value = StartsWith(begin, "/D=") ? begin + 3 : StartsWith(begin, "/LOG=") ? begin + 5 : nullptr;
    if (begin == option && value == begin + 3 && *value != '"') {
      // A bare /D= takes the rest of the line, blanks and all.
      end = c = option + std::strlen(option);
    } else if (quotes != 0 && (quotes != 2 || c[-1] != '"' || (firstQuote != option && firstQuote != value))) {
      // Quotes go around a whole option or a whole value, and end the argument.
      Refuse(option);
      continue;
    }
    TakeOption(option, begin, end);
  }
}

void TakeOptions(const char* commandLine) {
  ReadOptions(commandLine);
  // Nothing is written into the log before its name is known to be none of the installation's
  // own files: one line would already damage such a file.
  char* log = Setup.Options.LogPath;
  if (log[0] != 0 && NamesInstallationFile(log)) {
    char refused[PathBufferSize];
    JoinText(refused, sizeof refused, {log});
    log[0] = 0;
    ShowOptions("The log cannot be a file that the installation reads or writes: ", refused);
  }
  LogLine({"start: ", Setup.Options.Arguments});
  if (Setup.Options.BadOption[0] != 0) ShowOptions("This option cannot be read: ", Setup.Options.BadOption);
  if (Setup.Options.Help) ShowOptions(nullptr, nullptr);
}
