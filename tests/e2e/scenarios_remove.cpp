// Scenarios of taking the add-on away again (/U): after an installation, with files and entries
// changed since, with nothing installed, silent with the host open, and interrupted.
//
// The INI files are laid out in the form in which Wine writes them (no blanks around "=", no blank
// lines), so that after an installation and a removal they must come back byte for byte on every
// backend; their dates are not checked, since both runs wrote them.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kHostIni = "C:\\TARN\\quorlin.ini";
const std::string kAnna = "C:\\TARN\\users\\anna";
const std::string kHostIniBytes = "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n";
const std::string kAnnaIniBytes = "[Mail]\r\nSignature=Anna\r\n";

// The final box of a removal: files and entries removed, and what was kept.
Box Removed(int files, int entries, const std::string& kept = "") {
  std::string text = "Lexorin was removed from Quorlin: " + std::to_string(files) + " files and " +
                     std::to_string(entries) + " settings entries.";
  if (!kept.empty()) text += "\r\rKept, as they were changed since the installation or could not be removed: " + kept + ".";
  return Box{"", text + "\r\rThe users' own lexicons (user.tlx) stay."};
}

// A host with one user, Anna, laid out in Wine's form.
std::vector<Item> HostWithAnna() {
  return Host("C:\\TARN", kHostIniBytes) + std::vector<Item>{File(kAnna + "\\quorlin.ini", kAnnaIniBytes)};
}

PriorRun Installation() {
  PriorRun run;
  run.Steps = {Welcome(), AltK()};
  return run;
}

// What an installation and a removal leave: the INI files as they were (only their dates change),
// and Anna's new lexicon.
std::vector<Change> AsBefore() {
  return {FileNow(kHostIni, kHostIniBytes), FileNow(kAnna + "\\quorlin.ini", kAnnaIniBytes),
          FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n")};
}

}  // namespace

std::vector<Scenario> RemovalScenarios() {
  std::vector<Scenario> table;
  {
    Scenario s;
    s.Name = "InstallThenRemoveLeavesTheHostAsItWas";
    s.Layout = HostWithAnna();
    s.Before = {Installation()};
    s.Arguments = "/U";
    s.Steps = {ConfirmRemoval(), Removed(4, 7)};
    s.Changes = AsBefore();
    table.push_back(s);
  }
  {
    // Another engine was put in place since: it is not ours, and stays.
    Scenario s;
    s.Name = "RemovalKeepsAChangedEngine";
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.Afterwards = {File("C:\\TARN\\SSCE5332.dll", "another engine")};
    s.Before = {install};
    s.Arguments = "/U";
    s.Exit = 5;
    s.Steps = {ConfirmRemoval(), Removed(3, 7, "SSCE5332.dll")};
    s.Changes = AsBefore() + std::vector<Change>{FileNow("C:\\TARN\\SSCE5332.dll", "another engine")};
    table.push_back(s);
  }
  {
    // Anna pointed her lexicon path elsewhere since: her three entries stay, all of them.
    Scenario s;
    s.Name = "RemovalKeepsUserEntriesChangedByTheUser";
    s.Layout = HostWithAnna();
    const std::string changed = kAnnaIniBytes +
                                "[SSCE User]\r\nUserLexPath=D:\\words\r\nUserLexFiles=user.tlx\r\n"
                                "LastSelectedLex=user.tlx\r\n";
    PriorRun install = Installation();
    install.Afterwards = {File(kAnna + "\\quorlin.ini", changed)};
    s.Before = {install};
    s.Arguments = "/U";
    s.Exit = 5;
    s.Steps = {ConfirmRemoval(), Removed(4, 4, "3 settings entries")};
    s.Changes = {FileNow(kHostIni, kHostIniBytes), FileNow(kAnna + "\\quorlin.ini", changed),
                 FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "RemovalWithNothingInstalled";
    s.Layout = HostWithAnna();
    s.Arguments = "/U";
    s.Steps = {ConfirmRemoval(), Box{"", "Lexorin was not found in Quorlin: there was nothing to remove."}};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "CancelledRemovalChangesNothing";
    s.Layout = HostWithAnna();
    s.Before = {Installation()};
    s.Arguments = "/U";
    s.Exit = 1;
    s.Steps = {ConfirmRemoval(Answer::Cancel)};
    s.Changes = Installed("C:\\TARN") + UserSetUp(kAnna);
    table.push_back(s);
  }
  {
    Scenario s;
    // The host's window is open all through (so the host is laid out as installed, not installed
    // by a run first): the silent removal gives up at once and changes nothing.
    s.Name = "SilentRemovalWhileQuorlinIsOpen";
    s.Layout = Host("C:\\TARN", kHostIniBytes +
                                    "[Spell Check]\r\nEngine32=C:\\TARN\\ssce5332.dll\r\n[SSCE]\r\n"
                                    "HelpFile=C:\\TARN\\ssce.hlp\r\nMainLexPath=C:\\TARN\r\n"
                                    "MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\n");
    s.Arguments = "/U /S";
    s.Exit = 4;
    s.HeldWindow = "Quorlin";
    table.push_back(s);
  }
  {
    // The host INI cannot be written: its entries stay and are reported; once it is writable, the
    // removal run again finishes the job.
    Scenario s;
    s.Name = "InterruptedRemovalFinishesWhenRunAgain";
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.ReadOnlyAfterwards = {kHostIni};
    PriorRun interrupted;
    interrupted.Arguments = "/U";
    interrupted.Exit = 5;
    interrupted.Steps = {ConfirmRemoval(), Removed(4, 3, "4 settings entries")};
    interrupted.WritableAfterwards = {kHostIni};
    s.Before = {install, interrupted};
    s.Arguments = "/U";
    s.Steps = {ConfirmRemoval(), Removed(0, 4)};
    s.Changes = AsBefore();
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
