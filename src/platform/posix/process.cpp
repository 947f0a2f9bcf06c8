// Implements start-up, the end of the process, the command line, the instance claim and time of
// platform.h for the posix backend.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace {

// The command line, made once from the process's arguments (/proc/self/cmdline) as Windows shows
// a command line: the program's name in double quotes, then each argument after one blank.
const std::string& CommandLine() {
  static const std::string line = [] {
    std::string arguments;
    if (FILE* in = std::fopen("/proc/self/cmdline", "rb")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) arguments.append(buffer, got);
      std::fclose(in);
    }
    std::string made;
    size_t start = 0;
    for (size_t end; (end = arguments.find('\0', start)) != std::string::npos; start = end + 1) {
      const std::string argument = arguments.substr(start, end - start);
      made += start == 0 ? "\"" + argument + "\"" : " " + argument;
    }
    return made.empty() ? std::string("\"lexorin-setup\"") : made;
  }();
  return line;
}

}  // namespace

void SysStartUp() {
  // There are no DLLs here. A write beyond a file-size limit must fail as Windows' WriteFile
  // fails, not end the process with SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
}

void SysExitProcess(uint32_t status) {
  posix::ReportOperations();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(static_cast<int>(status));
}

const char* SysGetCommandLine() { return CommandLine().c_str(); }

bool SysClaimInstance(const char* name) {
  if (posix::Inject("CreateMutex") != posix::Fault::None) return true;  // a claim that cannot be made counts as made
  // The abstract name: "lexorin-claim:" + the name + ":" + a hash of the drive root (a root's
  // path may be longer than a socket name).
  const char* root = std::getenv("LEXORIN_ROOT");
  uint32_t hash = 2166136261u;
  for (const char* c = root != nullptr ? root : ""; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "lexorin-claim:%.60s:%08x",
                                   name, hash);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  // The socket stays open until the process ends: that is the claim.
  if (::bind(fd, reinterpret_cast<struct sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + length)) == 0) {
    return true;
  }
  const bool taken = errno == EADDRINUSE;
  ::close(fd);
  return !taken;
}

void SysSleep(uint32_t milliseconds) {
  struct timespec pause = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void SysGetLocalTime(SysTime* now) {
  const time_t seconds = std::time(nullptr);
  struct tm local;
  ::localtime_r(&seconds, &local);
  *now = SysTime{static_cast<uint16_t>(1900 + local.tm_year), static_cast<uint16_t>(local.tm_mon + 1),
                 static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
                 static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
}

// The system code page is single-byte unless LEXORIN_CODEPAGE names a double-byte one: 932
// (Japanese), 936 (Simplified Chinese), 949 (Korean) or 950 (Traditional Chinese).
bool SysIsLeadByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  switch (posix::CodePage()) {
    case 932:
      return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
    case 936:
    case 949:
    case 950:
      return u >= 0x81 && u <= 0xFE;
    default:
      return false;
  }
}
