// Scenarios of what a run of the installer leaves when it is interrupted (a crash, a power cut, a
// disk that went away), laid out as the next run finds it: an old engine moved aside with its
// target missing, staged payload files and a half-made lexicon, a journal with the copy of a user
// INI that the cut left short. The next run puts back or removes all of it, and says so in its log.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kAnnaIni = "[Mail]\r\nSignature=Anna\r\n[SSCE User]\r\nOther=kept\r\n";

}  // namespace

std::vector<Scenario> InterruptedScenarios() {
  std::vector<Scenario> table;
  {
    // The old engine (payload file 002) stands aside as the interrupted installation left it, its
    // target missing. A removal puts it back first: it is not ours, and stays where it was.
    Scenario s;
    s.Name = "InterruptedRunLeftTheOldEngineAside";
    s.Arguments = "/U /S /LOG=" + kLog;
    s.Exit = 5;
    s.Layout = Host(kHost) + std::vector<Item>{File(kHost + "\\lxo002.tmp", "an older engine")};
    s.Changes = {FileNow(kHost + "\\SSCE5332.dll", "an older engine"), Gone(kHost + "\\lxo002.tmp")};
    s.LogFile = kLog;
    s.LogLines = {"start: /U /S /LOG=" + kLog,
                  "box: \"Lexorin\" Lexorin is about to be removed from Quorlin: the spelling engine's files and its "
                  "entries in the settings of Quorlin and of its users. The users' own lexicons stay. -> silent, OK",
                  "host folder: C:\\TARN (the default)",
                  "repair: C:\\TARN\\lxo002.tmp put back as C:\\TARN\\SSCE5332.dll",
                  "kept: C:\\TARN\\SSCE5332.dll (changed since it was installed)",
                  "box: \"\" Lexorin was removed from Quorlin: 0 files and 0 settings entries.\\r\\rKept, as they were "
                  "changed since the installation or could not be removed: SSCE5332.dll.\\r\\rThe users' own lexicons "
                  "(user.tlx) stay. -> silent, OK",
                  "outcome: removed, some files or entries kept, exit code 5"};
    table.push_back(s);
  }
  {
    // The old engine stands aside, but another engine was put at its target since: neither is ours
    // to replace, so both stay, the box names the old one, and nothing else is changed.
    Scenario s;
    s.Name = "InterruptedRunLeftTheOldEngineBesideAnother";
    s.Layout = Host(kHost) + std::vector<Item>{File(kHost + "\\lxo002.tmp", "an older engine"),
                                               File(kHost + "\\SSCE5332.dll", "another engine")};
    s.Steps = {Welcome(),
               Failure("Fatal error",
                       "C:\\TARN\\lxo002.tmp was left by an interrupted installation and could not be put back or "
                       "removed.")};
    table.push_back(s);
  }
  {
    // Staged payload files, one of them cut short, and a lexicon half made: they go, and the
    // installation is whole.
    Scenario s;
    s.Name = "InterruptedRunLeftStagedFiles";
    s.Layout = Host(kHost, "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File(kHost + "\\lxn001.tmp", "half a help file"), File(kHost + "\\lxn004.tmp", ""),
                                 File(kHost + "\\SSCE5332.dll", "an older engine"), File(kAnna + "\\lxu.tmp", "#LID")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed(kHost) + UserSetUp(kAnna) +
                std::vector<Change>{Gone(kHost + "\\lxn001.tmp"), Gone(kHost + "\\lxn004.tmp"), Gone(kAnna + "\\lxu.tmp")};
    table.push_back(s);
  }
  {
    // Anna's INI was being rewritten when the power went: it holds the start of its text only, and
    // the journal names the copy kept of it. The copy goes back over it before her entries are
    // written, so that her own entries are all there again.
    Scenario s;
    s.Name = "InterruptedRunLeftACutUserIni";
    s.Arguments = "/LOG=" + kLog;
    s.Layout = Host(kHost, "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File(kAnna + "\\quorlin.ini", "[Mail]\r\nSigna"), File(kHost + "\\lxc.tmp", kAnnaIni),
                                 File(kHost + "\\lxj.tmp", kAnna + "\\quorlin.ini\r\n")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed(kHost) +
                std::vector<Change>{FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n"),
                                    FileNow(kAnna + "\\quorlin.ini",
                                            kAnnaIni + "UserLexPath=" + kAnna + "\r\nUserLexFiles=user.tlx\r\n"
                                                       "LastSelectedLex=user.tlx\r\n"),
                                    Gone(kHost + "\\lxc.tmp"), Gone(kHost + "\\lxj.tmp")};
    s.LogFile = kLog;
    const std::string user = "entry: " + kAnna + "\\quorlin.ini [SSCE User] ";
    s.LogLines = std::vector<std::string>{
        "start: /LOG=" + kLog,
        "box: \"Lexorin\" Installation of Lexorin for 32-bit Quorlin is about to begin. -> OK",
        "host folder: C:\\TARN (the default)",
        "repair: " + kAnna + "\\quorlin.ini put back from C:\\TARN\\lxc.tmp",
        "repair: C:\\TARN\\lxc.tmp removed",
        "repair: C:\\TARN\\lxj.tmp removed",
        "file: C:\\TARN\\SSCE.HLP, 17613 bytes, 2001-05-29 11:07:50",
        "file: C:\\TARN\\SSCE5332.dll, 167936 bytes, 2001-05-31 14:41:00",
        "file: C:\\TARN\\ssceam.tlx, 7691 bytes, 1996-11-01 00:00:00",
        "file: C:\\TARN\\ssceam2.clx, 325094 bytes, 2001-05-30 17:18:52",
        "entry: C:\\TARN\\quorlin.ini [Spell Check] Engine32=C:\\TARN\\ssce5332.dll",
        "entry: C:\\TARN\\quorlin.ini [SSCE] HelpFile=C:\\TARN\\ssce.hlp",
        "entry: C:\\TARN\\quorlin.ini [SSCE] MainLexPath=C:\\TARN",
        "entry: C:\\TARN\\quorlin.ini [SSCE] MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX",
        user + "UserLexPath=" + kAnna,
        user + "UserLexFiles=user.tlx",
        user + "LastSelectedLex=user.tlx",
        "user: " + kAnna + " set up",
        "box: \"\" Installation completed successfully.\\r\\rYou can spell-checK a new text in Quorlin by pressing "
        "Alt-K. -> OK",
        "outcome: installed, exit code 0"};
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
