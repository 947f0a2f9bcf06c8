// Scenarios of what a run of the installer leaves when it is interrupted (a crash, a power cut, a
// disk that went away), laid out as the next run finds it: an old engine moved aside with its
// target missing, staged payload files and a half-made lexicon, a journal with the copy of a user
// INI that the cut left short. The next run puts back or removes all of it, and says so in its log.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kAnnaIni = "[Mail]\r\nSignature=Anna\r\n[SSCE User]\r\nOther=kept\r\n";
const std::string kCopy = kHost + "\\lxc.tmp";
const std::string kJournal = kHost + "\\lxj.tmp";
const std::string kLeftCopy =
    "C:\\TARN\\lxc.tmp was left by an interrupted installation and could not be put back or removed.";
// The room of the lists of names that the repair compares. A profile read returns the room less
// two for a list that it cut, and for one that fills the room but for two bytes: the repair takes
// either for cut.
constexpr size_t kListRoom = 65536;

// An INI file whose one section, [Mail], holds keys whose names, each closed by a NUL, take
// `listBytes` bytes (at least 32): names of 31 characters and one shorter last name.
std::string ManyKeys(size_t listBytes) {
  std::string text = "[Mail]\r\n";
  size_t key = 0;
  for (size_t left = listBytes; left > 0; ++key) {
    const size_t length = left >= 64 ? 31 : left - 1;
    std::string name = "Key" + std::to_string(key) + "_";
    name.resize(length, 'x');
    text += name + "=" + std::to_string(key) + "\r\n";
    left -= length + 1;
  }
  return text;
}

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
  // Journals that no run writes: a line that names a file of the host's that is no INI file, and
  // one with a wildcard. The copy goes over nothing, and goes with its journal.
  const std::pair<const char*, std::string> kStrangeJournals[] = {
      {"InterruptedRunJournalNamesAProgram", kHost + "\\quorlinx.exe\r\n"},
      {"InterruptedRunJournalNamesAWildcard", kHost + "\\quorlin.in?\r\n"},
  };
  for (const auto& [name, journal] : kStrangeJournals) {
    Scenario s;
    s.Name = name;
    s.Layout = Host(kHost) + std::vector<Item>{File(kCopy, "[Common]\r\nVersion=41\r\nOld=1\r\n"), File(kJournal, journal)};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed(kHost) + std::vector<Change>{Gone(kCopy), Gone(kJournal)};
    table.push_back(s);
  }
  {
    // A read-only copy, which would make Anna's INI read-only if it went back: the run ends naming
    // it, and her INI stays as the cut left it.
    Scenario s;
    s.Name = "InterruptedRunLeftAReadOnlyCopy";
    s.Layout = Host(kHost) + std::vector<Item>{File(kAnna + "\\quorlin.ini", "[Mail]\r\nSigna"),
                                               ReadOnly(File(kCopy, kAnnaIni)),
                                               File(kJournal, kAnna + "\\quorlin.ini\r\n")};
    s.Steps = {Welcome(), Failure("Fatal error", kLeftCopy)};
    table.push_back(s);
  }
  {
    // The copy of Anna's INI holds one section with many keys: their list takes up to the repair's
    // whole room. Her INI lost none of them, and got a key more since; or it lost the last one.
    // With a list that the repair takes for cut, it cannot tell whether the file lost a name past
    // the cut, and the run ends naming the copy.
    struct Row {
      const char* Name;
      size_t ListBytes;
      bool LostTheLast;  // else: a key was added
    };
    const Row kRows[] = {
        {"InterruptedRunCopyWithManyKeysKeepsAChangedIni", kListRoom - 3, false},
        {"InterruptedRunCopyWithManyKeysGoesBackOverACutIni", kListRoom - 3, true},
        {"InterruptedRunCopyWithTooManyKeysStays", kListRoom - 2, false},
    };
    for (const Row& row : kRows) {
      const std::string copy = ManyKeys(row.ListBytes);
      const size_t last = copy.rfind("\r\n", copy.size() - 3) + 2;
      const std::string ini = row.LostTheLast ? copy.substr(0, last) : "[Mail]\r\nSignature=Anna\r\n" + copy.substr(8);
      Scenario s;
      s.Name = row.Name;
      s.Layout = Host(kHost) + std::vector<Item>{File(kAnna + "\\quorlin.ini", ini), File(kCopy, copy),
                                                 File(kJournal, kAnna + "\\quorlin.ini\r\n")};
      if (row.ListBytes < kListRoom - 2) {
        s.Steps = {Welcome(), AltK()};
        s.Changes = Installed(kHost) + std::vector<Change>{Gone(kCopy), Gone(kJournal)};
        if (row.LostTheLast) s.Changes.push_back(FileNow(kAnna + "\\quorlin.ini", copy));
      } else {
        s.Steps = {Welcome(), Failure("Fatal error", kLeftCopy)};
      }
      table.push_back(s);
    }
  }
  return table;
}

}  // namespace e2e
