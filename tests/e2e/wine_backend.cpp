// The two Wine backends: a Windows build of the installer, run under Wine on the X server of the
// test run, in a fresh prefix copied from the template. "Wine" runs the 64-bit twin; "Shipped"
// runs the 32-bit program that users get, under Debian's 32-bit Wine with its i386 user space
// emulated by qemu (scripts/install-tools.sh sets that up). Drive C is the prefix's drive_c, drive
// D a folder of the work folder (or a small file system mounted there). The UI driver
// (tests/wine/uidriver.cpp, 64-bit for both) starts the installer, answers its boxes and writes
// them down.
//
// The work folder of a scenario, under the native build folder:
//
//   e2e-work/wine-<scenario>/prefix             the Wine prefix; prefix/drive_c is drive C
//   e2e-work/wine-<scenario>/d                  drive D
//   e2e-work/shipped-<scenario>/...             the same for the shipped program
//   .../drive_c/users/Public/Downloads/         the installer and any planted DLLs
//   .../drive_c/users/Public/uidriver-*.txt     the driver's script and log
//
// C:\users is not part of a snapshot, so what the test itself puts there is not taken for
// something that the installer left.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include "harness.h"
#include "process.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Where the test puts its files in the prefix, as Windows and as Linux paths below drive_c.
const std::string kDownloads = "C:\\users\\Public\\Downloads\\";
const std::string kScript = "C:\\users\\Public\\uidriver-script.txt";
const std::string kLog = "C:\\users\\Public\\uidriver-log.txt";

// The driver gives up after kDriverSeconds and writes down what it saw; the whole run, Wine's
// start-up and shutdown included, is killed after kRunSeconds.
constexpr int kDriverSeconds = 30;
constexpr int kRunSeconds = 60;
constexpr int kScriptSeconds = 60;  // copying or stopping a prefix
constexpr int kLeftoverSeconds = 5;  // the longest wait for a stopped prefix's processes to go
constexpr int kStartAttempts = 2;    // runs made when Wine fails before the installer has started
constexpr int kSlots = 3;            // prefixes kept running for scenarios (CTest runs two at a time)

std::string Require(const std::string& path, const std::string& what) {
  if (!fs::exists(path)) throw std::runtime_error(what + " is missing: " + path + " (made by the Windows builds)");
  return path;
}

// The processes that still run in a prefix: those whose environment names it.
std::vector<pid_t> ProcessesOf(const std::string& prefix) {
  const std::string nul(1, '\0');
  const std::string marker = nul + "WINEPREFIX=" + prefix + nul;
  std::vector<pid_t> found;
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if ((nul + ReadAll(item.path().string() + "/environ")).find(marker) != std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// The processes of a scenario that still run in a slot's prefix: all of the prefix's but its server
// and Wine's own programs (those under C:\windows: services, devices, the desktop).
std::vector<pid_t> ScenarioProcessesOf(const std::string& prefix) {
  std::vector<pid_t> found;
  for (pid_t pid : ProcessesOf(prefix)) {
    std::string command = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    command = command.substr(0, command.find('\0'));
    for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (command.find("wineserver") != std::string::npos || command.rfind("c:\\windows\\", 0) == 0) continue;
    found.push_back(pid);
  }
  return found;
}

// Whether 32-bit Windows programs can run here; the reason when they cannot. Asked once.
const std::string& EmulationProblem() {
  static const std::string problem = [] {
    const Finished check = RunProgram({kPrefixScript, "check32"}, {"LEXORIN_TRAP_PRELOAD=" + kTrapPreload}, "",
                                      kScriptSeconds);
    if (check.Problem.empty() && check.ExitStatus == 0) return std::string();
    return check.Problem + check.Output + check.Errors;
  }();
  return problem;
}

class Wine : public Backend {
 public:
  // `build` is the Windows build whose programs run; `folder` names the scenarios' work folders.
  Wine(const char* name, Build build, const char* folder) : name_(name), build_(build), folder_(folder) {}

  std::string Name() const override { return name_; }

  Drives Prepare(const Scenario& scenario) override {
    if (build_ == Build::Windows32 && !EmulationProblem().empty()) {
      throw std::runtime_error("the shipped 32-bit program cannot run: " + EmulationProblem());
    }
    work_ = NativeBuildDir() + "/e2e-work/" + folder_ + "-" + scenario.Name;
    display_ = WineDisplay();
    Remove();
    fs::create_directories(work_ + "/d");
    // A run without a display gets a prefix of its own, whose Wine has never had one, and so does
    // a test that changes the prefix's settings; every other run takes a slot (a prefix that stays
    // running between scenarios, its drive C emptied of what the last one laid out): starting Wine
    // and its services in a fresh prefix costs 1 to 2 s, 3 s for a first 32-bit program under the
    // emulation.
    if (scenario.NoDisplay || scenario.OwnPrefix) {
      prefix_ = work_;
      RunPrefixScript({"copy", kWineTemplate, work_}, kScriptSeconds);
    } else {
      prefix_ = TakeSlot();
      RunPrefixScript({"slot", kWineTemplate, prefix_}, kScriptSeconds);
      EmptyDriveC(prefix_ + "/prefix/drive_c");
    }
    if (scenario.SmallDriveD > 0) {
      MountSmallDrive(work_ + "/d", scenario.SmallDriveD);
      mounted_ = true;
    }
    const fs::path driveD = prefix_ + "/prefix/dosdevices/d:";
    std::error_code error;
    fs::remove(driveD, error);
    fs::create_symlink(work_ + "/d", driveD);
    drives_ = Drives{prefix_ + "/prefix/drive_c", work_ + "/d"};
    return drives_;
  }

  // Wine runs as "nobody" when the tests run as root (wine-prefix.sh): what was laid out becomes
  // that user's, as the prefix already is.
  void Adopt(const Drives& drives) override {
    if (::geteuid() != 0) return;  // nothing to hand over; saves the walk through drive C
    for (const fs::directory_entry& item : fs::directory_iterator(drives.C)) {
      if (IsSystemFolder(item.path().filename().string())) continue;
      HandToWine(item.path(), true);
    }
    HandToWine(drives.C + "/windows/win.ini", false);
    HandToWine(drives.D, true);
  }

  RunResult Run(const Scenario& scenario) override {
    const std::string installer = Require(InstallerPath(scenario.Installer, build_), "the installer");
    const std::string driver = Require(BuildDir(Build::Windows64) + "/tests/wine/uidriver.exe", "the UI driver");
    const std::string name = fs::path(installer).filename().string();

    const std::string downloads = LinuxPath(drives_, kDownloads) + "/";
    fs::create_directories(downloads);
    fs::copy_file(installer, downloads + name, fs::copy_options::overwrite_existing);
    std::string overrides;
    for (const std::string& dll : scenario.PlantedDlls) {
      fs::copy_file(Require(BuildDir(build_) + "/tests/wine/planted/" + dll, "the marker DLL " + dll),
                    downloads + dll, fs::copy_options::overwrite_existing);
      overrides += (overrides.empty() ? "" : ",") + fs::path(dll).stem().string();
    }
    // "n,b": Wine takes a DLL of that name from beside the program when there is one, as Windows
    // does for a DLL that is not one of its known system DLLs.
    if (!overrides.empty()) overrides += "=n,b";
    WriteScript(scenario);
    HandToWine(LinuxPath(drives_, "C:\\users\\Public"), true);

    // Seldom (about one run in a few hundred, seen with two scenarios at a time) Wine ends at once
    // with status 1 and says nothing, before the driver has started, or the driver cannot start
    // the installer (CreateProcess fails with ERROR_INTERNAL_ERROR, 1359): either way the
    // installer has not run, so the run is made once more in a restarted prefix. A second failure
    // is judged as it is.
    std::string earlier;
    Finished finished;
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
      const std::string log = LinuxPath(drives_, kLog);
      fs::remove(log);
      finished = RunProgram(
          {kPrefixScript, slot_ >= 0 ? "exec" : "run", prefix_, driver, kScript, kLog, kDownloads + name,
           std::to_string(kDriverSeconds)},
          {"TZ=" + scenario.TimeZone, "DISPLAY=" + (scenario.NoDisplay ? std::string() : display_),
           "WINEDLLOVERRIDES=" + overrides, "LEXORIN_TRAP_PRELOAD=" + kTrapPreload},
          "", kRunSeconds);
      const bool driverStarted = fs::exists(log) || !finished.Problem.empty() || finished.ExitStatus == 0;
      const std::string driverLog = fs::exists(log) ? ReadAll(log) : std::string();
      if (attempt == kStartAttempts || (driverStarted && !InstallerNeverStarted(driverLog))) break;
      earlier += driverStarted ? "note: the UI driver could not start the installer; the run was made again\n" + driverLog
                               : "note: Wine ended with status " + std::to_string(finished.ExitStatus) +
                                     " before the UI driver started; the run was made again\n";
      earlier += finished.Output + finished.Errors;
      StopPrefix(prefix_);
    }
    RunResult result = ReadLog(ReadAll(LinuxPath(drives_, kLog)));
    result.Transcript += earlier + finished.Output + finished.Errors;
    if (!finished.Problem.empty()) {
      result.Problem += "the UI driver under Wine: " + finished.Problem + "\n";
    } else if (finished.ExitStatus != 0) {
      result.Problem += "the UI driver ended with status " + std::to_string(finished.ExitStatus) + "\n";
    }
    return result;
  }

  void CleanUp(bool keep) override {
    // A run that was cut short leaves Wine's processes of the prefix behind; none may outlive the
    // test. A slot keeps only Wine's own (its server and services) for the next scenario, and is
    // given up after a scenario that failed, so that nothing it left can touch the next one.
    if (slot_ >= 0) {
      EndLeftovers(true);
      if (keep || ::testing::Test::HasFailure()) {
        StopPrefix(prefix_);
        // What the scenario left on drive C, the driver's log among it, stays for a look.
        std::error_code error;
        fs::copy(prefix_ + "/prefix/drive_c", work_ + "/drive_c",
                 fs::copy_options::recursive | fs::copy_options::skip_symlinks, error);
      }
      ::close(slotLock_);
      slot_ = slotLock_ = -1;
    } else {
      StopPrefix(work_);
      EndLeftovers(false);
    }
    if (mounted_) ::umount2((work_ + "/d").c_str(), MNT_DETACH);
    mounted_ = false;
    if (!keep) Remove();
  }

 private:
  // The driver's script: the answer to each box and dialog, in order, and the window to hold.
  void WriteScript(const Scenario& scenario) {
    std::ofstream script(LinuxPath(drives_, kScript), std::ios::binary | std::ios::trunc);
    auto steps = [&script](const std::vector<Step>& steps, const char* prefix) {
      for (const Step& step : steps) {
        if (step.IsDialog) {
          script << prefix << "open " << (step.Dialog.Typed.empty() ? "cancel" : step.Dialog.Typed) << "\n";
        } else {
          script << prefix << (step.Box.Reply == Answer::Cancel ? "box cancel\n" : "box ok\n");
        }
      }
    };
    steps(scenario.Steps, "");
    if (!scenario.Arguments.empty()) script << "args " << scenario.Arguments << "\n";
    if (scenario.Second.AtStep != 0) {
      script << "copy " << scenario.Second.AtStep << " " << scenario.Second.Arguments << "\n";
      steps(scenario.Second.Steps, "copy ");
    }
    if (!scenario.LockedFile.empty()) script << "lock " << scenario.LockedFile << "\n";
    if (!scenario.HeldWindow.empty() && scenario.CloseWindowAfterMs != 0) {
      script << "holdwait " << scenario.CloseWindowAfterMs << " " << scenario.LogFile << " " << scenario.HeldWindow
             << "\n";
    } else if (!scenario.HeldWindow.empty()) {
      // A window that stays open is closed after the last step, when the driver ends.
      const size_t close = scenario.CloseWindowAtStep != 0 ? scenario.CloseWindowAtStep : scenario.Steps.size() + 1;
      script << "hold " << close << " " << scenario.HeldWindow << "\n";
    }
  }

  // Whether the driver's log says that it could not start the installer, which then never ran (a
  // second copy that could not start says so on a line of its own, "copy: ...", after the first
  // copy ran).
  static bool InstallerNeverStarted(const std::string& log) {
    return log.rfind("problem: cannot start ", 0) == 0 || log.find("\nproblem: cannot start ") != std::string::npos;
  }

  // What the driver's log says: the boxes, the installer's exit status, and the driver's problems.
  static RunResult ReadLog(const std::string& log) {
    RunResult result;
    result.Transcript = log;
    // The second copy's lines start with "copy: ".
    const std::string copyPrefix = "copy: ";
    std::string first, copy;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
      const bool ofCopy = line.rfind(copyPrefix, 0) == 0;
      if (ofCopy) line = line.substr(copyPrefix.size());
      (ofCopy ? copy : first) += line + "\n";
      if (line.rfind("exit: ", 0) == 0) {
        const unsigned long status = std::stoul(line.substr(6));
        (ofCopy ? result.SecondExit : result.ExitStatus) = static_cast<int>(status);
        if (status >= kFirstExceptionCode) {
          std::ostringstream code;
          code << "the installer" << (ofCopy ? "'s second copy" : "") << " crashed with exception 0x" << std::hex
               << std::uppercase << status << "\n";
          result.Problem += code.str();
        }
      } else if (line.rfind("problem: ", 0) == 0) {
        result.Problem += line.substr(9) + "\n";
      }
    }
    result.Steps = ParseShown(first);
    result.SecondSteps = ParseShown(copy);
    if (log.empty()) result.Problem += "the UI driver left no log\n";
    return result;
  }

  // Ends whatever still runs in the prefix of work folder `folder`, as well as it can: what stays
  // is found by EndLeftovers when the test ends.
  void StopPrefix(const std::string& folder) { RunProgram({kPrefixScript, "stop", folder}, {}, "", kScriptSeconds); }

  // Ends, by pid, what still runs in the prefix (of a slot: but Wine's own server and services)
  // once the run is over, and fails the test when there was any.
  void EndLeftovers(bool slot) {
    const std::string prefix = prefix_ + "/prefix";
    auto left = [&] { return slot ? ScenarioProcessesOf(prefix) : ProcessesOf(prefix); };
    for (int tries = 0; tries < kLeftoverSeconds * 20 && !left().empty(); ++tries) ::usleep(50000);
    const std::vector<pid_t> found = left();
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    if (!found.empty()) {
      ADD_FAILURE() << found.size() << " process(es) of the prefix " << prefix << " outlived the run; they were ended";
    }
  }

  // Takes the first free slot (waiting for the first when none is), and holds it until CleanUp.
  std::string TakeSlot() {
    const std::string slots = NativeBuildDir() + "/wine/slots";
    fs::create_directories(slots);
    for (int pass = 0; pass < 2 && slot_ < 0; ++pass) {
      for (int i = 0; i < kSlots && slot_ < 0; ++i) {
        const int fd = ::open((slots + "/" + std::to_string(i) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, pass == 0 ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) {
          slot_ = i;
          slotLock_ = fd;
        } else if (fd >= 0) {
          ::close(fd);
        }
        if (pass == 1) break;  // waits for slot 0
      }
    }
    return slots + "/" + std::to_string(slot_);
  }

  // Empties drive C of a slot of everything that scenarios lay out or make (the system's folders
  // stay, but for the files the tests put under C:\users\Public), and gives WIN.INI back its
  // template's text.
  static void EmptyDriveC(const std::string& driveC) {
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(driveC, error)) {
      if (IsSystemFolder(item.path().filename().string())) continue;
      RemoveWorkFolder(item.path().string());
    }
    for (const fs::directory_entry& item : fs::directory_iterator(driveC + "/users/Public", error)) {
      if (item.path().filename() == "Desktop" || item.path().filename() == "Documents") continue;
      fs::remove_all(item.path(), error);
    }
    // What the last run left in a user's temporary folder (a log, the count of its lost lines).
    for (const fs::directory_entry& user : fs::directory_iterator(driveC + "/users", error)) {
      for (const fs::directory_entry& item : fs::directory_iterator(user.path() / "Temp", error)) {
        fs::remove_all(item.path(), error);
      }
    }
    fs::copy_file(kWineTemplate + "/prefix/drive_c/windows/win.ini", driveC + "/windows/win.ini",
                  fs::copy_options::overwrite_existing, error);
  }

  void Remove() { RemoveWorkFolder(work_); }

  const std::string name_;
  const Build build_;
  const std::string folder_;
  std::string work_;
  std::string prefix_;   // the folder that holds the prefix: work_, or a slot's folder
  int slot_ = -1;        // the slot taken, or -1
  int slotLock_ = -1;    // the lock that holds it
  std::string display_;
  Drives drives_;
  bool mounted_ = false;
};

}  // namespace

Backend* WineBackend() {
  static Wine backend("Wine", Build::Windows64, "wine");
  return &backend;
}

Backend* ShippedBackend() {
  static Wine backend("Shipped", Build::Windows32, "shipped");
  return &backend;
}

}  // namespace e2e
