// Scenarios of taking the add-on away again (/U): after an installation, with files and entries
// changed since or written in another form, with sections that hold lines of others, with another
// engine in place, with nothing installed, silent with the host open, interrupted, and with a
// damaged payload.
//
// The INI files are laid out in the form in which Wine writes them (no blanks around "=", no blank
// lines), so that after an installation and a removal they must come back byte for byte on every
// backend; their dates are not checked, since both runs wrote them.

#include "harness.h"
#include "scenario.h"

namespace e2e {
namespace {

const std::string kHostIni = "C:\\TARN\\quorlin.ini";
const std::string kHostIniBytes = "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n";
const std::string kAnnaIniBytes = "[Mail]\r\nSignature=Anna\r\n";
const std::string kLog = "C:\\removal.log";

// The four engine entries as an installation into C:\TARN writes them, in Wine's form.
std::string EngineEntries(const std::string& engine = "C:\\TARN\\ssce5332.dll") {
  return "[Spell Check]\r\nEngine32=" + engine +
         "\r\n[SSCE]\r\nHelpFile=C:\\TARN\\ssce.hlp\r\nMainLexPath=C:\\TARN\r\nMainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\n";
}

// The final box of a removal: files and entries removed, and what was kept.
Box Removed(int files, int entries, const std::string& kept = "") {
  std::string text = "Lexorin was removed from Quorlin: " + std::to_string(files) + " files and " +
                     std::to_string(entries) + " settings entries.";
  if (!kept.empty()) text += "\r\rKept, as they were changed since the installation or could not be removed: " + kept + ".";
  return Box{"", text + "\r\rThe users' own lexicons (user.tlx) stay."};
}

Box OtherEngine() {
  return Box{"", "Lexorin was not removed: Quorlin uses another spelling engine now, which may need Lexorin's files "
                 "and settings."};
}

// The product's engine library, the second file of its payload, as an installation writes it.
std::string InstalledEngine() {
  std::string problem;
  const std::vector<Entry>& files = PayloadFiles(Scenario{}, Payload("C:\\TARN"), &problem);
  return files.size() > 1 ? files[1].Bytes : "";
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
  // The engine library was replaced since, by one of another size or by one of the same size
  // with one byte changed (a patch): it is not ours, and stays.
  struct ChangedEngine {
    const char* Name;
    std::string Bytes;
  };
  std::string patched = InstalledEngine();
  if (!patched.empty()) patched[patched.size() / 2] = static_cast<char>(patched[patched.size() / 2] ^ 0x40);
  for (const ChangedEngine& engine : {ChangedEngine{"RemovalKeepsAChangedEngine", "another engine"},
                                      ChangedEngine{"RemovalKeepsAnEngineWithOneByteChanged", patched}}) {
    Scenario s;
    s.Name = engine.Name;
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.Afterwards = {File("C:\\TARN\\SSCE5332.dll", engine.Bytes)};
    s.Before = {install};
    s.Arguments = "/U";
    s.Exit = 5;
    s.Steps = {ConfirmRemoval(), Removed(3, 7, "SSCE5332.dll")};
    s.Changes = AsBefore() + std::vector<Change>{FileNow("C:\\TARN\\SSCE5332.dll", engine.Bytes)};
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
    s.Layout = Host("C:\\TARN", kHostIniBytes + EngineEntries());
    s.Arguments = "/U /S";
    s.Exit = 4;
    s.HeldWindow = "Quorlin";
    table.push_back(s);
  }
  // An INI file cannot be written, the host's or Anna's: its entries stay and are reported, and so
  // do the engine's files, while any entry of the engine stays; once the file is writable, the
  // removal run again finishes the job.
  struct Interrupted {
    const char* Name;
    std::string ReadOnlyIni;
    Box First;
    Box Again;
  };
  const std::string payload = "SSCE.HLP, SSCE5332.dll, ssceam.tlx, ssceam2.clx; ";
  for (const Interrupted& interruption :
       {Interrupted{"InterruptedRemovalFinishesWhenRunAgain", kHostIni, Removed(0, 3, payload + "4 settings entries"),
                    Removed(4, 4)},
        Interrupted{"RemovalInterruptedByAUserFinishesWhenRunAgain", kAnna + "\\quorlin.ini",
                    Removed(0, 4, payload + "3 settings entries"), Removed(4, 3)}}) {
    Scenario s;
    s.Name = interruption.Name;
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.ReadOnlyAfterwards = {interruption.ReadOnlyIni};
    PriorRun interrupted;
    interrupted.Arguments = "/U";
    interrupted.Exit = 5;
    interrupted.Steps = {ConfirmRemoval(), interruption.First};
    interrupted.WritableAfterwards = {interruption.ReadOnlyIni};
    s.Before = {install, interrupted};
    s.Arguments = "/U";
    s.Steps = {ConfirmRemoval(), interruption.Again};
    s.Changes = AsBefore();
    table.push_back(s);
  }
  {
    // Anna's folder cannot be looked at: it may hold her entries, which then stay, and so does the
    // engine that they set up; the removal says so instead of reporting a clean removal.
    Scenario s;
    s.Name = "RemovalKeepsWhatAUserFolderThatCannotBeLookedAtMayHold";
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.Environment = std::vector<std::string>{};
    s.Before = {install};
    s.Arguments = "/U /S /LOG=" + kLog;
    s.Exit = 5;
    // The run's 14th look at attributes is the one at Anna's folder.
    s.Environment = {"LEXORIN_FAULT=GetFileAttributes#14"};
    s.Changes = std::vector<Change>{Payload("C:\\TARN"), FileNow(kHostIni, kHostIniBytes),
                                    FileNow(kAnna + "\\quorlin.ini", kAnnaIniBytes + "[SSCE User]\r\nUserLexPath=" +
                                                                       kAnna + "\r\nUserLexFiles=user.tlx\r\n"
                                                                       "LastSelectedLex=user.tlx\r\n"),
                                    FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n")};
    s.LogFile = kLog;
    s.LogLines = {"start: " + s.Arguments, "box: \"Lexorin\" " + ConfirmRemoval().Text + " -> silent, OK",
                  "host folder: C:\\TARN (the default)"};
    for (const char* entry : {"[Spell Check] Engine32", "[SSCE] HelpFile", "[SSCE] MainLexPath", "[SSCE] MainLexFiles"}) {
      s.LogLines.push_back("entry removed: " + kHostIni + " " + entry);
    }
    s.LogLines.push_back("failed: GetFileAttributes " + kAnna + ": error 5: " + std::string(kSystemText));
    for (const char* file : {"SSCE.HLP", "SSCE5332.dll", "ssceam.tlx", "ssceam2.clx"}) {
      s.LogLines.push_back("kept: C:\\TARN\\" + std::string(file) + " (an entry stays)");
    }
    s.LogLines.push_back("box: \"\" Lexorin was removed from Quorlin: 0 files and 4 settings entries.\\r\\rKept, as they "
                         "were changed since the installation or could not be removed: " + payload +
                         "3 settings entries.\\r\\rThe users' own lexicons (user.tlx) stay. -> silent, OK");
    s.LogLines.push_back("outcome: removed, some files or entries kept, exit code 5");
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "a folder that cannot be looked at is made by the posix layer's fault plan (the tests run as root)";
    table.push_back(s);
  }
  {
    // The host INI cannot be written: the log names each entry and each payload file that stayed,
    // and why; the host still names an engine that is all there.
    Scenario s;
    s.Name = "RemovalBlockedByTheHostIniLogsWhatStayed";
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.ReadOnlyAfterwards = {kHostIni};
    s.Before = {install};
    s.Arguments = "/U /LOG=" + kLog;
    s.Exit = 5;
    s.Steps = {ConfirmRemoval(), Removed(0, 3, payload + "4 settings entries")};
    s.Changes = std::vector<Change>{Payload("C:\\TARN"), FileNow(kHostIni, kHostIniBytes + EngineEntries())} +
                std::vector<Change>{FileNow(kAnna + "\\quorlin.ini", kAnnaIniBytes),
                                    FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n")};
    s.LogFile = kLog;
    const std::string failed = "failed: WritePrivateProfileString " + kHostIni + ": error 5: " + std::string(kSystemText);
    s.LogLines = {"start: " + s.Arguments, "box: \"Lexorin\" " + ConfirmRemoval().Text + " -> OK",
                  "host folder: C:\\TARN (the default)"};
    for (const char* entry : {"[Spell Check] Engine32", "[SSCE] HelpFile", "[SSCE] MainLexPath", "[SSCE] MainLexFiles"}) {
      s.LogLines.push_back(failed);
      s.LogLines.push_back("entry kept: " + kHostIni + " " + entry + " (could not be written)");
    }
    for (const char* key : {"UserLexPath", "UserLexFiles", "LastSelectedLex"}) {
      s.LogLines.push_back("entry removed: " + kAnna + "\\quorlin.ini [SSCE User] " + key);
    }
    for (const char* file : {"SSCE.HLP", "SSCE5332.dll", "ssceam.tlx", "ssceam2.clx"}) {
      s.LogLines.push_back("kept: C:\\TARN\\" + std::string(file) + " (an entry stays)");
    }
    s.LogLines.push_back("box: \"\" Lexorin was removed from Quorlin: 0 files and 3 settings entries.\\r\\rKept, as they "
                         "were changed since the installation or could not be removed: " + payload +
                         "4 settings entries.\\r\\rThe users' own lexicons (user.tlx) stay. -> OK");
    s.LogLines.push_back("outcome: removed, some files or entries kept, exit code 5");
    table.push_back(s);
  }
  {
    // Installed with the folder in small letters, removed with it in capitals: the entries are
    // the same paths, and all go. WIN.INI keeps the record that the installation made.
    Scenario s;
    s.Name = "RemovalWithTheFolderGivenInOtherCase";
    s.Layout = HostWithAnna() + std::vector<Item>{WinIni("[Applications]\r\nOther=C:\\OTHER\r\n")};
    PriorRun install = Installation();
    install.Arguments = "/D=c:\\tarn";
    s.Before = {install};
    s.Arguments = "/U /D=C:\\TARN";
    s.Steps = {ConfirmRemoval(), Removed(4, 7)};
    s.Changes = AsBefore() + std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "c:\\tarn")};
    table.push_back(s);
  }
  // The host INI written since in another form that Windows reads as the same: the entries are
  // ours all the same, and go with their sections.
  struct OtherForm {
    const char* Name;
    std::string Entries;
  };
  for (const OtherForm& form :
       {OtherForm{"RemovalTakesEntriesThatDifferOnlyAsPathsDo",
                  "[Spell Check]\r\nEngine32=c:\\tarn\\SSCE5332.DLL\r\n[SSCE]\r\nHelpFile=C:\\Tarn\\SSCE.HLP\r\n"
                  "MainLexPath=C:\\TARN\\\r\nMainLexFiles=ssceam.tlx,ssceam2.clx\r\n"},
        OtherForm{"RemovalTakesEntriesWhoseNamesDifferInCase",
                  "[spell check]\r\nengine32=C:\\TARN\\ssce5332.dll\r\n[ssce]\r\nhelpfile=C:\\TARN\\ssce.hlp\r\n"
                  "MAINLEXPATH=C:\\TARN\r\nMainlexfiles=SSCEAM.TLX,SSCEAM2.CLX\r\n"}}) {
    Scenario s;
    s.Name = form.Name;
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.Afterwards = {File(kHostIni, kHostIniBytes + form.Entries)};
    s.Before = {install};
    s.Arguments = "/U";
    s.Steps = {ConfirmRemoval(), Removed(4, 7)};
    s.Changes = AsBefore();
    table.push_back(s);
  }
  // A section goes only when nothing else stands in it: a comment and a line without "=" of the
  // administrator's keep it, and so does one of our entries that was changed since.
  struct OtherLines {
    const char* Name;
    std::string Ssce;  // the [SSCE] section as the host INI holds it before the removal
    std::string Kept;  // what stays of it
    int Exit;
    Box Report;
  };
  for (const OtherLines& lines :
       {OtherLines{"RemovalKeepsASectionWithAComment",
                   "[SSCE]\r\n; tuned by the admin, do not remove\r\nHelpFile=C:\\TARN\\ssce.hlp\r\n"
                   "MainLexPath=C:\\TARN\r\nMainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\n",
                   "[SSCE]\r\n; tuned by the admin, do not remove\r\n", 0, Removed(4, 7)},
        OtherLines{"RemovalKeepsASectionWithALineWithoutEquals",
                   "[SSCE]\r\nHelpFile=C:\\TARN\\ssce.hlp\r\nMainLexPath=C:\\TARN\r\n"
                   "MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\nspell as you type\r\n",
                   "[SSCE]\r\nspell as you type\r\n", 0, Removed(4, 7)},
        OtherLines{"RemovalKeepsASectionWithAChangedEntry",
                   "[SSCE]\r\nHelpFile=C:\\TARN\\ssce.hlp\r\nMainLexPath=D:\\lexicons\r\n"
                   "MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\n",
                   "[SSCE]\r\nMainLexPath=D:\\lexicons\r\n", 5, Removed(4, 6, "1 settings entries")}}) {
    Scenario s;
    s.Name = lines.Name;
    s.Layout = HostWithAnna();
    PriorRun install = Installation();
    install.Afterwards = {
        File(kHostIni, kHostIniBytes + "[Spell Check]\r\nEngine32=C:\\TARN\\ssce5332.dll\r\n" + lines.Ssce)};
    s.Before = {install};
    s.Arguments = "/U";
    s.Exit = lines.Exit;
    s.Steps = {ConfirmRemoval(), lines.Report};
    s.Changes = {FileNow(kHostIni, kHostIniBytes + lines.Kept), FileNow(kAnna + "\\quorlin.ini", kAnnaIniBytes),
                 FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n")};
    table.push_back(s);
  }
  {
    // Another engine took the host over since: it may use the help file, the lexicons and every
    // entry of the engine's, so nothing is removed, and the box and the log say why.
    Scenario s;
    s.Name = "RemovalLeavesEverythingToAnotherEngine";
    s.Layout = HostWithAnna();
    const std::string other = "C:\\TARN\\ssce6032.dll";
    PriorRun install = Installation();
    install.Afterwards = {File(kHostIni, kHostIniBytes + EngineEntries(other))};
    s.Before = {install};
    s.Arguments = "/U /LOG=" + kLog;
    s.Exit = 5;
    s.Steps = {ConfirmRemoval(), OtherEngine()};
    s.Changes = std::vector<Change>{Payload("C:\\TARN"), FileNow(kHostIni, kHostIniBytes + EngineEntries(other))} +
                UserSetUp(kAnna);
    s.LogFile = kLog;
    s.LogLines = {"start: " + s.Arguments,
                  "box: \"Lexorin\" " + ConfirmRemoval().Text + " -> OK",
                  "host folder: C:\\TARN (the default)",
                  "kept: everything, as C:\\TARN\\quorlin.ini [Spell Check] Engine32 names another engine: " +
                      other,
                  "box: \"\" " + OtherEngine().Text + " -> OK",
                  "outcome: removed, some files or entries kept, exit code 5"};
    table.push_back(s);
  }
  {
    // A bit flipped in the payload's layout is found before anything changes: the engine's entries
    // stay with the files that they name.
    Scenario s;
    s.Name = "RemovalWithDamagedLayoutChangesNothing";
    s.Installer = "damaged-name-bit";
    s.Layout = Host("C:\\TARN", kHostIniBytes + EngineEntries()) +
               std::vector<Item>{File("C:\\TARN\\SSCE5332.dll", "engine")};
    s.Arguments = "/U";
    s.Exit = 6;
    s.Steps = {ConfirmRemoval(), Failure("Internal error", "Resource \"LAYOUT\" is damaged. Aborting.")};
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
