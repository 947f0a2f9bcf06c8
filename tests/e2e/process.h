// Starting a program for a test, with its input, output and a time limit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct Finished {
  int ExitStatus = -1;   // -1 when it did not exit by itself
  std::string Problem;   // "killed by signal 11", "timed out after 60 s", or ""
  std::string Output;    // standard output
  std::string Errors;    // standard error
};

// Runs `argv` with `environment` added to this process's, `input` on its standard input, and
// kills it (and its process group) after `seconds`.
Finished RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::string& input, int seconds);

// Runs `argv` like RunProgram, but talks with it: every line it writes on its standard output is
// handed to `answer`, whose result (when not empty) is written to the program's standard input.
Finished Converse(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::function<std::string(const std::string& line)>& answer, int seconds);

// A program started in the background, with a pipe to its standard input and one from its
// standard output. Its standard error goes to a file of its own, not to the test's output: a
// process that it leaves running (Wine's server of a prefix that stays up) would hold that open,
// and CTest waits for the output to close before it ends a test.
struct Companion {
  int Pid = -1;
  int Input = -1;   // write end of its standard input
  int Output = -1;  // read end of its standard output
  int Errors = -1;  // its standard error, a file already unlinked
  std::string Said;  // what it wrote on its standard error, when it did not start
};

// Starts `argv`; returns once it has written the line `ready` (or has ended, or `seconds` passed:
// then Pid is -1, it has been killed and Said holds its standard error).
Companion StartCompanion(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& ready, int seconds);
// Closes its standard input and waits for it to end (killing it after `seconds`).
void StopCompanion(Companion* companion, int seconds);

}  // namespace e2e
