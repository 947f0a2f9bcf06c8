// Installation control: the one record that every stage shares, the boxes that end or confirm the
// run, and the stages of the installation sequence.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"
#include "setup/text.h"

// The engine library's name is "ssce" + version tag + width tag + ".dll"; this installer is the
// 32-bit one.
constexpr char EngineVersionTag[] = "53";
constexpr char WidthTag[] = "32";

// Capacities of the fixed text buffers, NUL included.
constexpr uint32_t HostVersionSize = 3;
constexpr uint32_t HostDirSize = 257;
constexpr uint32_t MessageTextSize = 260;
constexpr uint32_t UserKeyListSize = 2561;

// How a run ends. When any option was given, the exit status tells it; a run without options
// ends with status 0 whatever happened.
enum class Outcome : uint32_t {
  Installed = 0,            // (or removed, with /U)
  Cancelled = 1,            // by the user, or the options were asked for (/?)
  HostNotFound = 2,         // no host folder (a silent run cannot ask for one)
  Refused = 3,              // a gate refused the host: its version, a 16-bit engine
  HostRunning = 4,          // the host's windows were still open after the wait
  InstalledWithErrors = 5,  // installed, but some users could not be set up (with /U: removed,
                            // but some files or entries were kept)
  Failed = 6,               // a fatal or internal error, an option that cannot be read or used
  AnotherCopy = 7,          // another copy of the setup is running (a deployment tool may retry)
};

// What the command line asks for (options.cpp reads it).
struct SetupOptions {
  bool Given;                    // any option at all; then the exit status tells the outcome
  bool Silent;                   // /S: no box and no dialog
  bool Help;                     // /?: the list of options, nothing else
  bool Uninstall;                // /U: take the add-on away again
  bool HostDirGiven;             // /D=: HostDir holds the folder given, made full
  bool HostDirTooLong;           // /D= named a folder longer than HostDir holds
  uint32_t WaitSeconds;          // /WAIT=: how long a silent run waits for the host to close
  char LogPath[PathBufferSize];  // /LOG=: the log file (a full path), or ""
  char BadOption[64];            // the first option that could not be read (cut), or ""
  const char* Arguments;         // the command line after the program's name
};

// Everything the installation knows, for the whole process; all zero at start.
struct SetupState {
  bool Is16BitHost;                      // the host INI names a 16-bit engine
  char HostVersion[HostVersionSize];     // the host's version text, at most 2 characters
  char HostDir[HostDirSize];             // the host folder, as found (no separator added or removed)
  char HostIniPath[PathBufferSize];      // HostDir + "\quorlin.ini"
  char UserIniPath[PathBufferSize];      // the INI file of the user being set up
  char HelpFilePath[PathBufferSize];     // HostDir + "\ssce.hlp"
  char EnginePath[PathBufferSize];       // HostDir + "\ssce5332.dll"
  char DialogFileName[PathBufferSize];   // file name of the locate dialog (it is told 257)
  char MessageText[MessageTextSize];     // the message being composed
  char UserKeyList[UserKeyListSize];     // key names of the host's "Users" section, NUL-separated
  int32_t UserKeyListLength;             // the count returned when UserKeyList was read
  Text UserDir;                          // the folder of the user being set up
  int32_t ErrorCount;                    // user lexicons that could not be created
  SysTextFile LexiconFile;               // the user lexicon being created
  SysFindData SearchRecord;              // the search for dictionaries in the final report
  SysOpenFileName OpenFileName;          // the locate dialog's record
  SetupOptions Options;                  // what the command line asks for
  const char* HostDirFrom;               // where HostDir came from, for the log
  uint32_t LogLinesLost;                 // log lines that could not be written since the last one
  bool LogStarted;                       // this run has logged (or tried to log) a line
  bool LogLinesKept;                     // LogLinesLost stands in the record for a later run
};

extern SetupState Setup;

// The host name of the maker's download site, set when the installer is built.
extern const char DownloadSite[];

// Runs the whole installation; never returns.
[[noreturn]] void RunSetup();
// Runs the removal (/U) instead, once the options have been read; never returns.
[[noreturn]] void RunUninstall();

// Every box goes through here: it is written to the log, and in a silent run nobody is asked
// and the answer is `silentAnswer`. Returns the answer (SysAnswerOk, SysAnswerCancel, or 0 when
// the box could not be shown).
int ShowBox(const char* text, const char* caption, uint32_t style, int silentAnswer);

// Ends the run: logs the outcome and ends the process with its exit status (0 without options).
[[noreturn]] void EndRun(Outcome outcome);

// Shows an OK/Cancel box without icon; ends the process when the answer is Cancel. A silent run
// answers OK.
void ConfirmOrExit(const char* text, const char* caption);

// The same for a box that a loop shows until a person acts: a box that could not be shown at all
// ends the process too, so that the loop never runs on without a person. A silent run has nobody
// to act and ends with `silentOutcome`.
void ConfirmInLoopOrExit(const char* text, const char* caption, Outcome silentOutcome);

// Shows an OK box with the error icon, then ends the process with `outcome`.
[[noreturn]] void FailAndExit(const char* text, const char* caption, Outcome outcome = Outcome::Failed);

// Reads the command line into Setup.Options.
void ReadOptions(const char* commandLine);

// Reads the command line, makes sure that the log cannot land on a file of the installation, logs
// the start, and ends the run with the list of options when they were asked for (/?) or one of
// them cannot be read or used.
void TakeOptions(const char* commandLine);

// "YYYY-MM-DD HH:MM:SS", NUL included.
constexpr uint32_t TimeTextSize = 20;
void FormatTime(const SysTime& time, char* text);

// Appends one line, made of `pieces` after the time, to the log of /LOG= (nothing without it): the
// first piece starts with the line's kind and ": ". A carriage return in a piece is written as
// "\r", so that every event stays one line. A line that cannot be written is counted and said on
// the next line that can, in this run or a later one.
void LogLine(std::initializer_list<const char*> pieces);

// Logs the failure of the platform operation `operation` on `subject` (a file, or a file and an
// entry) with the Windows error code that it left and the system's text for it:
// "failed: DeleteFile C:\TARN\ssce.hlp: error 5: Access is denied.". Call it right after the
// failed operation: any other platform call may change the code.
void LogFailure(const char* operation, const char* subject);

// Composes a message in Setup.MessageText from `pieces`. A message that would not fit ends the
// run with an error box instead.
void ComposeMessage(std::initializer_list<const char*> pieces);

// Whether HostDir leaves room for the names of the files that the installation makes in it.
bool HostDirHasRoom();
// Ends the run with an error box when it does not.
void CheckHostDirLength();
// The same box, for a host folder that is too long in any case.
[[noreturn]] void FailHostDirTooLong();

// Composes HostDir + "\" + `fileName` into `path` (PathBufferSize bytes). A host folder too long
// for that ends the run with an error box.
void ComposeHostPath(char* path, const char* fileName);

// A path is an existing file when a directory search for it finds an entry that is not a folder.
bool IsExistingFile(const char* path);
// A path is an existing folder when its attributes can be read and say so.
bool IsExistingFolder(const char* path);

// The stages of the sequence, in their order.
void LocateHostFolder();
void ProbeHost();
void CheckHostGates();
void WaitForHostClosed();
// The start of an installation and of a removal alike: LocateHostFolder, a log line that names the
// folder and where it came from, ProbeHost.
void FindHost();

// Cuts `path` at its last "\" or ":" (that character and what follows go), minding the second
// bytes of double-byte characters, which are not separators.
void CutAtLastSeparator(char* path);

// The final box: success (with a hint when the host folder has no dictionary) or the error text.
void ReportCompletion();
