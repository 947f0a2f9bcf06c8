// The fault walk (native build): the typical installation, and the removal of what it installed,
// run once to count their platform operations and then again and again with the posix layer's
// fault plans (see Faults in src/platform/posix/posix.h), in five families:
//
// - once: each operation failing once as Windows would fail it (a write also cut short, and
//   stopped by a full disk);
// - from: each operation and every later one failing (a disk that went away);
// - recovery: for each run of "once" that goes into a recovery (it ends with an error box), each
//   operation of that recovery failing too; and for each state that a crash leaves, each
//   operation of the next run's repair failing;
// - crash: the process killed at each operation, and at each operation of the repair that the
//   next run makes of each state that a crash leaves; the log keeps what was written before;
// - power: the power cut at each operation, and at the final report.
//
// Each run is judged by walk_invariants.h; every run that was interrupted, or that left files of
// ours behind, is followed by one normal run, which must leave the host exactly as a run without
// faults does. Each family is a test of its own, so that CTest runs them side by side; each prints
// "fault walk (<family>), installation|removal: K operations, R runs, V violations" and the
// first violations in full. V must be 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

#include "harness.h"
#include "scenario.h"
#include "walk_invariants.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Violations beyond this many are counted, not printed.
constexpr size_t kPrintedViolations = 10;

struct Operation {
  unsigned long Number;
  std::string Name;
};

// The operations that a run named on its standard error ("fault: operation 17 (WriteFile)"),
// without the lines that say what a plan did to them.
std::vector<Operation> Operations(const std::string& transcript) {
  std::vector<Operation> operations;
  std::istringstream lines(transcript);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("fault: operation ", 0) != 0 || line.back() != ')') continue;
    const size_t open = line.find(" (");
    operations.push_back({std::stoul(line.substr(17, open - 17)), line.substr(open + 2, line.size() - open - 3)});
  }
  return operations;
}

// The number of the last operation named `name` (after which the trace line `traced` follows,
// when given), or 0.
unsigned long LastOperation(const std::string& transcript, const std::string& name, const std::string& traced = "") {
  unsigned long last = 0, current = 0;
  std::istringstream lines(transcript);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("fault: operation ", 0) == 0 && line.back() == ')') {
      current = std::stoul(line.substr(17, line.find(" (") - 17));
      if (traced.empty() && line.find(" (" + name + ")") != std::string::npos) last = current;
    } else if (!traced.empty() && line == "trace: " + traced) {
      last = current;
    }
  }
  return last;
}

// The operations of a run's repair of what an interrupted run left (traced: the posix layer
// names the files of some operations): that of the INI files, from the first operation on the
// journal to the last one before the payload is looked at, and that of the payload files, from
// the first lookup of the FILES resource to the last (the payload's own).
std::vector<Operation> RepairOperations(const std::string& transcript) {
  unsigned long current = 0, journalFirst = 0, journalLast = 0, filesFirst = 0, filesLast = 0;
  std::istringstream lines(transcript);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("fault: operation ", 0) == 0 && line.back() == ')') {
      current = std::stoul(line.substr(17, line.find(" (") - 17));
    } else if (line == "trace: FindResource FILES") {
      if (filesFirst == 0) filesFirst = current;
      filesLast = current;
    } else if (line.rfind("trace: ", 0) == 0 && Lower(line).find("\\lxj.tmp") != std::string::npos && filesFirst == 0) {
      if (journalFirst == 0) journalFirst = current;
      journalLast = current;
    }
  }
  std::vector<Operation> repair;
  for (const Operation& operation : Operations(transcript)) {
    if ((operation.Number >= journalFirst && operation.Number <= journalLast) ||
        (operation.Number >= filesFirst && operation.Number < filesLast)) {
      repair.push_back(operation);
    }
  }
  return repair;
}

// Whether an operation can change what a crash leaves behind (anything but a look).
bool Changes(const std::string& operation) {
  for (const char* look : {"GetFileAttributes", "FindFirstFile", "GetPrivateProfileString", "FindResource",
                           "LoadResource", "LockResource", "SizeofResource", "MessageBox", "FindWindowEx", "CreateMutex",
                           "ReadFile"}) {
    if (operation == look) return false;
  }
  return true;
}

// One walk: the installation or the removal of the typical host, in a work folder of its own,
// counting its runs and violations for one family.
class Walk {
 public:
  Walk(bool removal, const std::string& family)
      : removal_(removal), family_(family), backend_(NativeBackend()) {
    const std::string name = std::string(removal ? "FaultWalkRemoval" : "FaultWalk") + family;
    scenario_ = removal ? TypicalRemoval(name) : TypicalHost(name);
    install_ = TypicalHost(name);
    // The host before the installation, and for a removal what the installation left and what a
    // removal without faults leaves.
    drives_ = backend_->Prepare(install_);
    LayOut(install_, drives_);
    host_ = Take(drives_);
    if (removal_) {
      install_.Environment = {"LEXORIN_FAULT=count"};
      const RunResult installed = backend_->Run(install_);
      EXPECT_EQ(JudgeClean(install_, host_, Take(drives_), &installed), "") << installed.Transcript;
      start_ = Take(drives_);
    } else {
      start_ = host_;
    }
    counted_ = Run(start_, "count");
    operations_ = Operations(counted_.Transcript);
    EXPECT_GT(operations_.size(), 20u) << counted_.Transcript;
    stride_ = StrideOf("LEXORIN_WALK_STRIDE");
    walked_ = Sampled(operations_);
    if (removal_) {
      removed_ = Take(drives_);
      EXPECT_EQ(JudgeRemoval(scenario_, start_, removed_, counted_), "") << counted_.Transcript;
    } else {
      counted_state_ = Take(drives_);
      EXPECT_EQ(JudgeClean(scenario_, host_, counted_state_, &counted_), "") << counted_.Transcript;
    }
    runs_ = 0;
  }

  ~Walk() { backend_->CleanUp(violations_ != 0); }

  const std::vector<Operation>& Counted() const { return operations_; }
  // The operations that the families after "once" walk: all of them, or with LEXORIN_WALK_STRIDE=k
  // those that change something and every k-th of the others (a shorter walk for a test run).
  const std::vector<Operation>& Walked() const { return walked_; }
  // Of `operations` (those of a recovery or a repair), the ones that such a family walks: every
  // operation that changes something and, of the others, every k-th.
  std::vector<Operation> Sampled(const std::vector<Operation>& operations) const {
    return Sampled(operations, stride_);
  }
  const std::string& CountedTranscript() const { return counted_.Transcript; }
  const Snapshot& Start() const { return start_; }
  bool IsRemoval() const { return removal_; }

  // The lines of the log that the walked run keeps (/LOG=) in `state`, each with its line end,
  // its time lead taken out; a last line without its end stays as it is. None without a log.
  std::vector<std::string> LogLines(const Snapshot& state) const {
    std::vector<std::string> lines;
    const size_t option = scenario_.Arguments.find("/LOG=");
    if (option == std::string::npos) return lines;
    const auto log = state.find(Lower(DrivePath(scenario_.Arguments.substr(option + 5))));
    if (log == state.end()) return lines;
    const std::string& bytes = log->second.Bytes;
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = bytes.find("\r\n", at);
      lines.push_back(LogLineBody(bytes.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at)));
      at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return lines;
  }
  // The log of a run without faults.
  std::vector<std::string> CleanLogLines() const { return LogLines(removal_ ? removed_ : counted_state_); }

  // Counts and prints the violations `found` (one per line) of what `what` left.
  void Check(const std::string& found, const std::string& what) { Note(found, what, ""); }

  // Lays out `state` afresh and runs the installer (or the removal) on it with the fault plan
  // `plan`; the state it leaves is then Now().
  RunResult Run(const Snapshot& state, const std::string& plan) {
    drives_ = backend_->Prepare(scenario_);
    Restore(state);
    scenario_.Environment = {"LEXORIN_FAULT=" + plan};
    ++runs_;
    return backend_->Run(scenario_);
  }
  Snapshot Now() const { return Take(drives_); }

  // Judges the run just made, which ended as `ending` says, from `state`; `failed` names the
  // operations that failed. A run that was interrupted, or that left files of ours, is followed by
  // one normal run, which must leave what a run without faults leaves.
  void Judge(const RunResult& run, Ending ending, const std::string& failed, const std::string& what) {
    const Snapshot after = Now();
    std::string found = removal_ ? JudgeRemoval(scenario_, start_, after, run, ending)
                                 : e2e::Judge(scenario_, host_, after, run, failed, ending);
    std::string transcript = run.Transcript;
    if (ending != Ending::Once && (ending == Ending::Crash || ending == Ending::Power || HoldsOurFiles(after))) {
      const RunResult next = Run(after, "count");
      found += removal_ ? JudgeCleanRemoval(scenario_, removed_, Now(), &next)
                        : JudgeClean(scenario_, host_, Now(), &next);
      transcript += "--- the next run ---\n" + next.Transcript;
    }
    Note(found, what, transcript);
  }

  // Judges the state that a power cut at the final report left: everything reported is on disk.
  void JudgeReported(const RunResult& run, const std::string& what) {
    const Snapshot after = Now();
    std::string found = run.Problem == "killed by signal 9" ? "" : "not interrupted as planned: " + run.Problem + "\n";
    found += removal_ ? JudgeCleanRemoval(scenario_, removed_, after, nullptr)
                      : JudgeClean(scenario_, host_, after, nullptr);
    Note(found, what, run.Transcript);
  }

  // Runs `plan` from the start (or from `state`) and judges the run; the state that it left goes
  // into `left`.
  void Try(const std::string& plan, Ending ending, const std::string& failed, const std::string& what,
           Snapshot* left = nullptr) {
    TryFrom(start_, plan, ending, failed, what, left);
  }
  void TryFrom(const Snapshot& state, const std::string& plan, Ending ending, const std::string& failed,
               const std::string& what, Snapshot* left = nullptr) {
    const RunResult run = Run(state, plan);
    if (left != nullptr) *left = Now();
    Judge(run, ending, failed, what);
  }

  // Prints the family's line.
  void Report() const {
    std::cout << "fault walk (" << family_ << "), " << (removal_ ? "removal" : "installation") << ": "
              << operations_.size() << " operations, " << runs_ << " runs, " << violations_ << " violations\n";
  }

 private:
  void Note(const std::string& found, const std::string& what, const std::string& transcript) {
    if (found.empty()) return;
    ++violations_;
    if (violations_ <= kPrintedViolations) {
      ADD_FAILURE() << (removal_ ? "removal, " : "installation, ") << what << ":\n"
                    << found << "--- what the runs printed ---\n"
                    << transcript;
    } else {
      ADD_FAILURE() << (removal_ ? "removal, " : "installation, ") << what << ":\n" << found;
    }
  }

  // Lays out a snapshot on the fresh drives: folders, files with their bytes, dates and read-only
  // marks.
  void Restore(const Snapshot& state) {
    const std::string root = drives_.C.substr(0, drives_.C.size() - 2);
    for (const auto& item : state) {
      const std::string path = root + "/" + item.second.Name;
      if (item.second.Folder) {
        fs::create_directories(path);
        continue;
      }
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << item.second.Bytes;
      const time_t modified = static_cast<time_t>(item.second.Modified);
      const struct utimbuf times = {modified, modified};
      ::utime(path.c_str(), &times);
      if (item.second.ReadOnly) ::chmod(path.c_str(), 0444);
    }
  }

  // Every operation that changes something and, of the others, every `stride`-th.
  static std::vector<Operation> Sampled(const std::vector<Operation>& operations, size_t stride) {
    std::vector<Operation> sampled;
    for (size_t i = 0; i < operations.size(); ++i) {
      if (Changes(operations[i].Name) || i % stride == 0) sampled.push_back(operations[i]);
    }
    return sampled;
  }
  // The stride that the environment variable `name` sets: 1 (every operation) when it sets none.
  static size_t StrideOf(const char* name) {
    const char* stride = std::getenv(name);
    return stride != nullptr && std::atoi(stride) > 1 ? static_cast<size_t>(std::atoi(stride)) : 1;
  }

  bool removal_;
  std::string family_;
  Backend* backend_;
  Scenario scenario_;   // the run walked
  Scenario install_;    // the installation (the run walked, unless it is the removal)
  Drives drives_;
  Snapshot host_;       // the typical host
  Snapshot start_;      // where every walked run starts: the host, or the installed host
  Snapshot removed_;    // what a removal without faults leaves
  Snapshot counted_state_;  // what an installation without faults leaves
  RunResult counted_;
  std::vector<Operation> operations_;
  std::vector<Operation> walked_;
  size_t stride_ = 1;
  size_t runs_ = 0;
  size_t violations_ = 0;
};

// "operation 17 (WriteFile)"
std::string Named(const Operation& operation) {
  return "operation " + std::to_string(operation.Number) + " (" + operation.Name + ")";
}

// The kinds of failure of an operation: every one can fail, a write also short or at a full disk.
std::vector<std::string> KindsOf(const Operation& operation) {
  if (operation.Name == "WriteFile") return {"error", "short", "full"};
  return {"error"};
}

// Each operation failing once.
void Once(Walk* walk) {
  for (const Operation& operation : walk->Counted()) {
    for (const std::string& kind : KindsOf(operation)) {
      walk->Try(std::to_string(operation.Number) + ":" + kind, Ending::Once, operation.Name,
                Named(operation) + " failing (" + kind + ")");
    }
  }
}

// Each operation and every one after it failing.
void From(Walk* walk) {
  for (const Operation& operation : walk->Walked()) {
    walk->Try(std::to_string(operation.Number) + "+", Ending::Persisting, operation.Name,
              "every operation from " + Named(operation) + " on failing");
  }
}

// The states that crashes left, one of each shape (Shape), that hold files of ours to repair.
class RepairStates {
 public:
  void Add(const Snapshot& start, const Snapshot& left, const std::string& what) {
    if (HoldsOurFiles(left) && shapes_.insert(Shape(start, left)).second) states_.emplace_back(left, what);
  }
  const std::vector<std::pair<Snapshot, std::string>>& All() const { return states_; }

 private:
  std::set<std::string> shapes_;
  std::vector<std::pair<Snapshot, std::string>> states_;
};

// For each run of "once" that ends with an error box, each operation between the failure and that
// box failing too; for each state that a crash leaves, each operation of the next run's repair
// failing.
void Recovery(Walk* walk) {
  for (const Operation& operation : walk->Walked()) {
    for (const std::string& kind : KindsOf(operation)) {
      const std::string plan = std::to_string(operation.Number) + ":" + kind;
      const RunResult run = walk->Run(walk->Start(), plan);
      if (run.Steps.empty() || !run.Steps.back().ErrorIcon) continue;
      const unsigned long box = LastOperation(run.Transcript, "MessageBox");
      for (const Operation& second : walk->Sampled(Operations(run.Transcript))) {
        if (second.Number <= operation.Number || second.Number >= box) continue;
        walk->Try(plan + "," + std::to_string(second.Number), Ending::Recovery, operation.Name + "," + second.Name,
                  Named(operation) + " failing (" + kind + "), then " + Named(second) + " of its recovery");
      }
    }
  }
  // A crash leaves another state only after an operation that changes something.
  RepairStates states;
  const std::vector<Operation>& counted = walk->Counted();
  for (size_t i = 0; i < counted.size(); ++i) {
    if (i != 0 && !Changes(counted[i - 1].Name)) continue;
    walk->Run(walk->Start(), std::to_string(counted[i].Number) + ":crash");
    states.Add(walk->Start(), walk->Now(), "a crash at " + Named(counted[i]));
  }
  for (const auto& state : states.All()) {
    const RunResult counted = walk->Run(state.first, "count");
    for (const Operation& operation : walk->Sampled(RepairOperations(counted.Transcript))) {
      walk->TryFrom(state.first, std::to_string(operation.Number), Ending::Repair, operation.Name,
                    state.second + ", then " + Named(operation) + " of the repair failing");
    }
  }
}

// A crash at each operation, and at each operation of the repair that the next run makes of each
// state that a crash leaves.
// A crash also keeps every line of the log written before it: the log of a crash is the start of
// the log of a run without faults, and over all crashes every line of that log but the last (whose
// write may be the last operation) stands in one of them.
void Crash(Walk* walk) {
  RepairStates states;
  const std::vector<std::string> clean = walk->CleanLogLines();
  size_t longest = 0;
  for (const Operation& operation : walk->Walked()) {
    Snapshot left;
    const std::string what = "a crash at " + Named(operation);
    walk->Try(std::to_string(operation.Number) + ":crash", Ending::Crash, operation.Name, what, &left);
    states.Add(walk->Start(), left, what);
    const std::vector<std::string> logged = walk->LogLines(left);
    longest = std::max(longest, logged.size());
    if (logged.size() > clean.size() || !std::equal(logged.begin(), logged.end(), clean.begin())) {
      walk->Check("the log is not the start of a run's without faults\n", what);
    }
  }
  if (longest + 1 < clean.size()) {
    walk->Check("no crash kept more than " + std::to_string(longest) + " of the log's " +
                    std::to_string(clean.size()) + " lines\n",
                "the crashes");
  }
  for (const auto& state : states.All()) {
    const RunResult counted = walk->Run(state.first, "count");
    for (const Operation& operation : walk->Sampled(RepairOperations(counted.Transcript))) {
      walk->TryFrom(state.first, std::to_string(operation.Number) + ":crash", Ending::Crash, operation.Name,
                    state.second + ", then a crash at " + Named(operation) + " of the repair");
    }
  }
}

// The power cut at each operation, and at the final report.
void Power(Walk* walk) {
  for (const Operation& operation : walk->Walked()) {
    walk->Try(std::to_string(operation.Number) + ":power", Ending::Power, operation.Name,
              "the power cut at " + Named(operation));
  }
  const unsigned long report = LastOperation(walk->CountedTranscript(), "MessageBox");
  const RunResult run = walk->Run(walk->Start(), std::to_string(report) + ":power");
  walk->JudgeReported(run, "the power cut at the final report, operation " + std::to_string(report));
}

// Walks one family over the installation or the removal, and prints its line.
void WalkFamily(bool removal, const std::string& family, void (*walkIt)(Walk*)) {
  Walk walk(removal, family);
  if (testing::Test::HasFailure()) return;
  walkIt(&walk);
  walk.Report();
}

TEST(FaultWalk, InstallationOnce) { WalkFamily(false, "once", Once); }
TEST(FaultWalk, InstallationFrom) { WalkFamily(false, "from", From); }
TEST(FaultWalk, InstallationRecovery) { WalkFamily(false, "recovery", Recovery); }
TEST(FaultWalk, InstallationCrash) { WalkFamily(false, "crash", Crash); }
TEST(FaultWalk, InstallationPower) { WalkFamily(false, "power", Power); }
TEST(FaultWalk, RemovalOnce) { WalkFamily(true, "once", Once); }
TEST(FaultWalk, RemovalFrom) { WalkFamily(true, "from", From); }
TEST(FaultWalk, RemovalRecovery) { WalkFamily(true, "recovery", Recovery); }
TEST(FaultWalk, RemovalCrash) { WalkFamily(true, "crash", Crash); }
TEST(FaultWalk, RemovalPower) { WalkFamily(true, "power", Power); }

}  // namespace
}  // namespace e2e
