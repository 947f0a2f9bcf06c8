// The shared part of the fuzz targets (harness.h).

#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

// The installer ends the process on every failure (EndRun calls SysExitProcess); a fuzz target
// must go on with the next input. The targets are linked with --wrap for SysExitProcess, so that
// the installer's calls land here and leave the code under test by an exception that Run
// catches: the installer's own code and the platform layer stay exactly as they are shipped, and
// nothing but the end of the process changes. The installer keeps nothing on the stack that must
// be given back (its texts live in the record that Run clears).
struct RunEnded {
  uint32_t Status;
};

std::filesystem::path MadeRoot;

void RemoveRoot() {
  std::error_code ignored;
  if (!MadeRoot.empty()) std::filesystem::remove_all(MadeRoot, ignored);
}

}  // namespace

// The wrapped SysExitProcess(uint32_t), by its linker name (see RunEnded).
extern "C" [[noreturn]] void __wrap__Z14SysExitProcessj(uint32_t status) { throw RunEnded{status}; }

// The wrapped SysGetLocalTime(SysTime*): every run reads one fixed time, so that an input runs
// the same whenever it runs, and two runs of it (on the memory drive and on the posix layer) write
// the same log lines.
extern "C" void __wrap__Z15SysGetLocalTimeP7SysTime(SysTime* now) { *now = SysTime{2026, 12, 14, 9, 30, 0}; }

namespace fuzz {

RunResult Run(const std::function<void()>& step) {
  Setup = SetupState{};
  RunResult result = {false, 0};
  try {
    step();
  } catch (const RunEnded& ended) {
    result = {true, ended.Status};
  }
  // What the run allocated goes within the run: libFuzzer takes an input that ends with more
  // blocks allocated than it began with for a possible leak, and runs it once more to see.
  TextFree(&Setup.UserDir);
  return result;
}

const std::string& Root() {
  static const std::string root = [] {
    // A memory file system keeps the targets that touch files fast; a disk one serves too.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    MadeRoot = base / ("lexorin-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(MadeRoot / "c" / "WINDOWS");
    std::atexit(RemoveRoot);
    ::setenv("LEXORIN_ROOT", MadeRoot.c_str(), 1);
    return MadeRoot.string();
  }();
  return root;
}

std::string OnDriveC(const std::string& relative) { return Root() + "/c/" + relative; }

void ClearDriveC() {
  const std::filesystem::path drive = OnDriveC("");
  for (const auto& entry : std::filesystem::directory_iterator(drive)) {
    if (entry.path().filename() != "WINDOWS") std::filesystem::remove_all(entry.path());
  }
  std::error_code ignored;
  std::filesystem::remove(drive / "WINDOWS" / "win.ini", ignored);
}

void EmptyDriveC() {
  const std::filesystem::path drive = OnDriveC("");
  for (const auto& inside : std::filesystem::recursive_directory_iterator(drive)) {
    std::filesystem::permissions(inside.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }
  for (const auto& inside : std::filesystem::directory_iterator(drive)) std::filesystem::remove_all(inside.path());
}

const std::string& HostIni(std::initializer_list<const char*> folders) {
  static const std::string hostIni = [&] {
    // No display: the window search finds no host window at once.
    ::unsetenv("DISPLAY");
    ClearDriveC();
    std::filesystem::create_directories(OnDriveC("HOST"));
    for (const char* folder : folders) std::filesystem::create_directories(OnDriveC(folder));
    return OnDriveC("HOST/quorlin.ini");
  }();
  return hostIni;
}

void WriteLinuxFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good(), "a fixture file could not be written");
}

bool ReadLinuxFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
