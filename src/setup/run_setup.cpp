// The installation sequence: the one straight run from start to the final report, and the boxes
// that every stage uses to confirm or to end it.

#include "config/config.h"
#include "payload/payload.h"
#include "setup/setup.h"

#ifndef LEXORIN_DOWNLOAD_SITE
#error "LEXORIN_DOWNLOAD_SITE must name the download site (a build option)"
#endif

SetupState Setup;

const char DownloadSite[] = LEXORIN_DOWNLOAD_SITE;

namespace {

constexpr char kDefaultHostDir[] = "C:\\TARN";
// The name that one running copy claims.
constexpr char kInstanceName[] = "LexorinSetup";

// The longest name of a file that the installation puts into the host folder is that of the
// engine library, "ssce5332.dll", 12 characters; the host folder must leave room for it and its
// separator. (Temporary files, "lxsFFFF.tmp", are shorter.)
constexpr uint32_t kMaxHostDirLength = MaxPathLength - 13;

constexpr char kSuccess[] = "Installation completed successfully.\r\r";
constexpr char kNeedDictionaries[] = "You will now need to install one or more dictionaries.\r";
constexpr char kDownloadFrom[] = "Download them from ";
constexpr char kAltK[] = "You can spell-checK a new text in Quorlin by pressing Alt-K.";
constexpr char kDoneWithErrors[] = "Installation done, but errors encountered during installation.";

static_assert(sizeof kSuccess + sizeof kNeedDictionaries + sizeof kDownloadFrom + sizeof DownloadSite +
                      sizeof "\r" - 4 <= MessageTextSize,
              "the dictionaries message must fit MessageText with this download site");

// What the log says of each outcome, in the order of their exit statuses.
constexpr const char* kOutcomeNames[] = {"installed",          "cancelled",
                                         "host not found",     "refused by a gate",
                                         "host still running", "installed with user errors",
                                         "failed",             "another copy running"};
// The two that a removal names otherwise.
constexpr const char* kRemovedName = "removed";
constexpr const char* kRemovedWithKeptName = "removed, some files or entries kept";
static_assert(sizeof kOutcomeNames / sizeof kOutcomeNames[0] == static_cast<uint32_t>(Outcome::AnotherCopy) + 1,
              "every outcome has a name");

const char* AnswerName(int answer) {
  return answer == SysAnswerOk ? "OK" : answer == SysAnswerCancel ? "Cancel" : "not shown";
}

}  // namespace

int ShowBox(const char* text, const char* caption, uint32_t style, int silentAnswer) {
  if (Setup.Options.Silent) {
    LogLine({"box: \"", caption, "\" ", text, " -> silent, ", AnswerName(silentAnswer)});
    return silentAnswer;
  }
  const int answer = SysMessageBox(text, caption, style);
  LogLine({"box: \"", caption, "\" ", text, " -> ", AnswerName(answer)});
  return answer;
}

void EndRun(Outcome outcome) {
  const uint32_t status = static_cast<uint32_t>(outcome);
  Text code = PadNumber(static_cast<int32_t>(status), '0', 1);
  const char* name = kOutcomeNames[status];
  if (Setup.Options.Uninstall && outcome == Outcome::Installed) name = kRemovedName;
  if (Setup.Options.Uninstall && outcome == Outcome::InstalledWithErrors) name = kRemovedWithKeptName;
  LogLine({"outcome: ", name, ", exit code ", Setup.Options.Given ? TextChars(&code) : "0"});
  SysExitProcess(Setup.Options.Given ? status : 0);
}

void ConfirmOrExit(const char* text, const char* caption) {
  if (ShowBox(text, caption, SysBoxOkCancel, SysAnswerOk) == SysAnswerCancel) EndRun(Outcome::Cancelled);
}

void ConfirmInLoopOrExit(const char* text, const char* caption, Outcome silentOutcome) {
  // Only a person's OK goes round the loop again; Cancel, and a box that could not be shown at
  // all, end the run. A silent run has nobody to act.
  if (ShowBox(text, caption, SysBoxOkCancel, SysAnswerCancel) != SysAnswerOk) {
    EndRun(Setup.Options.Silent ? silentOutcome : Outcome::Cancelled);
  }
}

void FailAndExit(const char* text, const char* caption, Outcome outcome) {
  ShowBox(text, caption, SysBoxOk | SysBoxIconError, SysAnswerOk);
  EndRun(outcome);
}

void ComposeMessage(std::initializer_list<const char*> pieces) {
  if (!JoinText(Setup.MessageText, MessageTextSize, pieces)) {
    FailAndExit("A message is too long to be shown. Installation aborted.", "Internal error");
  }
}

void FailHostDirTooLong() {
  FailAndExit(
      "The path of the Quorlin folder is too long.\r\r"
      "Please install Quorlin in a folder with a shorter path and then run this program again.",
      "Error");
}

bool HostDirHasRoom() { return BoundedLength(Setup.HostDir, kMaxHostDirLength) <= kMaxHostDirLength; }

void CheckHostDirLength() {
  if (!HostDirHasRoom()) FailHostDirTooLong();
}

void ComposeHostPath(char* path, const char* fileName) {
  if (!JoinText(path, PathBufferSize, {Setup.HostDir, "\\", fileName})) FailHostDirTooLong();
}

bool IsExistingFile(const char* path) {
  SysFindData found;
  SysSearch search = SysFindFirstFile(path, &found);
  if (search == nullptr) return false;
  SysFindClose(search);
  return (found.Attributes & SysAttributeDirectory) == 0;
}

bool IsExistingFolder(const char* path) {
  const uint32_t attributes = SysGetFileAttributes(path);
  return attributes != SysInvalidAttributes && (attributes & SysAttributeDirectory) != 0;
}

void RunSetup() {
  SysStartUp();
  Setup.ErrorCount = 0;
  TakeOptions(SysGetCommandLine());

  // One copy at a time on the machine: a second one (a double click taken twice, a script run
  // twice, a deployment as SYSTEM while a person installs in their session) would write the same
  // files and entries.
  if (!SysClaimInstance(kInstanceName)) {
    ShowBox("Lexorin setup is already running.", "Lexorin", SysBoxOk, SysAnswerOk);
    EndRun(Outcome::AnotherCopy);
  }

  if (!Setup.Options.HostDirGiven) {
    SysGetProfileString("Applications", "Quorlin", kDefaultHostDir, Setup.HostDir, HostDirSize);
    Setup.HostDirFrom = "WIN.INI";
    if (Setup.Options.LogPath[0] != 0) {
      // For the log only: whether WIN.INI has the entry at all (the default cannot tell).
      char probe[2];
      SysGetProfileString("Applications", "Quorlin", "\x01", probe, sizeof probe);
      if (probe[0] == '\x01') Setup.HostDirFrom = "the default";
    }
  }

  if (Setup.Options.Uninstall) RunUninstall();

  ComposeMessage({"Installation of Lexorin for ", WidthTag, "-bit Quorlin is about to begin."});
  ConfirmOrExit(Setup.MessageText, "Lexorin");

  FindHost();
  CheckHostGates();

  Text folder = {};
  TextAssign(&folder, Setup.HostDir);
  ExtractPayload(&folder);
  TextFree(&folder);

  RegisterEngine();
  SetUpUsers();
  ReportCompletion();
  EndRun(Setup.ErrorCount != 0 ? Outcome::InstalledWithErrors : Outcome::Installed);
}

void FindHost() {
  LocateHostFolder();
  LogLine({"host folder: ", Setup.HostDir, " (", Setup.HostDirFrom, ")"});
  ProbeHost();
}

void ReportCompletion() {
  if (Setup.ErrorCount != 0) {
    ComposeMessage({kDoneWithErrors});
  } else {
    // Any entry that matches counts, a folder named like a dictionary too.
    char pattern[PathBufferSize];
    ComposeHostPath(pattern, "*.clx");
    SysSearch search = SysFindFirstFile(pattern, &Setup.SearchRecord);
    if (search == nullptr) {
      ComposeMessage({kSuccess, kNeedDictionaries, kDownloadFrom, DownloadSite, "\r"});
    } else {
      ComposeMessage({kSuccess, kAltK});
    }
    SysFindClose(search);
  }
  ShowBox(Setup.MessageText, "", SysBoxOk, SysAnswerOk);
}
