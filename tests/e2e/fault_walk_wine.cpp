// The fault walk on the real Windows API: the Windows builds of the installer, unchanged, run
// under Wine with the test-only import hook loaded into them (tests/hook): the hook counts the
// installer's calls to kernel32, user32 and the open-file dialog, names each on its channel, and
// fails those that the plan in LEXORIN_FAULT names, as Windows fails them. The runs are judged by
// the native walk's judges (walk_invariants.h) on the Wine backend's view of the drives, so that the
// win32 layer and the code that the compiler made for each width are walked as the posix layer is.
//
// - HookedWalk.ListsOfBothLayersAgree: the calls that the hook names for the typical installation
//   are the operations that the posix layer names natively, call by call, but for the known
//   differences of one table; and the shipped file makes the same calls as its twin.
// - HookedWalk.Walk/<family>_<backend>_<what>: one family of faults over the installation or the
//   removal, on the twin ("wine") or on the shipped file under the emulation ("shipped"):
//     once   each call fails alone (a file write also short, and stopped by a full disk);
//     from   each call and every call after it fail;
//     crash  the process ends at each call; a normal run follows and must finish the job, leaving
//            nothing of the interrupted one behind.
//     recovery  for each run in which one call failing makes the installer undo its work (it ends
//            with exit code 6), each call of that undoing failing too; and for each state that a
//            crash leaves, each call that the next run makes to repair it failing.
//   It prints "fault walk (<family>) on <backend>, <what>: K operations, R runs, V violations".
//
// A walk makes hundreds of runs, so it spends as little as it can on each (see README.md for the
// figures): one UI driver serves all of them in one running prefix (uidriver.exe serve); the runs
// are silent (/S), so no box is shown, and a silent run's exit status stands for the final box it
// would have shown; the boxes' own calls are walked apart, in interactive runs; a removal starts
// from the installed drives laid out again, not from another installation; the prefix is the
// walk's own, with Wine's visual style off (HookedRuns::PlainLook). The twin walks every call; the
// shipped file, which runs about four times slower under the emulation, walks every call that
// creates, writes, moves, deletes or dates a file or changes a profile entry, and every kStride-th
// of the others; the crash family needs no more than the calls that change the disk (see RunWalk).
// LEXORIN_WALK_EVERY=1 makes every walk take every call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "walk_invariants.h"
#include "harness.h"
#include "process.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Where the walk puts its files in the prefix; C:\users is no part of a snapshot.
const std::string kPublic = "C:\\users\\Public\\";
const std::string kTools = kPublic + "walk\\";  // the installer, the injector and the hook DLL
const std::string kScript = kPublic + "walk-script.txt";
const std::string kDriverLog = kPublic + "walk-driver-log.txt";
const std::string kHookLog = kPublic + "walk-hook-log.txt";
// Where Wine keeps the visual style of the user's windows.
const char kThemeKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";

constexpr int kDriverSeconds = 30;   // the driver ends a run that takes longer
constexpr int kAnswerSeconds = 60;  // the longest wait for the driver's answer to a run
constexpr int kStartSeconds = 60;    // the longest wait for the driver to start serving
// The exit status of a process that the hook ended (hook.cpp).
constexpr int kHookCrashStatus = 0xDEAD;
// The installer's exit code for a run that failed, and undid what it could.
constexpr int kFailedStatus = 6;
// Of the calls that change nothing on the disk, the shipped file's walk takes every kStride-th.
constexpr size_t kStride = 8;

// --- What the hook says ---------------------------------------------------------------------------

// One call that the hook named.
struct Call {
  unsigned long Number = 0;
  std::string Function;  // as the hook names it: "CreateFileA"
  std::string Subject;   // what it touches
};

// The calls that a run's hook channel names ("hook: call 12 MoveFileExA C:\a > C:\b").
std::vector<Call> CallsOf(const std::string& transcript) {
  std::vector<Call> calls;
  std::istringstream lines(transcript);
  std::string line;
  const std::string lead = "hook: call ";
  while (std::getline(lines, line)) {
    if (line.rfind(lead, 0) != 0) continue;
    std::istringstream fields(line.substr(lead.size()));
    Call call;
    fields >> call.Number >> call.Function;
    std::getline(fields >> std::ws, call.Subject);
    calls.push_back(call);
  }
  return calls;
}

// How the calls that the hook names differ from the operations that the posix layer names for
// the same run, and why. Every other difference fails the comparison of the two lists; a row that
// no run shows any more fails it too, so that the table stays true.
struct KnownDifference {
  const char* Hooked;  // the function, as the hook names it
  const char* Native;  // the operation, as the posix layer names it; "" when it makes none
  const char* Why;
};
const KnownDifference kKnownDifferences[] = {
    {"GetModuleHandleA", "",
     "start-up: the Windows build looks up SetDefaultDllDirectories to load DLLs from the system folder only; "
     "the posix layer loads no DLLs"},
    {"GetProcAddress", "", "the same look-up at start-up (and the open-file dialog's, when it is shown)"},
    {"GetSystemDirectoryA", "", "start-up: the system folder, to load the theming DLLs from it before anything else"},
    {"LoadLibraryA", "", "start-up: the theming DLLs (and comdlg32, when the open-file dialog is shown)"},
    {"CloseHandle", "",
     "closing a file: SysCloseFile returns nothing, since the installer cannot act on a close that fails, so the "
     "posix layer does not count it"},
    {"FindClose", "", "ending a search: SysFindClose returns nothing, as for closing a file"},
    {"DosDateTimeToFileTime", "",
     "dating a file is one operation natively (SetFileTime); on Windows the DOS date becomes a file time, then UTC, "
     "then is set"},
    {"LocalFileTimeToFileTime", "", "the second of the three calls that date a file on Windows"},
    {"GetProfileStringA", "GetPrivateProfileString", "natively WIN.INI is read by the code that reads any INI file"},
};

const KnownDifference* DifferenceOf(const std::string& function) {
  for (const KnownDifference& row : kKnownDifferences) {
    if (function == row.Hooked) return &row;
  }
  return nullptr;
}

// The name that the posix layer gives the operation of a hooked call: its row's, or the
// function's own without the "A" of the single-byte forms; "" when it makes none.
std::string NativeName(const std::string& function) {
  if (const KnownDifference* row = DifferenceOf(function)) return row->Native;
  if (!function.empty() && function.back() == 'A') return function.substr(0, function.size() - 1);
  return function;
}

// The operations that a native counting run named on its standard error ("fault: operation 17
// (WriteFile)").
std::vector<std::string> NativeOperations(const std::string& transcript) {
  std::vector<std::string> operations;
  std::istringstream lines(transcript);
  std::string line;
  const std::string lead = "fault: operation ";
  while (std::getline(lines, line)) {
    const size_t open = line.find(" (");
    if (line.rfind(lead, 0) != 0 || open == std::string::npos || line.back() != ')') continue;
    operations.push_back(line.substr(open + 2, line.size() - open - 3));
  }
  return operations;
}

// Compares the hooked calls of a run with the native operations of the same run: "" when they
// agree but for the known differences, else the first difference with what surrounds it. `used`
// gathers the rows of the table that explained a call.
std::string CompareLists(const std::vector<Call>& hooked, const std::vector<std::string>& native,
                         std::set<std::string>* used) {
  std::vector<const Call*> kept;
  for (const Call& call : hooked) {
    if (DifferenceOf(call.Function) != nullptr) used->insert(call.Function);
    if (!NativeName(call.Function).empty()) kept.push_back(&call);
  }
  for (size_t i = 0; i < std::max(kept.size(), native.size()); ++i) {
    const std::string mine = i < kept.size() ? NativeName(kept[i]->Function) : "(none)";
    const std::string theirs = i < native.size() ? native[i] : "(none)";
    if (mine == theirs) continue;
    std::ostringstream out;
    out << "operation " << i + 1 << " of the posix layer's list is " << theirs << "; the hook's is " << mine;
    if (i < kept.size()) out << " (call " << kept[i]->Number << ", " << kept[i]->Function << " " << kept[i]->Subject << ")";
    out << "\nthe hook's, from a few before (posix name, call, function, subject):\n";
    for (size_t j = i < 3 ? 0 : i - 3; j < std::min(kept.size(), i + 4); ++j) {
      out << "  " << NativeName(kept[j]->Function) << "  " << kept[j]->Number << " " << kept[j]->Function << " "
          << kept[j]->Subject << "\n";
    }
    out << "the posix layer's:\n";
    for (size_t j = i < 3 ? 0 : i - 3; j < std::min(native.size(), i + 4); ++j) out << "  " << native[j] << "\n";
    return out.str();
  }
  return "";
}

// --- Runs under Wine, served by one driver --------------------------------------------------------

// Reads one line from `fd` within `seconds`; false when none came.
bool ReadLine(int fd, int seconds, std::string* pending, std::string* line) {
  struct timespec start, now;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const size_t end = pending->find('\n');
    if (end != std::string::npos) {
      *line = pending->substr(0, end);
      pending->erase(0, end + 1);
      return true;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long left = seconds * 1000L - ((now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L);
    struct pollfd wait = {fd, POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending->append(buffer, static_cast<size_t>(got));
  }
}

// The installer of one Windows build run again and again in one prefix of the Wine backend, each
// run on drives laid out afresh, through one UI driver that serves them all.
class HookedRuns {
 public:
  // Takes a prefix of `backend` for the walk named `name` (a work folder of its own).
  HookedRuns(Backend* backend, Build build, const std::string& name) : backend_(backend), build_(build) {
    Scenario scenario;
    scenario.Name = name;
    scenario.OwnPrefix = true;
    drives_ = backend_->Prepare(scenario);
    const std::string tools = LinuxPath(drives_, kTools);
    fs::create_directories(tools);
    const std::string hooks = BuildDir(build) + "/tests/hook/";
    fs::copy_file(InstallerPath("lexorin-setup", build), tools + "/lexorin-setup.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(hooks + "hook-inject.exe", tools + "/hook-inject.exe", fs::copy_options::overwrite_existing);
    fs::copy_file(hooks + "lexorin-hook.dll", tools + "/lexorin-hook.dll", fs::copy_options::overwrite_existing);
    HandToWine(LinuxPath(drives_, kPublic), true);
    PlainLook();
    Start();
  }

  ~HookedRuns() {
    Stop();
    backend_->CleanUp(false);
  }

  HookedRuns(const HookedRuns&) = delete;
  HookedRuns& operator=(const HookedRuns&) = delete;

  const e2e::Drives& DriveFolders() const { return drives_; }

  // The Linux path of the installer that runs (a copy of the build's).
  std::string Installer() const { return LinuxPath(drives_, kTools + "lexorin-setup.exe"); }

  // Empties the drives of everything that a run laid out or made (drive C's system folders and
  // C:\users stay; WIN.INI gets its template's text), lays out `layout` and hands it to Wine's user.
  // The count of log lines that a run could not write waits in the user's temporary folder for a
  // later run; it goes too, so that every run starts from the same state.
  Snapshot LayOut(const std::vector<Item>& layout) {
    std::error_code error;
    for (const std::string& drive : {drives_.C, drives_.D}) {
      for (const fs::directory_entry& item : fs::directory_iterator(drive, error)) {
        if (drive == drives_.C && IsSystemFolder(item.path().filename().string())) continue;
        RemoveWorkFolder(item.path().string());
      }
    }
    for (const fs::directory_entry& user : fs::directory_iterator(drives_.C + "/users", error)) {
      fs::remove(user.path() / "Temp" / "lexorin-setup.lost", error);
    }
    fs::copy_file(kWineTemplate + "/prefix/drive_c/windows/win.ini", drives_.C + "/windows/win.ini",
                  fs::copy_options::overwrite_existing);
    Scenario scenario;
    scenario.Layout = layout;
    e2e::LayOut(scenario, drives_);
    backend_->Adopt(drives_);
    return Take(drives_);
  }

  // Runs the installer with `arguments`, answering `steps`, with the hook failing as `plan` says
  // (a LEXORIN_FAULT value; "" runs it without the hook). The transcript holds the driver's log
  // and the hook's channel.
  RunResult Run(const std::string& arguments, const std::vector<Step>& steps, const std::string& plan) {
    // Seldom (one run in several hundred) Wine cannot start the program (CreateProcess fails with
    // ERROR_INTERNAL_ERROR, 1359); nothing has run then, so the run is made once more.
    RunResult run = RunOnce(arguments, steps, plan);
    if (run.ExitStatus >= 0 || run.Transcript.find("problem: cannot start ") == std::string::npos) return run;
    RunResult again = RunOnce(arguments, steps, plan);
    again.Transcript = "note: the program could not be started; the run was made again\n" + run.Transcript +
                       "--- the second run ---\n" + again.Transcript;
    return again;
  }

 private:
  RunResult RunOnce(const std::string& arguments, const std::vector<Step>& steps, const std::string& plan) {
    std::ofstream script(LinuxPath(drives_, kScript), std::ios::binary | std::ios::trunc);
    for (const Step& step : steps) {
      if (step.IsDialog) {
        script << "open " << (step.Dialog.Typed.empty() ? "cancel" : step.Dialog.Typed) << "\n";
      } else {
        script << (step.Box.Reply == Answer::Cancel ? "box cancel\n" : "box ok\n");
      }
    }
    if (!arguments.empty()) script << "args " << arguments << "\n";
    if (!plan.empty()) script << "hook " << kTools << "hook-inject.exe " << kTools << "lexorin-hook.dll\n";
    script.close();
    fs::remove(LinuxPath(drives_, kHookLog));
    fs::remove(LinuxPath(drives_, kDriverLog));

    RunResult result;
    std::string answer;
    if (!Ask("env LEXORIN_FAULT=" + plan + "\nplay " + std::to_string(kDriverSeconds) + " " + kScript + " " +
                 kDriverLog + " " + kTools + "lexorin-setup.exe\n",
             &answer)) {
      result.Problem = "the UI driver did not answer the run in time; it was started again\n";
      Stop();
      Start();
    } else if (answer != "played 0") {
      result.Problem = "the UI driver could not play the run: " + answer + "\n";
    }
    const std::string log = ReadAll(LinuxPath(drives_, kDriverLog));
    result.Steps = ParseShown(log);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("exit: ", 0) == 0) {
        const unsigned long status = std::stoul(line.substr(6));
        result.ExitStatus = static_cast<int>(status);
        if (status >= kFirstExceptionCode) result.Problem += "the installer crashed with exception " + line.substr(6) + "\n";
      } else if (line.rfind("problem: ", 0) == 0) {
        result.Problem += line.substr(9) + "\n";
      }
    }
    if (log.empty() && result.Problem.empty()) result.Problem = "the UI driver left no log\n";
    result.Transcript = log + ReadAll(LinuxPath(drives_, kHookLog));
    return result;
  }

  // Switches the visual style off in the prefix. With it on, every run, a silent one too, reads the
  // style's file at start-up and connects to the X server for it: about a fifth of what a run
  // costs, on the twin and under the emulation alike. The installer makes the same calls either
  // way; only Wine's drawing of its boxes differs.
  void PlainLook() {
    RunPrefixScript({"exec", Prefix(), "reg", "add", kThemeKey, "/v", "ThemeActive", "/t", "REG_SZ", "/d", "0", "/f"},
                    kStartSeconds);
  }

  // The folder that holds the prefix (wine-prefix.sh's work folder).
  std::string Prefix() const { return fs::path(drives_.C).parent_path().parent_path().string(); }

  void Start() {
    const std::string driver = BuildDir(Build::Windows64) + "/tests/wine/uidriver.exe";
    driver_ = StartCompanion({kPrefixScript, "exec", Prefix(), driver, "serve"},
                             {"TZ=UTC", "DISPLAY=" + WineDisplay(), "LEXORIN_TRAP_PRELOAD=" + kTrapPreload,
                              "LEXORIN_HOOK_LOG=" + kHookLog},
                             "serving", kStartSeconds);
    pending_.clear();
    if (driver_.Pid < 0) {
      throw std::runtime_error("the UI driver did not start serving in " + Prefix() + ": " + driver_.Said);
    }
  }

  void Stop() {
    if (driver_.Pid > 0) StopCompanion(&driver_, kStartSeconds);
  }

  // Sends `request` and reads the answer line.
  bool Ask(const std::string& request, std::string* answer) {
    if (::write(driver_.Input, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return false;
    return ReadLine(driver_.Output, kAnswerSeconds, &pending_, answer);
  }

  Backend* backend_;
  Build build_;
  e2e::Drives drives_;
  Companion driver_;
  std::string pending_;  // what the driver said beyond the last line read
};

// A silent run says with its exit status what the interactive run's last box would have said; the
// native judge reads that box. The interactive installer always ends with status 0.
RunResult AsShown(RunResult run, const Scenario& scenario) {
  if (!run.Steps.empty() || run.ExitStatus < 0 || static_cast<unsigned long>(run.ExitStatus) >= kFirstExceptionCode) {
    return run;
  }
  Shown last;
  switch (run.ExitStatus) {
    case 0:  // installed: the success report
      last.Text = scenario.Steps.back().Box.Text;
      break;
    case 5:  // installed, but some users could not be set up: the error text
      last.Text = DoneWithErrors().Text;
      break;
    case 1:  // cancelled, Quorlin not found or still running: a question that was answered Cancel
    case 2:
    case 4:
      last.Buttons = ButtonSet::OkCancel;
      break;
    default:  // refused by a gate, or failed: a box with the error icon
      last.ErrorIcon = true;
      break;
  }
  last.Caption = "(silent run, exit status " + std::to_string(run.ExitStatus) + ")";
  last.Unseen = true;
  run.Steps.push_back(last);
  run.ExitStatus = 0;
  return run;
}

// --- The walks --------------------------------------------------------------------------------------

enum class Family { Once, From, Crash, Recovery };
enum class What { Installation, Removal };

struct WalkCase {
  Family Kind;
  bool Shipped;  // the shipped 32-bit file under the emulation; else its 64-bit twin
  What Of;
};

const char* NameOf(Family family) {
  switch (family) {
    case Family::Once:
      return "once";
    case Family::From:
      return "from";
    case Family::Crash:
      return "crash";
    case Family::Recovery:
      return "recovery";
  }
  return "";
}

std::string CaseName(const WalkCase& walk) {
  return std::string(NameOf(walk.Kind)) + "_" + (walk.Shipped ? "shipped" : "wine") + "_" +
         (walk.Of == What::Installation ? "installation" : "removal");
}

// Calls that change something on the disk: they create, write, move, delete or date a file, or
// change a profile entry.
bool Changes(const std::string& function) {
  static const char* const kChanging[] = {"CreateFileA",           "GetTempFileNameA",       "CopyFileA",
                                          "WriteFile",             "MoveFileExA",            "DeleteFileA",
                                          "DosDateTimeToFileTime", "LocalFileTimeToFileTime", "SetFileTime",
                                          "WritePrivateProfileStringA", "WriteProfileStringA"};
  for (const char* name : kChanging) {
    if (function == name) return true;
  }
  return false;
}

// A call that a walk takes, and whether a write is also cut short and stopped by a full disk.
struct Taken {
  Call Made;
  bool Cut = false;
};

// The calls that a walk takes: those that change something and every `stride`-th of the rest (1:
// every call; kFirstOnly: the first one alone). With a stride of 1 every write is also cut; else
// only the first and the last write to each file (the writes between them are made by the same
// code, each a chunk of one file).
constexpr size_t kFirstOnly = static_cast<size_t>(-1);
std::vector<Taken> Selected(const std::vector<Call>& calls, size_t stride) {
  const bool every = stride == 1;
  std::vector<Taken> taken;
  size_t rest = 0;
  std::map<std::string, size_t> lastWrite;  // the file of a write (its subject less the length)
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].Function == "WriteFile") lastWrite[calls[i].Subject.substr(0, calls[i].Subject.rfind(' '))] = i;
  }
  std::set<std::string> written;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if (!every && !Changes(call.Function) && rest++ % stride != 0) continue;
    bool cut = call.Function == "WriteFile";
    if (cut && !every) {
      const std::string file = call.Subject.substr(0, call.Subject.rfind(' '));
      cut = written.insert(file).second || lastWrite[file] == i;
    }
    taken.push_back(Taken{call, cut});
  }
  return taken;
}

// The ways in which one call is made to fail in the family.
std::vector<std::string> PlansFor(Family family, const Taken& taken) {
  const std::string number = std::to_string(taken.Made.Number);
  switch (family) {
    case Family::Once:
    case Family::Recovery:  // the first failure of a recovery, as "once" makes it
      if (taken.Cut) return {number + ":error", number + ":short", number + ":full"};
      return {number + ":error"};
    case Family::From:
      return {number + "+"};
    case Family::Crash:
      return {number + ":crash"};
  }
  return {};
}

// Seconds since some fixed moment.
double Now() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts up the runs and their violations of one walk, and says them with where the time went.
struct Tally {
  std::string What;
  size_t Operations = 0, Runs = 0, Violations = 0;
  size_t Made = 0;     // every run, judged or not (a crashed one, a counting one)
  std::string Walked;  // what the family walked, when it says more than the runs
  double Started = Now();
  double LayingOut = 0, Running = 0, Judging = 0;  // seconds, over all runs

  void Judged(const std::string& plan, const Call& call, const std::string& violations, const RunResult& run) {
    ++Runs;
    if (violations.empty()) return;
    ++Violations;
    ADD_FAILURE() << What << ", plan " << plan << " (call " << call.Number << ", " << call.Function << " "
                  << call.Subject << "):\n"
                  << violations << "--- what the run printed ---\n"
                  << run.Transcript;
  }

  void Say() const {
    std::cout << What << ": " << Operations << " operations, " << Runs << " runs, " << Violations << " violations\n";
    const double runs = Runs == 0 ? 1 : static_cast<double>(Runs);
    if (!Walked.empty()) std::cout << "  " << Walked << "\n";
    std::printf("  %.0f s in all, %zu runs made; a judged run %.2f s: laying out %.2f, running %.2f, judging %.2f\n",
                Now() - Started, Made, (LayingOut + Running + Judging) / runs, LayingOut / runs, Running / runs,
                Judging / runs);
  }
};

// The removal's scenario: /U, with a log, of the typical host.
Scenario RemovalOf(const Scenario& host) {
  Scenario removal = host;
  removal.Arguments = "/U /LOG=" + kRemovalLog;
  removal.Steps = {ConfirmRemoval()};
  return removal;
}

// The drives as a layout: every folder and file with its bytes, date and read-only mark.
std::vector<Item> LayoutOf(const Snapshot& snapshot) {
  std::vector<Item> layout;
  for (const auto& entry : snapshot) {
    Item item;
    item.Type = entry.second.Folder ? Item::Kind::Folder : Item::Kind::File;
    item.Path = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(entry.second.Name[0])))) +
                ":" + entry.second.Name.substr(1);
    for (char& c : item.Path) {
      if (c == '/') c = '\\';
    }
    item.Bytes = entry.second.Bytes;
    item.Modified = entry.second.Modified;
    item.ReadOnly = entry.second.ReadOnly;
    layout.push_back(item);
  }
  return layout;
}

// Runs one walk and says its tally.
void RunWalk(const WalkCase& walk) {
  // A crash leaves on the disk what the calls before it changed, and nothing else: a crash before
  // a call that changes nothing leaves what a crash before the next changing call leaves. So the
  // crash family takes the first call and every changing one: it sees every state a crash can
  // leave; the recovery family takes the same calls as first failures (see walkRecoveries). The
  // other families take every call on the twin, and a stride of the rest on the shipped file,
  // which runs about four times slower under the emulation.
  size_t stride = walk.Kind == Family::Crash || walk.Kind == Family::Recovery ? kFirstOnly
                  : walk.Shipped                                              ? kStride
                                                                              : 1;
  if (std::getenv("LEXORIN_WALK_EVERY") != nullptr) stride = 1;
  const Scenario host = TypicalHost();
  const Scenario removal = RemovalOf(host);
  const bool installing = walk.Of == What::Installation;
  const Scenario& judged = installing ? host : removal;
  HookedRuns runs(walk.Shipped ? ShippedBackend() : WineBackend(), walk.Shipped ? Build::Windows32 : Build::Windows64,
                  "FaultWalk-" + CaseName(walk));
  const std::string built = ReadAll(InstallerPath("lexorin-setup", walk.Shipped ? Build::Windows32 : Build::Windows64));

  // What each run starts from: the host, or the host as an installation left it.
  Snapshot start = runs.LayOut(host.Layout);
  std::vector<Item> startLayout = host.Layout;
  if (!installing) {
    const RunResult installed = runs.Run("/S", {}, "");
    ASSERT_EQ(installed.ExitStatus, 0) << installed.Problem << installed.Transcript;
    startLayout = LayoutOf(Take(runs.DriveFolders()));
  }

  // The calls of a silent run and of an interactive one without faults; the silent run must do
  // the whole job. The boxes are walked in interactive runs, the rest in silent ones.
  const std::string silent = installing ? "/S" : removal.Arguments + " /S";
  start = runs.LayOut(startLayout);
  const RunResult counted = runs.Run(silent, {}, "count");
  ASSERT_EQ(counted.Problem, "") << counted.Transcript;
  ASSERT_EQ(counted.ExitStatus, 0) << counted.Transcript;
  const std::vector<Call> silentCalls = CallsOf(counted.Transcript);
  ASSERT_GT(silentCalls.size(), 20u) << counted.Transcript;
  runs.LayOut(startLayout);
  const RunResult shown = runs.Run(judged.Arguments, judged.Steps, "count");
  ASSERT_EQ(shown.Problem, "") << shown.Transcript;
  std::vector<Taken> boxCalls;
  for (const Call& call : CallsOf(shown.Transcript)) {
    if (call.Function == "MessageBoxA" || call.Function == "GetOpenFileNameA") boxCalls.push_back(Taken{call});
  }

  Tally tally;
  tally.What = std::string("fault walk (") + NameOf(walk.Kind) + ") on " + (walk.Shipped ? "shipped" : "wine") + ", " +
               (installing ? "installation" : "removal");
  // Judges a run that ended as `ending` says, in which the calls that `failed` names (the posix
  // layer's names, separated by commas) failed; a silent one by what its exit status says. `left`
  // receives whether the run left files of ours for the next one.
  auto judge = [&](const Snapshot& before, const RunResult& run, const std::string& failed, bool quiet,
                   Ending ending = Ending::Once, bool* left = nullptr) {
    const double started = Now();
    const Snapshot after = Take(runs.DriveFolders());
    const std::string violations = installing
                                       ? Judge(host, before, after, quiet ? AsShown(run, host) : run, failed, ending)
                                       : JudgeRemoval(host, before, after, run, ending);
    if (left != nullptr) *left = HoldsOurFiles(after);
    tally.Judging += Now() - started;
    return violations;
  };
  // Lays out `layout` (the start, unless another is given) and makes one run; `before` receives
  // what was laid out. Without `before` the run goes on from what the one before left.
  auto run = [&](const std::string& arguments, const std::vector<Step>& steps, const std::string& plan,
                 Snapshot* before, const std::vector<Item>* layout = nullptr) {
    double started = Now();
    if (before != nullptr) *before = runs.LayOut(layout != nullptr ? *layout : startLayout);
    tally.LayingOut += Now() - started;
    started = Now();
    ++tally.Made;
    RunResult made = runs.Run(arguments, steps, plan);
    tally.Running += Now() - started;
    return made;
  };
  // After a run that a crash or a fault that went on ended: a normal silent run, which must do the
  // whole job and leave nothing of the one before; `made` becomes it, with both transcripts.
  auto judgeRunAfter = [&](const Snapshot& before, RunResult* made) {
    const std::string earlier = made->Transcript;
    *made = run(silent, {}, "", nullptr);
    made->Transcript = earlier + "--- the run after it ---\n" + made->Transcript;
    return judge(before, *made, "", true);
  };
  // Whether the hook failed call `call` in the run that `made` made; "" when it did.
  auto notFailed = [](const RunResult& made, const Call& call) -> std::string {
    const std::string failedHere = "hook: fail " + std::to_string(call.Number) + " " + call.Function + " ";
    if (made.Transcript.find(failedHere) != std::string::npos) return "";
    return "the hook did not fail call " + std::to_string(call.Number) + "\n";
  };
  auto walkCalls = [&](const std::vector<Taken>& calls, const std::string& arguments, const std::vector<Step>& steps) {
    for (const Taken& taken : calls) {
      const Call& call = taken.Made;
      ++tally.Operations;
      for (const std::string& plan : PlansFor(walk.Kind, taken)) {
        Snapshot before;
        RunResult made = run(arguments, steps, plan, &before);
        // A run whose call was not failed proves nothing (another path, a hook that did not load).
        if (walk.Kind == Family::Crash) {
          // The crashed run is not judged, but it must have ended where the plan said; a normal run
          // follows.
          std::string violations = notFailed(made, call);
          if (made.ExitStatus != kHookCrashStatus) {
            violations += "the run did not end at the call: exit status " + std::to_string(made.ExitStatus) + "\n" +
                          made.Problem;
          }
          violations += judgeRunAfter(before, &made);
          tally.Judged(plan, call, violations, made);
          continue;
        }
        if (walk.Kind == Family::From) {
          // Every call from this one on fails: when the run leaves files of ours, a normal run
          // follows.
          bool left = false;
          std::string violations = notFailed(made, call) + judge(before, made, NativeName(call.Function),
                                                                 arguments == silent, Ending::Persisting, &left);
          if (left) violations += judgeRunAfter(before, &made);
          tally.Judged(plan, call, violations, made);
          continue;
        }
        const std::string violations =
            notFailed(made, call) + judge(before, made, NativeName(call.Function), arguments == silent);
        tally.Judged(plan, call, violations, made);
      }
    }
  };
  // The recovery family, in silent runs. A call failing may make the installer undo what it had
  // done (the run ends with exit code 6): each call of that undoing, the calls after the failed
  // one, fails too. A crash leaves a state that the next run repairs before it does its job: each
  // call that the run from that state makes and a run from the start does not, fails. Each such
  // run that leaves files of ours is followed by a normal run, which must finish the job. The
  // first failures are the calls that change something (every call, with LEXORIN_WALK_EVERY), the
  // states those that differ in what a repair has to do. Of the calls of an undoing or a repair,
  // the twin takes those that change something and every kStride-th of the rest; the shipped file,
  // four times slower, those that change something, and makes each first failure the usual error
  // only. LEXORIN_WALK_EVERY takes every call and every way on both.
  auto walkRecoveries = [&]() {
    const size_t second = stride == 1 ? 1 : walk.Shipped ? kFirstOnly : kStride;
    size_t undoings = 0;
    for (const Taken& taken : Selected(silentCalls, stride)) {
      const std::vector<std::string> plans = PlansFor(Family::Recovery, taken);
      for (const std::string& first : stride == 1 || !walk.Shipped ? plans : std::vector<std::string>{plans[0]}) {
        Snapshot before;
        const RunResult failed = run(silent, {}, first, &before);
        if (failed.ExitStatus != kFailedStatus) continue;
        ++undoings;
        std::vector<Call> undoing;
        for (const Call& call : CallsOf(failed.Transcript)) {
          if (call.Number > taken.Made.Number) undoing.push_back(call);
        }
        for (const Taken& then : Selected(undoing, second)) {
          ++tally.Operations;
          const std::string plan = first + "," + std::to_string(then.Made.Number);
          RunResult made = run(silent, {}, plan, &before);
          bool left = false;
          std::string violations = notFailed(made, taken.Made) + notFailed(made, then.Made) +
                                   judge(before, made, NativeName(taken.Made.Function) + "," +
                                                           NativeName(then.Made.Function),
                                         true, Ending::Recovery, &left);
          if (left) violations += judgeRunAfter(before, &made);
          tally.Judged(plan, then.Made, violations, made);
        }
      }
    }
    // The calls that a run from the start makes, as "function subject", each as often as it is made.
    std::multiset<std::string> plain;
    for (const Call& call : silentCalls) plain.insert(call.Function + " " + call.Subject);
    std::set<std::string> shapes;
    for (const Taken& taken : Selected(silentCalls, kFirstOnly)) {
      Snapshot before;
      run(silent, {}, std::to_string(taken.Made.Number) + ":crash", &before);
      const Snapshot crashed = Take(runs.DriveFolders());
      if (!HoldsOurFiles(crashed) || !shapes.insert(Shape(before, crashed)).second) continue;
      const std::vector<Item> state = LayoutOf(crashed);
      Snapshot from;
      const RunResult counted = run(silent, {}, "count", &from, &state);
      if (!counted.Problem.empty()) {
        ADD_FAILURE() << "the run after a crash at call " << taken.Made.Number << " did not end by itself: "
                      << counted.Problem << counted.Transcript;
        continue;
      }
      std::multiset<std::string> left = plain;
      std::vector<Call> repair;
      for (const Call& call : CallsOf(counted.Transcript)) {
        const auto same = left.find(call.Function + " " + call.Subject);
        if (same != left.end()) {
          left.erase(same);
        } else {
          repair.push_back(call);
        }
      }
      for (const Taken& then : Selected(repair, second)) {
        ++tally.Operations;
        const std::string plan = std::to_string(then.Made.Number);
        RunResult made = run(silent, {}, plan, &from, &state);
        bool ours = false;
        std::string violations = notFailed(made, then.Made) +
                                 judge(start, made, NativeName(then.Made.Function), true, Ending::Repair, &ours);
        if (ours) violations += judgeRunAfter(start, &made);
        tally.Judged(plan + " after a crash at call " + std::to_string(taken.Made.Number), then.Made, violations, made);
      }
    }
    tally.Walked = std::to_string(undoings) + " runs that undid their work after a failure, " +
                   std::to_string(shapes.size()) + " states that a crash leaves";
  };
  if (walk.Kind == Family::Recovery) {
    walkRecoveries();
  } else {
    walkCalls(Selected(silentCalls, stride), silent, {});
    walkCalls(boxCalls, judged.Arguments, judged.Steps);
  }
  tally.Say();

  // The walk ran the file as it was built, byte for byte.
  EXPECT_TRUE(ReadAll(runs.Installer()) == built) << "the installer that ran is not the build's";
  EXPECT_TRUE(ReadAll(InstallerPath("lexorin-setup", walk.Shipped ? Build::Windows32 : Build::Windows64)) == built)
      << "the build's installer changed during the walk";
}

class HookedWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(HookedWalk, Walk) { RunWalk(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Families, HookedWalk,
    ::testing::Values(WalkCase{Family::Once, false, What::Installation}, WalkCase{Family::Once, false, What::Removal},
                      WalkCase{Family::Once, true, What::Installation}, WalkCase{Family::Once, true, What::Removal},
                      WalkCase{Family::From, false, What::Installation}, WalkCase{Family::From, false, What::Removal},
                      WalkCase{Family::From, true, What::Installation}, WalkCase{Family::From, true, What::Removal},
                      WalkCase{Family::Crash, false, What::Installation}, WalkCase{Family::Crash, false, What::Removal},
                      WalkCase{Family::Crash, true, What::Installation}, WalkCase{Family::Crash, true, What::Removal},
                      WalkCase{Family::Recovery, false, What::Installation},
                      WalkCase{Family::Recovery, false, What::Removal},
                      WalkCase{Family::Recovery, true, What::Installation},
                      WalkCase{Family::Recovery, true, What::Removal}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return CaseName(info.param); });

// The typical installation's calls through the hook against the posix layer's operations.
TEST(HookedLists, BothLayersNameTheSameOperations) {
  const Scenario host = TypicalHost();

  Scenario counted = host;
  counted.Name = "FaultWalkLists";
  counted.Environment = {"LEXORIN_FAULT=count"};
  Backend* native = NativeBackend();
  const Drives drives = native->Prepare(counted);
  LayOut(counted, drives);
  const RunResult nativeRun = native->Run(counted);
  native->CleanUp(false);
  const std::vector<std::string> operations = NativeOperations(nativeRun.Transcript);
  ASSERT_GT(operations.size(), 50u) << nativeRun.Transcript;

  std::vector<Call> twinCalls;
  for (const bool shipped : {false, true}) {
    HookedRuns runs(shipped ? ShippedBackend() : WineBackend(), shipped ? Build::Windows32 : Build::Windows64,
                    std::string("FaultWalkLists-") + (shipped ? "shipped" : "wine"));
    runs.LayOut(host.Layout);
    const RunResult run = runs.Run(host.Arguments, host.Steps, "count");
    ASSERT_EQ(run.Problem, "") << run.Transcript;
    const std::vector<Call> calls = CallsOf(run.Transcript);
    if (!shipped) {
      std::set<std::string> used;
      const std::string difference = CompareLists(calls, operations, &used);
      EXPECT_TRUE(difference.empty()) << difference << "--- the hooked run ---\n" << run.Transcript;
      for (const KnownDifference& row : kKnownDifferences) {
        EXPECT_EQ(used.count(row.Hooked), 1u) << "no call is explained by the row of " << row.Hooked
                                              << " any more: the row goes";
      }
      twinCalls = calls;
      continue;
    }
    // Both widths are built from one source: they make the same calls on the same things (the
    // installer's work files have fixed names).
    ASSERT_EQ(calls.size(), twinCalls.size()) << run.Transcript;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].Function + " " + calls[i].Subject, twinCalls[i].Function + " " + twinCalls[i].Subject)
          << "call " << i + 1;
    }
  }
}

// The open-file dialog, which the installer looks up in comdlg32 itself, is reached through the
// hook as well: it is counted and named, and when it fails the installer takes it for a cancelled
// dialog and asks again, at both widths (the hook's function must have the calling convention of
// the real one, which differs at 32 bits).
TEST(HookedLists, TheOpenFileDialogFailsAsACancelledOne) {
  Scenario located;
  located.Layout = std::vector<Item>{Folder("C:\\TARN"), WinIni("[Applications]\r\nOther=1\r\n")} + Host("D:\\Q");
  located.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
  Scenario cancelled = located;
  cancelled.Steps = {Welcome(), LocatePrompt(), LocatePrompt(Answer::Cancel)};
  for (const bool shipped : {false, true}) {
    HookedRuns runs(shipped ? ShippedBackend() : WineBackend(), shipped ? Build::Windows32 : Build::Windows64,
                    std::string("FaultWalkDialog-") + (shipped ? "shipped" : "wine"));
    runs.LayOut(located.Layout);
    const RunResult counted = runs.Run("", located.Steps, "count");
    ASSERT_EQ(CompareSteps(located.Steps, counted.Steps), "") << counted.Transcript;
    unsigned long dialog = 0;
    for (const Call& call : CallsOf(counted.Transcript)) {
      if (call.Function == "GetOpenFileNameA" && call.Subject == "Locate Quorlin Folder") dialog = call.Number;
    }
    ASSERT_NE(dialog, 0u) << "the hook did not name the dialog\n" << counted.Transcript;

    const Snapshot before = runs.LayOut(located.Layout);
    const RunResult failed = runs.Run("", cancelled.Steps, std::to_string(dialog));
    EXPECT_EQ(failed.Problem, "") << failed.Transcript;
    EXPECT_EQ(CompareSteps(cancelled.Steps, failed.Steps), "") << failed.Transcript;
    EXPECT_EQ(Compare(cancelled, before, Take(runs.DriveFolders())), "") << failed.Transcript;
    EXPECT_NE(failed.Transcript.find("hook: fail " + std::to_string(dialog) + " GetOpenFileNameA"), std::string::npos)
        << failed.Transcript;
  }
}

}  // namespace
}  // namespace e2e
