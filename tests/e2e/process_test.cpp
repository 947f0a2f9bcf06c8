// The tests' own way of starting programs: what the started program gets and what is reported.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace e2e {
namespace {

struct EnvironmentCase {
  const char* Name;
  std::vector<std::string> Settings;
  const char* Seen;  // the program's LEXORIN_ variables, each line as it got it
};

// The lines of `env`'s output that name one of the variables of the cases, in order.
std::string Ours(const std::string& output) {
  std::string seen, line;
  std::istringstream lines(output);
  while (std::getline(lines, line)) {
    if (line.rfind("LEXORIN_A=", 0) == 0 || line.rfind("LEXORIN_B=", 0) == 0) seen += line + ";";
  }
  return seen;
}

TEST(StartedPrograms, PutsTheGivenEnvironmentOverThisOne) {
  ::setenv("LEXORIN_B", "inherited", 1);
  const EnvironmentCase cases[] = {
      {"nothing given keeps ours", {}, "LEXORIN_B=inherited;"},
      {"a new variable is added", {"LEXORIN_A=1"}, "LEXORIN_B=inherited;LEXORIN_A=1;"},
      {"a given one replaces ours in its place", {"LEXORIN_B=given"}, "LEXORIN_B=given;"},
      {"an empty value stays set", {"LEXORIN_B="}, "LEXORIN_B=;"},
      {"a name alone removes it", {"LEXORIN_B"}, ""},
      {"the last of two wins", {"LEXORIN_A=1", "LEXORIN_A=2"}, "LEXORIN_B=inherited;LEXORIN_A=2;"},
  };
  for (const EnvironmentCase& row : cases) {
    // env itself shows every entry that it got, a name given twice twice.
    const Finished finished = RunProgram({"/usr/bin/env"}, row.Settings, "", 10);
    EXPECT_EQ(finished.ExitStatus, 0) << row.Name;
    EXPECT_EQ(Ours(finished.Output), row.Seen) << row.Name;
  }
  ::unsetenv("LEXORIN_B");
}

TEST(StartedPrograms, ReportsAProgramThatCannotRunAsAShellDoes) {
  const Finished run = RunProgram({"/nonexistent/program"}, {}, "", 10);
  EXPECT_EQ(run.ExitStatus, 127);
  EXPECT_NE(run.Errors.find("cannot run /nonexistent/program"), std::string::npos) << run.Errors;
  const Finished talk = Converse({"/nonexistent/program"}, {}, [](const std::string&) { return ""; }, 10);
  EXPECT_EQ(talk.ExitStatus, 127);
  EXPECT_NE(talk.Errors.find("cannot run /nonexistent/program"), std::string::npos) << talk.Errors;
  Companion companion = StartCompanion({"/nonexistent/program"}, {}, "ready", 10);
  EXPECT_EQ(companion.Pid, -1);
  EXPECT_NE(companion.Said.find("cannot run /nonexistent/program"), std::string::npos) << companion.Said;
}

TEST(StartedPrograms, GivesInputAnswersAndStatusAndEndsWhatOverstays) {
  const Finished echoed = RunProgram({"/bin/sh", "-c", "read line; echo \"got $line\" >&2; exit 3"}, {}, "hello\n", 10);
  EXPECT_EQ(echoed.ExitStatus, 3);
  EXPECT_EQ(echoed.Errors, "got hello\n");

  const Finished talked = Converse({"/bin/sh", "-c", "echo ask; read reply; echo \"told $reply\""}, {},
                                   [](const std::string& line) { return line == "ask" ? "yes\n" : ""; }, 10);
  EXPECT_EQ(talked.ExitStatus, 0);
  EXPECT_EQ(talked.Output, "ask\ntold yes\n");

  // The program's whole process group goes, the shell's child with it.
  const Finished stuck = RunProgram({"/bin/sh", "-c", "sleep 30; echo late"}, {}, "", 1);
  EXPECT_EQ(stuck.Problem, "timed out after 1 s");
  EXPECT_EQ(stuck.Output, "");
}

}  // namespace
}  // namespace e2e
