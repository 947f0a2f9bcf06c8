// Starting a program for a test (process.h).

#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace e2e {
namespace {

std::string Slurp(int fd) {
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  return out;
}

double Seconds(const struct timespec& since) {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - since.tv_sec) + static_cast<double>(now.tv_nsec - since.tv_nsec) / 1e9;
}

// This process's environment with `settings` ("NAME=value") put over it, as putenv would.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const std::string& setting : settings) {
    const size_t equals = setting.find('=');
    const std::string prefix = setting.substr(0, equals) + "=";  // "NAME=", the start of its entry
    auto same = [&prefix](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; };
    auto found = std::find_if(result.begin(), result.end(), same);
    if (equals == std::string::npos) {
      if (found != result.end()) result.erase(found);  // a name alone removes the variable
    } else if (found != result.end()) {
      *found = setting;
    } else {
      result.push_back(setting);
    }
  }
  return result;
}

// Starts `argv` with `environment` put over this process's, the descriptors `in`, `out` and
// `err` as its standard input, output and error, and with `ownGroup` in a process group of its
// own. The child shares this process's memory until it runs the program (posix_spawn), instead of
// copying this process's page tables as fork would: a test that holds many snapshots and starts
// thousands of programs (the fault walk) spent much of its processor time on them. Returns the
// child's pid, or -1 after writing why it could not start into `err`.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int in, int out,
            int err, bool ownGroup) {
  const std::vector<std::string> settings = EnvironmentWith(environment);
  std::vector<char*> args, env;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (const std::string& setting : settings) env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out, 1);
  ::posix_spawn_file_actions_adddup2(&actions, err, 2);
  ::posix_spawnattr_init(&attributes);
  if (ownGroup) {
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t child = -1;
  const int failed = ::posix_spawn(&child, args[0], &actions, &attributes, args.data(), env.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed == 0) return child;
  const std::string why = "cannot run " + argv[0] + ": " + std::strerror(failed) + "\n";
  if (::write(err, why.data(), why.size()) < 0) {
    // Nowhere else to say it: the caller reports that the program did not run.
  }
  return -1;
}

// Waits until `child` has ended (its status in *status) or `seconds` have passed since `start`;
// false when the time ran out first. It wakes as the child ends (a pidfd): the walks start
// thousands of programs one after another, and a pause between looks added its length to each.
bool Await(pid_t child, int* status, const struct timespec& start, int seconds) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  bool ended = false;
  for (;;) {
    if (::waitpid(child, status, WNOHANG) != 0) {
      ended = true;
      break;
    }
    const double left = seconds - Seconds(start);
    if (left <= 0) break;
    if (handle >= 0) {
      struct pollfd wait = {handle, POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(std::min(left * 1000 + 1, 1000.0)));
    } else {
      struct timespec pause = {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (handle >= 0) ::close(handle);
  return ended;
}

void Describe(int status, Finished* finished) {
  if (WIFEXITED(status)) {
    finished->ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    finished->Problem = "killed by signal " + std::to_string(WTERMSIG(status));
  }
}

}  // namespace

Finished Converse(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::function<std::string(const std::string& line)>& answer, int seconds) {
  // A program that ends before it has read its answer must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  Finished finished;
  char errName[] = "/tmp/lexorin-errXXXXXX";
  const int err = ::mkostemp(errName, O_CLOEXEC);
  ::unlink(errName);
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    finished.Problem = "cannot make pipes";
    return finished;
  }
  const pid_t child = Start(argv, environment, input[0], output[1], err, true);
  ::close(input[0]);
  ::close(output[1]);
  if (child < 0) {
    // As a shell reports a program that it cannot run.
    ::close(input[1]);
    ::close(output[0]);
    finished.ExitStatus = 127;
    finished.Errors = Slurp(err);
    ::close(err);
    return finished;
  }

  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  std::string pending;
  int status = 0;
  bool open = true;
  while (open) {
    if (Seconds(start) >= seconds) {
      ::kill(-child, SIGKILL);
      finished.Problem = "timed out after " + std::to_string(seconds) + " s";
      break;
    }
    struct pollfd wait = {output[0], POLLIN, 0};
    if (::poll(&wait, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got <= 0) {
      open = false;
      continue;
    }
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      finished.Output += line + "\n";
      const std::string reply = answer(line);
      if (!reply.empty() && ::write(input[1], reply.data(), reply.size()) < 0) {
        // The program has gone; what it showed is judged all the same.
      }
    }
  }
  finished.Output += pending;
  ::close(input[1]);
  ::close(output[0]);
  // The program may still run after it closed its output.
  if (!Await(child, &status, start, seconds)) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (finished.Problem.empty()) finished.Problem = "timed out after " + std::to_string(seconds) + " s";
  }
  if (finished.Problem.empty()) Describe(status, &finished);
  finished.Errors = Slurp(err);
  ::close(err);
  return finished;
}

Companion StartCompanion(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& ready, int seconds) {
  Companion companion;
  // The pipes must not reach programs started later (the installer): a copy of the write end of
  // its input there would keep the companion from seeing that input end.
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return companion;
  char errName[] = "/tmp/lexorin-errXXXXXX";
  const int err = ::mkostemp(errName, O_CLOEXEC);
  ::unlink(errName);
  const pid_t child = Start(argv, environment, input[0], output[1], err, false);
  ::close(input[0]);
  ::close(output[1]);
  if (child < 0) {
    ::close(input[1]);
    ::close(output[0]);
    companion.Said = Slurp(err);
    ::close(err);
    return companion;
  }
  companion.Pid = child;
  companion.Input = input[1];
  companion.Output = output[0];
  companion.Errors = err;
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  std::string said;
  while (said.find(ready + "\n") == std::string::npos && Seconds(start) < seconds) {
    struct pollfd wait = {companion.Output, POLLIN, 0};
    if (::poll(&wait, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(companion.Output, buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  if (said.find(ready + "\n") == std::string::npos) {
    ::kill(child, SIGKILL);
    const std::string errors = companion.Errors >= 0 ? Slurp(companion.Errors) : std::string();
    StopCompanion(&companion, seconds);
    companion.Pid = -1;
    companion.Said = said + errors;
  }
  return companion;
}

void StopCompanion(Companion* companion, int seconds) {
  if (companion->Input >= 0) ::close(companion->Input);
  companion->Input = -1;
  if (companion->Pid > 0) {
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    if (!Await(companion->Pid, &status, start, seconds)) {
      ::kill(companion->Pid, SIGKILL);
      ::waitpid(companion->Pid, &status, 0);
    }
  }
  companion->Pid = -1;
  if (companion->Output >= 0) ::close(companion->Output);
  companion->Output = -1;
  if (companion->Errors >= 0) ::close(companion->Errors);
  companion->Errors = -1;
}

Finished RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::string& input, int seconds) {
  Finished finished;
  char outName[] = "/tmp/lexorin-outXXXXXX";
  char errName[] = "/tmp/lexorin-errXXXXXX";
  char inName[] = "/tmp/lexorin-inXXXXXX";
  int out = ::mkostemp(outName, O_CLOEXEC), err = ::mkostemp(errName, O_CLOEXEC), in = ::mkostemp(inName, O_CLOEXEC);
  ::unlink(outName);
  ::unlink(errName);
  ::unlink(inName);
  if (::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    finished.Problem = "cannot write the input";
    return finished;
  }
  ::lseek(in, 0, SEEK_SET);

  const pid_t child = Start(argv, environment, in, out, err, true);
  if (child < 0) {
    finished.ExitStatus = 127;
    finished.Errors = Slurp(err);
    ::close(out);
    ::close(err);
    ::close(in);
    return finished;
  }
  int status = 0;
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  if (!Await(child, &status, start, seconds)) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
    finished.Problem = "timed out after " + std::to_string(seconds) + " s";
  }
  if (finished.Problem.empty()) Describe(status, &finished);
  finished.Output = Slurp(out);
  finished.Errors = Slurp(err);
  ::close(out);
  ::close(err);
  ::close(in);
  return finished;
}

}  // namespace e2e
