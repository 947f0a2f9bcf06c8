// The installation sequence: the one straight run from start to the final report.

#include "config/config.h"
#include "payload/payload.h"
#include "sequences/sequences.h"
#include "setup/setup.h"

namespace {

// The name that one running copy claims.
constexpr char kInstanceName[] = "Local\\LexorinSetup";

constexpr char kSuccess[] = "Installation completed successfully.\r\r";
constexpr char kNeedDictionaries[] = "You will now need to install one or more dictionaries.\r";
constexpr char kDownloadFrom[] = "Download them from ";
constexpr char kAltK[] = "You can spell-checK a new text in Quorlin by pressing Alt-K.";
constexpr char kDoneWithErrors[] = "Installation done, but errors encountered during installation.";

static_assert(sizeof kSuccess + sizeof kNeedDictionaries + sizeof kDownloadFrom + sizeof LEXORIN_DOWNLOAD_SITE +
                      sizeof "\r" - 4 <= MessageTextSize,
              "the dictionaries message must fit MessageText with this download site");

// The final box: success (with a hint when the host folder has no dictionary) or the error text.
void ReportCompletion() {
  if (Setup.ErrorCount != 0) {
    ComposeMessage({kDoneWithErrors});
  } else {
    // Any entry that matches counts, a folder named like a dictionary too.
    char pattern[PathBufferSize];
    ComposeHostPath(pattern, "*.clx");
    SysSearch search = SysFindFirstFile(pattern, &Setup.SearchRecord);
    if (search == nullptr) {
      static constexpr const char* kNeedsDictionaries[] = {kSuccess, kNeedDictionaries, kDownloadFrom,
                                                           DownloadSite, "\r"};
      ComposeMessage(kNeedsDictionaries);
    } else {
      ComposeMessage({kSuccess, kAltK});
    }
    SysFindClose(search);
  }
  ShowBox(Setup.MessageText, "", SysBoxOk, SysAnswerOk);
}

}  // namespace

void RunSetup() {
  SysStartUp();
  Setup.ErrorCount = 0;
  ReadOptions(SysGetCommandLine());
  SysTime now;
  SysGetLocalTime(&now);
  char started[TimeTextSize];
  FormatTime(now, started);
  LogLine({"start: ", started, ", options: ", Setup.Options.Arguments});
  if (Setup.Options.Help || Setup.Options.BadOption[0] != 0) ShowOptions();

  // One copy at a time: a second one (a double click taken twice, a script run twice) would
  // write the same files and entries.
  if (!SysClaimInstance(kInstanceName)) {
    ShowBox("Lexorin setup is already running.", "Lexorin", SysBoxOk, SysAnswerOk);
    EndRun(Outcome::Failed);
  }

  if (!Setup.Options.HostDirGiven) ReadHostDirFromWinIni();

  if (Setup.Options.Uninstall) RunUninstall();

  ComposeMessage({"Installation of Lexorin for ", WidthTag, "-bit Quorlin is about to begin."});
  ConfirmOrExit(Setup.MessageText, "Lexorin");

  CheckPayload();
  FindHost(true);
  CheckHostGates();
  RepairInterruptedRun();

  ExtractPayload(Setup.HostDir);

  RegisterEngine();
  SetUpUsers();
  ReportCompletion();
  EndRun(Setup.ErrorCount != 0 ? Outcome::DoneWithErrors : Outcome::Done);
}
