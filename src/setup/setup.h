// Installation control, below the sequences: the services that every stage may call, and the
// stages that find and check the host. Each part names the file that defines it: the one record
// that every stage shares (setup.cpp), the boxes and the end of a run (boxes.cpp), the options
// (options.cpp), the log (log.cpp), host finding (locate.cpp) and the gates (gates.cpp). The text
// and number helpers are in text.h. The services call no stage.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"
#include "setup/text.h"

// ---------------------------------------------------------------------------------------------
// The shared record (setup.cpp)

// The engine library's name is "ssce" + version tag + width tag + ".dll"; this installer is the
// 32-bit one.
constexpr char EngineVersionTag[] = "53";
constexpr char WidthTag[] = "32";

// Capacities of the fixed text buffers, NUL included.
constexpr uint32_t HostVersionSize = 3;
constexpr uint32_t HostDirSize = 257;
constexpr uint32_t MessageTextSize = 260;
// A list of key names as a profile read gives it: each name closed by a NUL, and one NUL more.
constexpr uint32_t KeyListSize = 2561;

// The default of a profile read that must tell a missing entry from an empty one: no entry that
// the installation writes or reads holds this value.
constexpr char MissingValue[] = "\x01";

// Texts that several stages say, each stored once in the program (an inline variable has one
// definition, where a plain constant would be copied into every file that uses it).
inline constexpr char FatalErrorCaption[] = "Fatal error";
inline constexpr char NotWrittenNote[] = " (could not be written)";
// The operations that the log's failure lines name most often.
inline constexpr char MoveOperation[] = "MoveFileEx";
inline constexpr char DeleteOperation[] = "DeleteFile";
inline constexpr char ProfileWriteOperation[] = "WritePrivateProfileString";

// How a run ends, an installation or a removal. When any option was given, the exit status tells
// it; a run without options ends with status 0 whatever happened.
enum class Outcome : uint32_t {
  Done = 0,            // installed, or removed
  Cancelled = 1,       // by the user, or the options were asked for (/?)
  HostNotFound = 2,    // no host folder (a silent run cannot ask for one)
  Refused = 3,         // a gate refused the host: its version, a 16-bit engine
  HostRunning = 4,     // the host's windows were still open after the wait
  DoneWithErrors = 5,  // installed, but some users could not be set up; or removed, but some
                       // files or entries were kept
  Failed = 6,          // a fatal or internal error, an option that cannot be read or used
  AnotherCopy = 7,     // another copy of the setup is running (a deployment tool may retry)
};

// What a removal did, to the payload files or to the INI entries.
struct RemovalCount {
  uint32_t Removed;   // files or entries taken away
  uint32_t Kept;      // files or entries left because they are not ours any more, or could not go
  Text KeptNames;     // the names of the payload files kept, for the report ("SSCE5332.dll, ...")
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
  char DialogFileName[PathBufferSize];   // file name of the locate dialog (it is told HostDirSize)
  char MessageText[MessageTextSize];     // the message being composed
  char UserKeyList[KeyListSize];         // key names of the host's "Users" section, NUL-separated
  int32_t UserKeyListLength;             // the count returned when UserKeyList was read
  Text UserDir;                          // the folder of the user being set up
  int32_t ErrorCount;                    // users who could not be set up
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

// ---------------------------------------------------------------------------------------------
// The boxes and the end of a run (boxes.cpp; FailOutOfMemory of text.h too)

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

// The box of a loop that waits for a person to do something (close a program) and press OK; the
// loop looks again whenever this returns. A person's Cancel ends the run as ConfirmInLoopOrExit
// does. A silent run shows no box: it waits a moment and returns, and only once /WAIT= has passed
// since the first of these waits does it end with `silentOutcome`. The first wait is logged as
// `waiting`. `waited` (0 at first) counts the milliseconds waited, and stays 0 in a run with a
// person.
void AskToRetry(const char* text, const char* caption, Outcome silentOutcome, const char* waiting,
                uint32_t* waited);

// Shows an OK box with the error icon, then ends the process with `outcome`.
[[noreturn]] void FailAndExit(const char* text, const char* caption, Outcome outcome = Outcome::Failed);

// Composes a message in Setup.MessageText from `pieces`. A message that would not fit ends the
// run with an error box instead. A table of pieces serves where JoinText takes one.
void ComposeMessage(const char* const* pieces, uint32_t count);
inline void ComposeMessage(std::initializer_list<const char*> pieces) {
  ComposeMessage(pieces.begin(), static_cast<uint32_t>(pieces.size()));
}
template <uint32_t Count>
void ComposeMessage(const char* const (&pieces)[Count]) {
  ComposeMessage(pieces, Count);
}

// ---------------------------------------------------------------------------------------------
// The options (options.cpp)

// Reads the command line into Setup.Options.
void ReadOptions(const char* commandLine);

// Reads the command line, makes sure that the log cannot land on a file of the installation, logs
// the start, and ends the run with the list of options when they were asked for (/?) or one of
// them cannot be read or used.
void TakeOptions(const char* commandLine);

// ---------------------------------------------------------------------------------------------
// The log (log.cpp)

// "YYYY-MM-DD HH:MM:SS", NUL included.
constexpr uint32_t TimeTextSize = 20;
void FormatTime(const SysTime& time, char* text);

// Whether the run keeps a log (/LOG=).
bool IsLogging();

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

// ---------------------------------------------------------------------------------------------
// Finding the host (locate.cpp)

// The host folder from WIN.INI, or the default when WIN.INI names none. Setup.HostDirFrom says
// which when there is a log to say it to (without one, it says "WIN.INI" either way).
void ReadHostDirFromWinIni();
// The start of an installation and of a removal alike: LocateHostFolder(`record`), a log line
// that names the folder and where it came from, the repair of INI files that an interrupted run
// changed (RepairIniCopies), ProbeHost.
void FindHost(bool record);
// Makes sure that HostDir is the host's folder: the one given with /D= or read from WIN.INI, or
// else the one that the user locates; with `record` (an installation, not a removal), a folder
// found otherwise than in WIN.INI is recorded there.
void LocateHostFolder(bool record);
// The paths inside the host folder, and what the host INI says: its version, a 16-bit engine, its
// users.
void ProbeHost();

// Whether `folder` leaves room for the names of the files that the installation makes in it: no
// more than MaxTempFolderLength characters.
bool FolderHasRoom(const char* folder);
// Ends the run with an error box when HostDir does not.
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
// Whether the error of a failed look at a path says that nothing is there (no such file, a
// folder on the way missing, a name that cannot exist). Any other failure (no right to look, a
// disk that went away) says nothing about the path: what is there may well be.
bool SaysNothingIsThere(uint32_t error);

// Cuts `path` at its last "\" or ":" (that character and what follows go), minding the second
// bytes of double-byte characters, which are not separators.
void CutAtLastSeparator(char* path);

// ---------------------------------------------------------------------------------------------
// The gates (gates.cpp)

// Ends the run with an error box when the host cannot take the engine (too old, 16-bit), then
// waits for the host to be closed.
void CheckHostGates();
// Returns once no window of the host is open: until then, asks the user to close them, or waits
// in a silent run (AskToRetry).
void WaitForHostClosed();

// ---------------------------------------------------------------------------------------------
// Files of ours, and what an interrupted run left (repair.cpp)

// Deletes the file at `path`, one that this installer made or carries, trying once more when the
// first try fails (a scanner that has just opened a new file may hold it for a moment); returns
// whether it is gone.
bool DeleteOurFile(const char* path);
// Removes the file at `path` that an interrupted run left, when it is there. One that cannot be
// removed ends the run (FailLeftover).
void RemoveLeftover(const char* path);
// Ends the run with an error box for the file at `path`, left by an interrupted run, that could not
// be put back or removed; the log names the `operation` that failed (none when none did).
[[noreturn]] void FailLeftover(const char* operation, const char* path);

// ---------------------------------------------------------------------------------------------
// INI files changed with a copy kept (journal.cpp)

// Keeps a flushed copy of the INI file `file` (an empty one for a missing file) in the host
// folder, named in the journal there, before the run's first change to it; a journal left by an
// earlier change is repaired first; a file that no write can change (read-only, a folder) gets
// none. False when the copy cannot be made: the file must then be left unchanged.
bool KeepIniCopy(const char* file);
// Once the changes to `file` are made: flushes it and drops its copy and the journal. False when
// the file could not be flushed; the copy then stays for the next repair.
bool ConfirmIniChanges(const char* file);
// Puts back, from the copy that an interrupted run kept, the INI file that lost entries of its
// own, then removes the copy and the journal. What cannot be put back or removed ends the run
// (FailLeftover).
void RepairIniCopies();
