// The removal sequence (/U): a question, the host folder found as for an installation, the wait
// for the host to close, then the payload files and the engine's entries taken away again where
// they are still the installation's own. The users' own lexicons and the WIN.INI record of the
// host folder (which the host itself uses) stay.

#include "config/config.h"
#include "payload/payload.h"
#include "sequences/sequences.h"
#include "setup/setup.h"

namespace {

// The final box: what was removed and what was kept, in a few lines; the log has every one.
void ReportRemoval(const RemovalCount& files, const RemovalCount& entries) {
  Text text = {};
  if (files.Removed + files.Kept + entries.Removed + entries.Kept == 0) {
    TextAssign(&text, "Lexorin was not found in Quorlin: there was nothing to remove.");
  } else {
    TextAssign(&text, "Lexorin was removed from Quorlin: ");
    AppendNumber(&text, files.Removed);
    TextAppend(&text, " files and ");
    AppendNumber(&text, entries.Removed);
    TextAppend(&text, " settings entries.");
    if (files.Kept + entries.Kept != 0) {
      TextAppend(&text, "\r\rKept, as they were changed since the installation or could not be removed: ");
      if (files.Kept != 0) {
        TextAppend(&text, TextChars(&files.KeptNames));
        TextAppend(&text, entries.Kept != 0 ? "; " : "");
      }
      if (entries.Kept != 0) {
        AppendNumber(&text, entries.Kept);
        TextAppend(&text, " settings entries");
      }
      TextAppend(&text, ".");
    }
    TextAppend(&text, "\r\rThe users' own lexicons (user.tlx) stay.");
  }
  ShowBox(TextChars(&text), "", SysBoxOk, SysAnswerOk);
  TextFree(&text);
}

}  // namespace

void RunUninstall() {
  ComposeMessage({"Lexorin is about to be removed from Quorlin: the spelling engine's files and its entries in ",
                  "the settings of Quorlin and of its users. The users' own lexicons stay."});
  ConfirmOrExit(Setup.MessageText, "Lexorin");

  FindHost();
  WaitForHostClosed();

  RemovalCount files = {};
  RemovePayload(Setup.HostDir, &files);

  RemovalCount entries = {};
  RemoveEngineEntries(&entries);
  RemoveUserEntries(&entries);
  ReportRemoval(files, entries);
  TextFree(&files.KeptNames);
  EndRun(files.Kept + entries.Kept != 0 ? Outcome::DoneWithErrors : Outcome::Done);
}
