// The fault walk (native build): the typical installation is run once to count its platform
// operations, then once more for each of them with that operation failing as Windows would fail
// it (an error result; a file write also cut short, and stopped by a full disk). After every run,
// whatever failed, the installer must have told no untruth and left nothing half done:
//
// - it ended by itself, in time, with exit status 0;
// - its last box is the success report with every change in place, or a box with the error icon,
//   or the error text (with the payload and the engine's entries in place); only a box that could
//   not be shown is excused from this, for nothing could be shown after it;
// - the payload is wholly new (bytes and dates) or wholly as it was;
// - every INI file laid out before holds all its other entries, and of the installer's entries
//   some or all;
// - no other file is left behind (no temporary file), and no box was shown twice in a row.
//
// It prints "fault walk: K operations, R runs, V violations" and every violation with its run.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

#include "fault_walk.h"
#include "harness.h"
#include "scenario.h"

namespace e2e {

const std::string kHost = "C:\\TARN";
const std::string kAnna = "C:\\TARN\\users\\anna";

const std::string kCarl = "D:\\mail\\carl";
const std::string kCarlsWords = "#LID 24941\r\nCarl's own words\r\n";

// The host with its users: Anna, whose folder holds an INI file of her own, and Ben, whose folder
// does not exist; and Carl, who has a lexicon of his own words that must never be lost. An older
// engine and help file stand in the host folder.
Scenario TypicalHost() {
  Scenario s;
  s.Name = "FaultWalk";
  s.Layout = Host(kHost, "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n::users\\ben=\r\n" + kCarl +
                             "=\r\n[Mail]\r\nServer=x\r\n") +
             std::vector<Item>{WinIni("[Applications]\r\nQuorlin=C:\\TARN\r\n[Other]\r\nKey=kept\r\n"),
                               File(kHost + "\\SSCE5332.dll", "an older engine"), File(kHost + "\\ssce.hlp", "older help"),
                               File(kAnna + "\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n[SSCE User]\r\nOther=kept\r\n"),
                               File(kCarl + "\\user.tlx", kCarlsWords)};
  s.Steps = {Welcome(), AltK()};
  s.Changes = Installed(kHost) + UserSetUp(kAnna) + UserSetUp(kCarl, "");
  return s;
}

// Operations whose failure Windows does not report as such: a profile read that fails gives the
// default, a search or an attribute read that fails finds nothing. What they should have found
// counts as missing (a user folder that is not there is passed over, as the installation is
// designed to do), so a run may then report success without having set up what it could not see.
bool FailsAsAbsence(const std::string& operation) {
  return operation == "GetPrivateProfileString" || operation == "FindFirstFile" || operation == "GetFileAttributes";
}

struct Operation {
  unsigned long Number;
  std::string Name;
};

// The operations that a counting run named on its standard error.
std::vector<Operation> Operations(const std::string& transcript) {
  std::vector<Operation> operations;
  std::istringstream lines(transcript);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("fault: operation ", 0) != 0) continue;
    const size_t open = line.find(" (");
    operations.push_back({std::stoul(line.substr(17, open - 17)), line.substr(open + 2, line.size() - open - 3)});
  }
  return operations;
}

// Whether the INI file `after` is `before` with some of `ours` set (those of its path), and the
// entries of `ours` that are set.
bool SomeOfOurs(const std::string& before, const std::string& after, const std::vector<const Change*>& ours,
                size_t* set) {
  const std::vector<IniEntry> found = ParseIni(after);
  for (uint32_t subset = 0; subset < (1u << ours.size()); ++subset) {
    std::vector<IniEntry> expected = ParseIni(before);
    *set = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if ((subset & (1u << i)) == 0) continue;
      SetIni(&expected, ours[i]->Section, ours[i]->Key, ours[i]->Value);
      ++*set;
    }
    if (SameIni(expected, found)) return true;
  }
  return false;
}

// The INI entries that the scenario expects the installation to write, by file (in Snapshot form).
std::map<std::string, std::vector<const Change*>> EntriesByFile(const Scenario& scenario) {
  std::map<std::string, std::vector<const Change*>> ours;
  for (const Change& change : scenario.Changes) {
    if (change.Type == Change::Kind::Ini) ours[Lower(DrivePath(change.Path))].push_back(&change);
  }
  return ours;
}

// Judges one run that had the operation `failed` fail; returns its violations, one per line.
std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const RunResult& run,
                  const std::string& failed) {
  std::string violations;
  if (!run.Problem.empty()) violations += "did not end by itself: " + run.Problem + "\n";
  if (run.ExitStatus != 0) violations += "exit status " + std::to_string(run.ExitStatus) + "\n";
  for (size_t i = 1; i < run.Steps.size(); ++i) {
    if (DescribeShown(run.Steps[i]) == DescribeShown(run.Steps[i - 1])) {
      violations += "shown twice in a row: " + DescribeShown(run.Steps[i]) + "\n";
    }
  }

  // The payload: wholly new or wholly old.
  std::vector<Entry> payload;
  violations += PayloadFiles(scenario, scenario.Changes[0], &payload);
  size_t fresh = 0, old = 0;
  std::map<std::string, bool> expected;  // the paths that may have changed or appeared
  for (const Entry& file : payload) {
    const std::string key = Lower(file.Name);
    expected[key] = true;
    const auto now = after.find(key);
    const auto then = before.find(key);
    const bool isNew = now != after.end() && now->second.Bytes == file.Bytes && now->second.Modified == file.Modified;
    const bool isOld = then == before.end() ? now == after.end()
                                            : now != after.end() && now->second.Bytes == then->second.Bytes &&
                                                  now->second.Modified == then->second.Modified;
    fresh += isNew;
    old += isOld;
    if (!isNew && !isOld) violations += file.Name + " is neither the old file nor the new one\n";
  }
  const bool payloadNew = fresh == payload.size();
  if (fresh != 0 && old != 0 && fresh != payload.size() && old != payload.size()) {
    violations += "the payload is part old, part new\n";
  }

  // The INI files: all other entries kept, and some of ours.
  const auto ours = EntriesByFile(scenario);
  for (const Change& change : scenario.Changes) {
    if (change.Type == Change::Kind::File) expected[Lower(DrivePath(change.Path))] = true;
  }
  size_t hostEntries = 0;
  for (const auto& file : ours) {
    expected[file.first] = true;
    const auto then = before.find(file.first);
    const auto now = after.find(file.first);
    size_t set = 0;
    if (!SomeOfOurs(then == before.end() ? "" : then->second.Bytes, now == after.end() ? "" : now->second.Bytes,
                    file.second, &set)) {
      violations += file.first + " lost or changed entries of its own: " +
                    ShowIni(ParseIni(now == after.end() ? "" : now->second.Bytes)) + "\n";
    }
    if (file.first == Lower(DrivePath(kHost + "\\quorlin.ini"))) hostEntries = set;
  }

  // Nothing else changed, and nothing was left behind.
  for (const auto& item : after) {
    if (expected.count(item.first) != 0 || item.second.Folder) continue;
    const auto then = before.find(item.first);
    if (then == before.end()) {
      violations += "left behind: " + item.second.Name + "\n";
    } else if (then->second.Bytes != item.second.Bytes) {
      violations += "changed: " + item.second.Name + "\n";
    }
  }

  // Carl's own words are never lost.
  const auto carl = after.find(Lower(DrivePath(kCarl + "\\user.tlx")));
  if (carl == after.end() || carl->second.Bytes != kCarlsWords) violations += "Carl's lexicon was replaced or lost\n";

  // What the last box says must be true.
  const std::string last = run.Steps.empty() ? "" : run.Steps.back().Text;
  if (last == AltK().Text || last == NeedDictionaries().Text) {
    const std::string wrong = Compare(scenario, before, after);
    if (!wrong.empty() && !(FailsAsAbsence(failed) && payloadNew && hostEntries == 4)) {
      violations += "success reported, but:\n" + wrong;
    }
  } else if (last == DoneWithErrors().Text) {
    if (!payloadNew || hostEntries != 4) violations += "the error text, but the payload or the engine is not in place\n";
  } else if (run.Steps.empty() || (!run.Steps.back().ErrorIcon && run.Steps.back().Buttons != ButtonSet::OkCancel)) {
    // A box that asked OK or Cancel may have been cancelled; a box that could not be shown says
    // nothing. Any other end must be a box with the error icon.
    if (failed != "MessageBox") {
      violations += "the run ended without a final box: last shown " +
                    (run.Steps.empty() ? std::string("nothing") : DescribeShown(run.Steps.back())) + "\n";
    }
  }
  return violations;
}

// Makes every operation of `operations` fail in turn (a write also short and at a full disk):
// `judge(fault)` runs the installer with LEXORIN_FAULT=`fault` and returns the violations and the
// run's transcript. Prints "<what>: K operations, R runs, V violations".
void Walk(const std::string& what, const std::vector<Operation>& operations,
          const std::function<std::pair<std::string, std::string>(const Operation&, const std::string&)>& judge) {
  size_t runs = 0, violations = 0;
  for (const Operation& operation : operations) {
    std::vector<std::string> kinds = {"error"};
    if (operation.Name == "WriteFile") kinds = {"error", "short", "full"};
    for (const std::string& kind : kinds) {
      const auto found = judge(operation, "LEXORIN_FAULT=" + std::to_string(operation.Number) + ":" + kind);
      ++runs;
      if (found.first.empty()) continue;
      ++violations;
      ADD_FAILURE() << what << ", operation " << operation.Number << " (" << operation.Name << ") failing (" << kind
                    << "):\n"
                    << found.first << "--- what the run printed ---\n"
                    << found.second;
    }
  }
  std::cout << what << ": " << operations.size() << " operations, " << runs << " runs, " << violations
            << " violations\n";
}

TEST(FaultWalk, NoFailureLeavesAnUntruthOrAHalfDoneHost) {
  Scenario scenario = TypicalHost();
  Backend* backend = NativeBackend();

  // Count the operations of a run without faults; it must install everything.
  scenario.Environment = {"LEXORIN_FAULT=count"};
  Drives drives = backend->Prepare(scenario);
  LayOut(scenario, drives);
  Snapshot before = Take(drives);
  const RunResult counted = backend->Run(scenario);
  ASSERT_EQ(Compare(scenario, before, Take(drives)), "") << counted.Transcript;
  const std::vector<Operation> operations = Operations(counted.Transcript);
  ASSERT_GT(operations.size(), 50u) << counted.Transcript;
  backend->CleanUp(false);

  Walk("fault walk", operations, [&](const Operation& operation, const std::string& fault) {
    scenario.Environment = {fault};
    drives = backend->Prepare(scenario);
    LayOut(scenario, drives);
    before = Take(drives);
    const RunResult run = backend->Run(scenario);
    const std::string found = Judge(scenario, before, Take(drives), run, operation.Name);
    backend->CleanUp(!found.empty());
    return std::make_pair(found, run.Transcript);
  });
}

// --- The removal (/U) ---------------------------------------------------------------------------

const std::string kRemovalLog = "C:\\removal.log";

// The numbers that the removal's final box gives: files and entries removed; false for another box.
bool RemovedCounts(const std::vector<Shown>& steps, int* files, int* entries) {
  if (steps.empty()) return false;
  const std::string& text = steps.back().Text;
  const std::string lead = "Lexorin was removed from Quorlin: ";
  if (text.rfind(lead, 0) != 0) return false;
  std::istringstream in(text.substr(lead.size()));
  std::string word;
  in >> *files >> word >> word >> *entries;
  return true;
}

// Whether `ini` (bytes) holds `key` in `section`.
bool HasEntry(const std::string& ini, const std::string& section, const std::string& key) {
  for (const IniEntry& entry : ParseIni(ini)) {
    if (Lower(entry.Section) == Lower(section) && Lower(entry.Key) == Lower(key)) return true;
  }
  return false;
}

// Judges a removal (with one operation failing) from the installed state `installed`.
std::string JudgeRemoval(const Scenario& scenario, const Snapshot& installed, const Snapshot& after,
                         const RunResult& run) {
  std::string violations;
  if (!run.Problem.empty()) violations += "did not end by itself: " + run.Problem + "\n";

  // Every INI file keeps all its other entries; of the installation's, each is there with its
  // value or gone.
  const auto ours = EntriesByFile(scenario);
  int entriesGone = 0;
  for (const auto& item : installed) {
    if (item.second.Folder) continue;
    const auto now = after.find(item.first);
    if (ours.count(item.first) == 0) {
      // Not an INI file of ours: a payload file may be gone, nothing else may change.
      const bool payload = item.first.rfind(Lower(DrivePath(kHost)) + "/ssce", 0) == 0;
      if (now == after.end() && payload) continue;
      if (now == after.end() || now->second.Bytes != item.second.Bytes) violations += "changed: " + item.second.Name + "\n";
      continue;
    }
    const std::string kept = now == after.end() ? "" : now->second.Bytes;
    for (const IniEntry& entry : ParseIni(item.second.Bytes)) {
      if (entry.Key.empty()) continue;
      bool isOurs = false;
      for (const Change* change : ours.at(item.first)) {
        isOurs = isOurs || (Lower(change->Section) == Lower(entry.Section) && Lower(change->Key) == Lower(entry.Key));
      }
      const bool there = HasEntry(kept, entry.Section, entry.Key);
      if (!isOurs && !there) violations += item.second.Name + " lost [" + entry.Section + "] " + entry.Key + "\n";
      if (isOurs && !there) ++entriesGone;
    }
  }
  for (const auto& item : after) {
    if (installed.count(item.first) == 0 && !item.second.Folder && item.first != Lower(DrivePath(kRemovalLog))) {
      violations += "left behind: " + item.second.Name + "\n";
    }
  }

  // What the final box says was removed is gone.
  int files = 0, entries = 0;
  if (RemovedCounts(run.Steps, &files, &entries)) {
    int filesGone = 0;
    for (const auto& item : installed) {
      if (!item.second.Folder && after.count(item.first) == 0) ++filesGone;
    }
    if (files > filesGone) violations += "the box says " + std::to_string(files) + " files went; " +
                                         std::to_string(filesGone) + " did\n";
    if (entries > entriesGone) violations += "the box says " + std::to_string(entries) + " entries went; " +
                                             std::to_string(entriesGone) + " did\n";
  }
  // What the log says was removed is gone.
  const auto log = after.find(Lower(DrivePath(kRemovalLog)));
  std::istringstream lines(log == after.end() ? "" : log->second.Bytes);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("removed: ", 0) == 0 && after.count(Lower(DrivePath(line.substr(9)))) != 0) {
      violations += "the log says removed, but it is there: " + line.substr(9) + "\n";
    }
    if (line.rfind("entry removed: ", 0) == 0) {
      const std::string rest = line.substr(15);
      const size_t open = rest.find(" ["), close = rest.find("] ");
      const auto file = after.find(Lower(DrivePath(rest.substr(0, open))));
      if (file != after.end() && HasEntry(file->second.Bytes, rest.substr(open + 2, close - open - 2),
                                          rest.substr(close + 2))) {
        violations += "the log says removed, but the entry is there: " + rest + "\n";
      }
    }
  }
  return violations;
}

TEST(FaultWalk, NoFailureMakesTheRemovalClaimWhatItDidNotDo) {
  Scenario scenario = TypicalHost();
  Backend* backend = NativeBackend();
  Scenario removal = scenario;
  removal.Arguments = "/U /LOG=" + kRemovalLog;
  removal.Steps = {ConfirmRemoval()};

  // Lays out the host, installs, and returns what the installation left.
  auto install = [&](Drives* drives) {
    *drives = backend->Prepare(scenario);
    LayOut(scenario, *drives);
    const RunResult installed = backend->Run(scenario);
    EXPECT_EQ(installed.Problem, "");
    return Take(*drives);
  };

  Drives drives;
  Snapshot installed = install(&drives);
  removal.Environment = {"LEXORIN_FAULT=count"};
  const RunResult counted = backend->Run(removal);
  const std::vector<Operation> operations = Operations(counted.Transcript);
  ASSERT_GT(operations.size(), 20u) << counted.Transcript;
  backend->CleanUp(false);

  Walk("fault walk, removal", operations, [&](const Operation&, const std::string& fault) {
    Drives drives;
    installed = install(&drives);
    removal.Environment = {fault};
    const RunResult run = backend->Run(removal);
    const std::string found = JudgeRemoval(scenario, installed, Take(drives), run);
    backend->CleanUp(!found.empty());
    return std::make_pair(found, run.Transcript);
  });
}

}  // namespace e2e
