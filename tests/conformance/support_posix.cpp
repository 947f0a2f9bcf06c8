// Conformance support for the posix layer: the drives live in a fresh root folder per run.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "platform/posix/posix.h"
#include "support.h"

namespace fs = std::filesystem;

namespace conformance {
namespace {

// The root folder of the drives, removed again when the process ends. (Removing it from an atexit
// handler would come too late: the path itself, a static, is destroyed before such a handler runs
// when the handler was registered while the static was being made.)
struct RootFolder {
  std::string Path;
  RootFolder() {
    // In TMPDIR when it names a folder that takes one, else in /tmp.
    const char* base = std::getenv("TMPDIR");
    Path = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/lexorin-conformance-XXXXXX";
    if (::mkdtemp(Path.data()) == nullptr) {
      Path = "/tmp/lexorin-conformance-XXXXXX";
      if (::mkdtemp(Path.data()) == nullptr) std::abort();
    }
    fs::create_directories(Path + "/c/windows");
    ::setenv("LEXORIN_ROOT", Path.c_str(), 1);
  }
  ~RootFolder() {
    std::error_code error;
    for (const auto& item : fs::recursive_directory_iterator(Path, error)) {
      fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(Path, error);
  }
};

const std::string& Root() {
  static const RootFolder root;
  return root.Path;
}

// The root is made before any test runs, as every test reaches the drives.
const bool kRootMade = !Root().empty();

std::string Linux(const std::string& path) {
  Root();
  posix::MappedPath mapped;
  posix::MapPath(path.c_str(), &mapped);
  return mapped.Linux;
}

}  // namespace

std::string FreshFolder(const std::string& name) {
  const std::string path = "C:\\conformance\\" + name;
  const std::string native = Linux(path);
  std::error_code error;
  if (fs::exists(native, error)) {
    for (const auto& item : fs::recursive_directory_iterator(native, error)) {
      fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(native, error);
  }
  fs::create_directories(native);
  return path;
}

void MakeFolder(const std::string& path) { fs::create_directories(Linux(path)); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(Linux(path), std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void SetReadOnly(const std::string& path, bool readOnly) {
  struct stat info;
  const std::string native = Linux(path);
  if (::stat(native.c_str(), &info) != 0) return;
  ::chmod(native.c_str(), readOnly ? (info.st_mode & ~0222u) : (info.st_mode | 0200u));
}

int64_t LastWrite(const std::string& path) {
  struct stat info;
  return ::stat(Linux(path).c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

void SetLastWrite(const std::string& path, int64_t seconds) {
  struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  ::utime(Linux(path).c_str(), &times);
}

// The posix layer takes an exclusive lock that another open file holds for "held open without
// sharing" (posix.h).
void* HoldWithoutSharing(const std::string& path) {
  const int fd = ::open(Linux(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return new int(fd);
}

void Release(void* held) {
  if (held == nullptr) return;
  int* fd = static_cast<int*>(held);
  ::close(*fd);
  delete fd;
}

bool IsWindows() { return false; }

void EnterRootOfC() {}

void SetEnvironment(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

bool ClaimSeenMachineWide(const std::string& name) {
  // Another process tries the same claim: it must be turned away.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(SysClaimInstance(name.c_str()) ? 1 : 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace conformance
