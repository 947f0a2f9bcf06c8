// Implements the fault plans of posix.h and the power-loss model: a test makes platform operations
// fail as Windows would fail them, ends the process as a crash would, or cuts the power, to see
// what the installer does then.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace {

// One operation that fails once, and how: the Number-th of all, or of those called Name.
struct Failure {
  unsigned long Number;
  posix::Fault Kind;
  std::string Name;
};

struct Plan {
  bool Naming = false;            // name every operation on standard error, and count them
  unsigned long From = 0;         // this operation and every later one fail; 0: none
  std::vector<Failure> Once;      // each of these fails once
  unsigned long Crash = 0;        // the process ends when it reaches this operation; 0: never
  unsigned long Power = 0;        // the power is cut when it reaches this operation; 0: never
};

// Reads a plan: "count", or items separated by commas, each "<n>", "<n>:<kind>", "<n>+", or
// "<name>#<n>" with or without ":<kind>". What cannot be read ends the plan there.
Plan Read(const char* value) {
  Plan plan;
  if (value == nullptr || value[0] == 0) return plan;
  plan.Naming = true;
  if (std::strcmp(value, "count") == 0) return plan;
  for (const char* at = value; *at != 0;) {
    std::string name;
    const size_t nameLength = std::strcspn(at, "#,");
    if (at[nameLength] == '#') {
      name.assign(at, nameLength);
      at += nameLength + 1;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(at, &end, 10);
    if (end == at || number == 0) break;
    at = end;
    if (*at == '+' && name.empty()) {
      plan.From = number;
      ++at;
    } else {
      std::string kind = "error";
      if (*at == ':') {
        const size_t length = std::strcspn(++at, ",");
        kind.assign(at, length);
        at += length;
      }
      if (kind == "crash" && name.empty()) {
        plan.Crash = number;
      } else if (kind == "power" && name.empty()) {
        plan.Power = number;
      } else {
        plan.Once.push_back({number,
                             kind == "short"  ? posix::Fault::Short
                             : kind == "full" ? posix::Fault::Full
                                              : posix::Fault::Error,
                             name});
      }
    }
    if (*at == ',') {
      ++at;
    } else if (*at != 0) {
      break;
    }
  }
  return plan;
}

Plan& ThePlan() {
  static Plan plan = Read(std::getenv("LEXORIN_FAULT"));
  return plan;
}

unsigned long Operations = 0;
std::map<std::string, unsigned long> OperationsByName;

// A file written since it was last flushed: a descriptor that reaches it whatever it is called
// now, and the byte ranges [first, second) that a power cut would lose.
struct Unflushed {
  dev_t Device;
  ino_t Inode;
  int Reach;
  std::vector<std::pair<off_t, off_t>> Ranges;
};

std::vector<Unflushed>& UnflushedFiles() {
  static std::vector<Unflushed> files;
  return files;
}

Unflushed* Find(int fd, struct stat* info) {
  if (::fstat(fd, info) != 0) return nullptr;
  for (Unflushed& file : UnflushedFiles()) {
    if (file.Device == info->st_dev && file.Inode == info->st_ino) return &file;
  }
  return nullptr;
}

// What a power cut leaves: every byte written since its file was last flushed reads as zeros (the
// disk never got it), while names, sizes and the files made, moved and deleted stay as they are
// (a file system's journal keeps those, in their order). Then the machine stops.
[[noreturn]] void CutThePower() {
  static const char kZeros[65536] = {};
  for (const Unflushed& file : UnflushedFiles()) {
    // The descriptor may have been opened for appending, which would put every write at the end.
    ::fcntl(file.Reach, F_SETFL, ::fcntl(file.Reach, F_GETFL) & ~O_APPEND);
    struct stat info;
    if (::fstat(file.Reach, &info) != 0) continue;
    for (const auto& range : file.Ranges) {
      for (off_t at = range.first; at < range.second && at < info.st_size;) {
        const off_t end = range.second < info.st_size ? range.second : info.st_size;
        const size_t left = static_cast<size_t>(end - at);
        const size_t length = left < sizeof kZeros ? left : sizeof kZeros;
        const ssize_t done = ::pwrite(file.Reach, kZeros, length, at);
        if (done <= 0) break;
        at += done;
      }
    }
  }
  ::kill(::getpid(), SIGKILL);
  std::_Exit(137);  // not reached
}

}  // namespace

void posix::PlanFaults(const char* plan) {
  ThePlan() = Read(plan);
  Operations = 0;
  OperationsByName.clear();
  for (const Unflushed& file : UnflushedFiles()) ::close(file.Reach);
  UnflushedFiles().clear();
}

posix::Fault posix::Inject(const char* operation) {
  const Plan& plan = ThePlan();
  if (!plan.Naming) return Fault::None;
  ++Operations;
  std::fprintf(stderr, "fault: operation %lu (%s)\n", Operations, operation);
  if (Operations == plan.Crash) {
    // As if the process were killed: nothing more is written, no buffer is flushed.
    std::fprintf(stderr, "fault: operation %lu (%s) crash\n", Operations, operation);
    ::kill(::getpid(), SIGKILL);
  }
  if (Operations == plan.Power) {
    std::fprintf(stderr, "fault: operation %lu (%s) power\n", Operations, operation);
    CutThePower();
  }
  const bool gone = plan.From != 0 && Operations >= plan.From;
  Fault kind = gone ? Fault::Error : Fault::None;
  const unsigned long named = ++OperationsByName[operation];
  for (const Failure& failure : plan.Once) {
    if (failure.Name.empty() ? failure.Number == Operations : failure.Name == operation && failure.Number == named) {
      kind = failure.Kind;
    }
  }
  if (kind == Fault::None) return kind;
  // Only a write can be short or stop at a full disk; any other operation simply fails.
  if (std::strcmp(operation, "WriteFile") != 0) kind = Fault::Error;
  std::fprintf(stderr, "fault: operation %lu (%s) fails (%s)\n", Operations, operation,
               kind == Fault::Short ? "short" : kind == Fault::Full ? "full" : "error");
  // The code that Windows leaves for such a failure: a full disk, a disk that went away, or a
  // refusal (a short write is no failure and leaves none).
  if (kind == Fault::Full) Fail(SysErrorDiskFull);
  if (kind == Fault::Error) Fail(gone ? SysErrorNotReady : SysErrorAccessDenied);
  return kind;
}

bool posix::DiskFlushes() { return !ThePlan().Naming; }

void posix::ReportOperations() {
  if (ThePlan().Naming) std::fprintf(stderr, "fault: %lu operations\n", Operations);
}

void posix::NoteWritten(int fd, off_t offset, size_t length) {
  if (ThePlan().Power == 0 || length == 0) return;
  struct stat info;
  Unflushed* file = Find(fd, &info);
  if (file == nullptr) {
    if (::fstat(fd, &info) != 0) return;
    const int reach = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (reach < 0) return;
    UnflushedFiles().push_back(Unflushed{info.st_dev, info.st_ino, reach, {}});
    file = &UnflushedFiles().back();
  }
  const off_t end = offset + static_cast<off_t>(length);
  if (!file->Ranges.empty() && file->Ranges.back().second == offset) {
    file->Ranges.back().second = end;  // one write after another: one range
  } else {
    file->Ranges.emplace_back(offset, end);
  }
}

void posix::NoteFlushed(int fd) {
  struct stat info;
  if (Unflushed* file = Find(fd, &info)) file->Ranges.clear();
}
