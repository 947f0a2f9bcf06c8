// The fault walk's host and its judges (walk_invariants.h).

#include "walk_invariants.h"

#include <sstream>

namespace e2e {

const std::string kRemovalLog = "C:\\removal.log";

namespace {

const std::string kCarl = "D:\\mail\\carl";
const std::string kCarlsWords = "#LID 24941\r\nCarl's own words\r\n";
// A run that was interrupted ends as a killed process does.
const std::string kKilled = "killed by signal 9";

// Operations whose failure Windows does not report as such: a profile read that fails gives the
// default, a search or an attribute read that fails finds nothing. What they should have found
// counts as missing (a user folder that is not there is passed over, as the installation is
// designed to do), so a run may then report success without having set up what it could not see.
bool FailsAsAbsence(const std::string& operations) {
  std::istringstream names(operations);
  std::string name;
  while (std::getline(names, name, ',')) {
    if (name == "GetPrivateProfileString" || name == "FindFirstFile" || name == "GetFileAttributes") return true;
  }
  return false;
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

// The Windows path of the old file of payload file `number` (from 1) in the host folder.
std::string OldFileOf(size_t number) {
  std::string digits = std::to_string(number);
  digits.insert(0, 3 - std::min<size_t>(3, digits.size()), '0');
  return kHost + "\\lxo" + digits + ".tmp";
}

// The files of a snapshot, laid out before or made by the run, that hold a NUL byte although they
// are INI files: a power cut's zeros that no run repaired.
std::string ZerosInIniFiles(const Scenario& scenario, const Snapshot& after) {
  std::string violations;
  for (const auto& file : EntriesByFile(scenario)) {
    const auto now = after.find(file.first);
    if (now != after.end() && now->second.Bytes.find('\0') != std::string::npos) {
      violations += now->second.Name + " holds zeros\n";
    }
  }
  return violations;
}

// How the run itself ended: by itself and in time with status `status`, or killed.
std::string HowItEnded(const RunResult& run, Ending ending, int status) {
  if (ending == Ending::Crash || ending == Ending::Power) {
    return run.Problem == kKilled ? "" : "not interrupted as planned: " + run.Problem + "\n";
  }
  if (!run.Problem.empty()) return "did not end by itself: " + run.Problem + "\n";
  if (status >= 0 && run.ExitStatus != status) return "exit status " + std::to_string(run.ExitStatus) + "\n";
  return "";
}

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

}  // namespace

Scenario TypicalHost(const std::string& name) {
  Scenario s;
  s.Name = name;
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

Scenario TypicalRemoval(const std::string& name) {
  Scenario s = TypicalHost(name);
  s.Arguments = "/U /LOG=" + kRemovalLog;
  s.Steps = {ConfirmRemoval()};
  return s;
}

bool IsOurWorkFile(const std::string& key) {
  const std::string name = key.substr(key.rfind('/') + 1);
  const bool numbered = name.size() == 10 && (name.rfind("lxn", 0) == 0 || name.rfind("lxo", 0) == 0) &&
                        name.find_first_not_of("0123456789", 3) == 6 && name.substr(6) == ".tmp";
  return numbered || name == "lxc.tmp" || name == "lxj.tmp" || name == "lxu.tmp";
}

bool HoldsOurFiles(const Snapshot& snapshot) {
  for (const auto& item : snapshot) {
    if (!item.second.Folder && IsOurWorkFile(item.first)) return true;
  }
  return false;
}

std::string Shape(const Snapshot& before, const Snapshot& after) {
  std::string shape;
  for (const auto& item : after) {
    const auto then = before.find(item.first);
    if (item.second.Folder || (then != before.end() && then->second.Bytes == item.second.Bytes)) continue;
    shape += item.first + (IsOurWorkFile(item.first) ? "" : " changed") + "\n";
  }
  for (const auto& item : before) {
    if (after.count(item.first) == 0) shape += item.first + " gone\n";
  }
  return shape;
}

namespace {

// The lines of a comparison (Compare) but those that name a file of ours found where none was
// expected.
std::string WithoutOurWorkFiles(const std::string& differences) {
  const std::string unexpected = "unexpected: ";
  std::istringstream lines(differences);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind(unexpected, 0) == 0 && IsOurWorkFile(Lower(line.substr(unexpected.size())))) continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace

std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const RunResult& run,
                  const std::string& failed, Ending ending) {
  const bool killed = ending == Ending::Crash || ending == Ending::Power;
  std::string violations = HowItEnded(run, ending, 0);
  for (size_t i = 1; i < run.Steps.size(); ++i) {
    if (DescribeShown(run.Steps[i]) == DescribeShown(run.Steps[i - 1])) {
      violations += "shown twice in a row: " + DescribeShown(run.Steps[i]) + "\n";
    }
  }

  // The payload: each file new or old, and after a single fault all of it one or the other. After
  // more, the old bytes may stand in the old file of ours instead, which an error box names.
  const std::vector<Entry>& payload = PayloadFiles(scenario, scenario.Changes[0], &violations);
  size_t fresh = 0, old = 0;
  std::map<std::string, bool> expected;  // the paths that may have changed or appeared
  std::vector<std::string> kept;         // the old files of ours that hold old bytes
  for (size_t i = 0; i < payload.size(); ++i) {
    const Entry& file = payload[i];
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
    if (isNew || isOld) continue;
    const auto aside = after.find(Lower(DrivePath(OldFileOf(i + 1))));
    if (ending != Ending::Once && then != before.end() && aside != after.end() &&
        aside->second.Bytes == then->second.Bytes) {
      kept.push_back(OldFileOf(i + 1));
    } else {
      violations += file.Name + " is neither the old file nor the new one, and its old bytes are nowhere\n";
    }
  }
  const bool payloadNew = fresh == payload.size();
  if (ending == Ending::Once && fresh != 0 && old != 0 && fresh != payload.size() && old != payload.size()) {
    violations += "the payload is part old, part new\n";
  }

  // The INI files: all other entries kept, and some of ours. A power cut may leave zeros, which
  // only the next run can repair.
  const auto ours = EntriesByFile(scenario);
  for (const Change& change : scenario.Changes) {
    if (change.Type == Change::Kind::File) expected[Lower(DrivePath(change.Path))] = true;
  }
  size_t hostEntries = 0;
  for (const auto& file : ours) {
    expected[file.first] = true;
    if (ending == Ending::Power) continue;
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

  // Nothing else changed, and nothing was left behind but, after more than a single fault, files
  // of ours for the next run.
  for (const auto& item : after) {
    if (expected.count(item.first) != 0 || item.second.Folder) continue;
    const auto then = before.find(item.first);
    if (then == before.end()) {
      if (ending == Ending::Once || !IsOurWorkFile(item.first)) violations += "left behind: " + item.second.Name + "\n";
    } else if (then->second.Bytes != item.second.Bytes) {
      violations += "changed: " + item.second.Name + "\n";
    }
  }

  // Carl's own words are never lost.
  const auto carl = after.find(Lower(DrivePath(kCarl + "\\user.tlx")));
  if (carl == after.end() || carl->second.Bytes != kCarlsWords) violations += "Carl's lexicon was replaced or lost\n";
  if (killed) return violations;

  // What the last box says must be true, and it names every old file kept aside.
  const std::string last = run.Steps.empty() ? "" : run.Steps.back().Text;
  if (last == AltK().Text || last == NeedDictionaries().Text) {
    std::string wrong = Compare(scenario, before, after);
    // Under a fault that goes on, files of ours that could not be deleted once all that the report
    // names was on disk stay for the next run (which the walks make and judge): they make the
    // report no less true.
    if (ending == Ending::Persisting) wrong = WithoutOurWorkFiles(wrong);
    if (!wrong.empty() && !(FailsAsAbsence(failed) && payloadNew && hostEntries == 4)) {
      violations += "success reported, but:\n" + wrong;
    }
  } else if (last == DoneWithErrors().Text) {
    if (!payloadNew || hostEntries != 4) violations += "the error text, but the payload or the engine is not in place\n";
  } else if (run.Steps.empty() || (!run.Steps.back().ErrorIcon && run.Steps.back().Buttons != ButtonSet::OkCancel)) {
    // A box that asked OK or Cancel may have been cancelled; a box that could not be shown says
    // nothing, and after a fault that goes on no box can be. Any other end must be a box with the
    // error icon.
    if (failed.find("MessageBox") == std::string::npos && ending != Ending::Persisting) {
      violations += "the run ended without a final box: last shown " +
                    (run.Steps.empty() ? std::string("nothing") : DescribeShown(run.Steps.back())) + "\n";
    }
  } else if (run.Steps.back().ErrorIcon && ending != Ending::Repair && !run.Steps.back().Unseen) {
    // A box names the old files kept aside; a silent run without a log has nowhere to name them.
    for (const std::string& path : kept) {
      if (Lower(last).find(Lower(path)) == std::string::npos) violations += "the box does not name " + path + "\n";
    }
  }
  return violations;
}

std::string JudgeClean(const Scenario& scenario, const Snapshot& before, const Snapshot& after,
                       const RunResult* run) {
  std::string violations = run == nullptr ? "" : HowItEnded(*run, Ending::Once, 0) + CompareSteps(scenario.Steps, run->Steps);
  const std::string wrong = Compare(scenario, before, after);
  if (!wrong.empty()) violations += "not what a clean installation leaves:\n" + wrong;
  return violations + ZerosInIniFiles(scenario, after);
}

std::string JudgeRemoval(const Scenario& removal, const Snapshot& installed, const Snapshot& after,
                         const RunResult& run, Ending ending) {
  std::string violations = HowItEnded(run, ending, -1);

  // Every INI file keeps all its other entries; of the installation's, each is there with its
  // value or gone. A power cut may leave zeros until the next run, but not in a file whose changes
  // the final box reported (that box comes only once they are on disk).
  const auto ours = EntriesByFile(removal);
  int entriesGone = 0;
  bool payloadGone = false;
  for (const auto& item : installed) {
    if (item.second.Folder) continue;
    const auto now = after.find(item.first);
    if (ours.count(item.first) == 0) {
      // Not an INI file of ours: a payload file may be gone, nothing else may change.
      const bool payload = item.first.rfind(Lower(DrivePath(kHost)) + "/ssce", 0) == 0;
      payloadGone = payloadGone || (now == after.end() && payload);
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
      if (!isOurs && !there && ending != Ending::Power) {
        violations += item.second.Name + " lost [" + entry.Section + "] " + entry.Key + "\n";
      }
      if (isOurs && !there) ++entriesGone;
    }
  }
  for (const auto& item : after) {
    if (installed.count(item.first) != 0 || item.second.Folder || item.first == Lower(DrivePath(kRemovalLog))) continue;
    if (ending == Ending::Once || !IsOurWorkFile(item.first)) violations += "left behind: " + item.second.Name + "\n";
  }
  // The add-on goes as one unit: the engine's files only once the host no longer names it (the
  // host INI's change is on disk before the first file goes, so a power cut keeps this too).
  const auto host = after.find(Lower(DrivePath(kHost + "\\quorlin.ini")));
  if (payloadGone && host != after.end() && HasEntry(host->second.Bytes, "Spell Check", "Engine32")) {
    violations += "a payload file is gone, but the host INI still names the engine\n";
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
    line = LogLineBody(line);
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

std::string JudgeCleanRemoval(const Scenario& removal, const Snapshot& removed, const Snapshot& after,
                              const RunResult* run) {
  std::string violations = run == nullptr ? "" : HowItEnded(*run, Ending::Once, 0);
  const auto ours = EntriesByFile(removal);
  const std::string log = Lower(DrivePath(kRemovalLog));
  Snapshot all = removed;
  all.insert(after.begin(), after.end());
  for (const auto& item : all) {
    if (item.first == log) continue;
    const auto then = removed.find(item.first), now = after.find(item.first);
    if (then == removed.end() || now == after.end()) {
      violations += item.second.Name + (then == removed.end() ? " is left behind\n" : " is missing\n");
    } else if (ours.count(item.first) != 0 ? !SameIni(ParseIni(then->second.Bytes), ParseIni(now->second.Bytes))
                                           : then->second.Bytes != now->second.Bytes) {
      violations += item.second.Name + " is not what a clean removal leaves: " + ShowIni(ParseIni(now->second.Bytes)) +
                    "\n";
    }
  }
  return violations + ZerosInIniFiles(removal, after);
}

}  // namespace e2e
