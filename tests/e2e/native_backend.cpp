// The native backend: the Linux build of the installer, its drives under one root folder, its
// boxes and dialogs read from its standard output and answered on its standard input as they
// appear. A scenario that holds a window open gets an X server of its own, so that no other test
// run's windows can be seen.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include "harness.h"
#include "process.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr int kRunSeconds = 60;
constexpr int kWindowSeconds = 10;
const std::string kXvfbScript = LEXORIN_XVFB_SCRIPT;
const std::string kXWindow = LEXORIN_X_WINDOW;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// An open file that holds a lock until it goes out of scope.
struct FileLock {
  int Fd = -1;
  ~FileLock() {
    if (Fd >= 0) ::close(Fd);
  }
};

class Native : public Backend {
 public:
  std::string Name() const override { return "native"; }

  Drives Prepare(const Scenario& scenario) override {
    root_ = NativeBuildDir() + "/e2e-work/native-" + scenario.Name;
    Remove();
    fs::create_directories(root_ + "/c/windows");
    fs::create_directories(root_ + "/d");
    if (scenario.SmallDriveD > 0) {
      MountSmallDrive(root_ + "/d", scenario.SmallDriveD);
      mounted_ = true;
    }
    display_.clear();
    if (!scenario.HeldWindow.empty()) StartDisplay();
    return Drives{root_ + "/c", root_ + "/d"};
  }

  void Adopt(const Drives&) override {}

  RunResult Run(const Scenario& scenario) override {
    const std::string installer = InstallerPath(scenario.Installer, Build::Native);
    std::vector<std::string> environment = {"LEXORIN_ROOT=" + root_, "TZ=" + scenario.TimeZone, "LEXORIN_TRACE=1"};
    if (!display_.empty()) environment.push_back("DISPLAY=" + display_);
    environment.insert(environment.end(), scenario.Environment.begin(), scenario.Environment.end());

    Companion window;
    if (!scenario.HeldWindow.empty()) {
      std::vector<std::string> held = {kXWindow, scenario.HeldWindow};
      if (scenario.CloseWindowAfterMs != 0) {
        held.push_back(std::to_string(scenario.CloseWindowAfterMs));
        held.push_back(LinuxPath(Drives{root_ + "/c", root_ + "/d"}, scenario.LogFile));
      }
      window = StartCompanion(held, {"DISPLAY=" + display_}, "open", kWindowSeconds);
      if (window.Pid < 0) {
        throw std::runtime_error("cannot hold the window \"" + scenario.HeldWindow + "\" open: " + window.Said);
      }
    }

    // Another program holding a file open without sharing: an exclusive lock, which the posix
    // layer takes for that (posix.h).
    FileLock lock;
    if (!scenario.LockedFile.empty()) {
      const std::string path = LinuxPath(Drives{root_ + "/c", root_ + "/d"}, scenario.LockedFile);
      lock.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (lock.Fd < 0 || ::flock(lock.Fd, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("cannot hold " + path + " open without sharing: " + std::strerror(errno));
      }
    }

    RunResult result;
    const Finished finished = Play(installer, scenario.Arguments, scenario.Steps, scenario.NoDisplay, environment,
                                   &result, [&](size_t step) {
                                     if (step == scenario.CloseWindowAtStep) StopCompanion(&window, kWindowSeconds);
                                     if (step != scenario.Second.AtStep) return;
                                     // The second copy runs to its end while the first one waits.
                                     RunResult second;
                                     const Finished ended =
                                         Play(installer, scenario.Second.Arguments, scenario.Second.Steps, false,
                                              environment, &second, [](size_t) {});
                                     result.Problem += second.Problem + ended.Problem;
                                     result.SecondExit = ended.ExitStatus;
                                     result.SecondSteps = ParseShown(ended.Output);
                                     result.Transcript += "--- the second copy ---\n" + ended.Output + ended.Errors;
                                   });
    StopCompanion(&window, kWindowSeconds);

    result.ExitStatus = finished.ExitStatus;
    result.Problem += finished.Problem;
    result.Transcript = finished.Output + finished.Errors + result.Transcript;
    result.Steps = ParseShown(finished.Output);
    std::istringstream trace(finished.Errors);
    std::string line;
    int loaded = 0;
    while (std::getline(trace, line)) {
      if (StartsWith(line, "trace: WriteFile ")) result.Writes.push_back(std::stoul(line.substr(17)));
      if (StartsWith(line, "trace: LoadResource ")) result.MostResourcesLoaded = std::max(result.MostResourcesLoaded, ++loaded);
      if (StartsWith(line, "trace: FreeResource ")) --loaded;
    }
    return result;
  }

  void CleanUp(bool keep) override {
    if (mounted_) ::umount2((root_ + "/d").c_str(), MNT_DETACH);
    mounted_ = false;
    if (!display_.empty()) RunProgram({kXvfbScript, "stop", root_ + "/xvfb.state"}, {}, "", kWindowSeconds);
    display_.clear();
    if (!keep) Remove();
  }

 private:
  // Runs the installer with `arguments` and answers what it shows as `steps` say. `onStep` is
  // called with the number of each step (from 1) when it is shown, before it is answered.
  static Finished Play(const std::string& installer, const std::string& arguments, const std::vector<Step>& steps,
                       bool noDisplay, const std::vector<std::string>& environment, RunResult* result,
                       const std::function<void(size_t)>& onStep) {
    size_t shown = 0;
    auto answer = [&](const std::string& line) -> std::string {
      const bool box = StartsWith(line, "buttons: ");
      const bool dialog = StartsWith(line, "file:    ");
      if (StartsWith(line, "         (") && line.find("file not found)") != std::string::npos) {
        result->Problem += "the open-file dialog refused the path typed: " + line.substr(10) + "\n";
        return "cancel\n";
      }
      if (!box && !dialog) return "";
      ++shown;
      onStep(shown);
      const Step* step = shown <= steps.size() ? &steps[shown - 1] : nullptr;
      if (dialog) {
        return step != nullptr && step->IsDialog && !step->Dialog.Typed.empty() ? step->Dialog.Typed + "\n"
                                                                                 : "cancel\n";
      }
      // A box that is not expected here is dismissed as the UI driver does: Cancel, or OK when it
      // has none.
      const bool hasCancel = line == "buttons: OK Cancel";
      const bool cancel = step == nullptr || step->IsDialog || step->Box.Reply == Answer::Cancel;
      return cancel && hasCancel ? "cancel\n" : "ok\n";
    };
    // Without any way to show a box, the installer's standard output is closed.
    std::vector<std::string> argv = noDisplay ? std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-",
                                                                         installer}
                                              : std::vector<std::string>{installer};
    for (const std::string& argument : SplitArguments(arguments)) argv.push_back(argument);
    return Converse(argv, environment, answer, kRunSeconds);
  }

  void StartDisplay() {
    const std::string state = root_ + "/xvfb.state";
    const Finished started = RunProgram({kXvfbScript, "start", state}, {}, "", kWindowSeconds);
    display_ = DisplayIn(state);
    if (display_.empty()) throw std::runtime_error("cannot start an X server: " + started.Output + started.Errors);
  }

  void Remove() { RemoveWorkFolder(root_); }

  std::string root_;
  std::string display_;
  bool mounted_ = false;
};

}  // namespace

Backend* NativeBackend() {
  static Native backend;
  return &backend;
}

}  // namespace e2e
