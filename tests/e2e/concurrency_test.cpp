// Profile writes of two processes at once on one root (native build): they must follow one another,
// as Windows serialises them, so that no entry is lost. A host with many users, each with a long
// [Mail] section, is set up by two processes started together, several times, and every INI file
// is checked entry by entry (and every other file byte by byte) afterwards.
//
// Two forms: two installers at once, and two copies of user-setup-race, which writes the entries
// of the installer's own user set-up round after round and adds an entry of its own per round to
// every user's INI.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"
#include "process.h"
#include "scenario.h"

namespace e2e {
namespace {

constexpr int kUsers = 40;
constexpr int kMailLines = 200;
constexpr int kInstallerTries = 5;
constexpr int kRaceTries = 3;
constexpr int kRaceRounds = 5;
constexpr int kSeconds = 120;
const char* const kRacers[] = {"a", "b"};

std::string Number(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The host C:\TARN with kUsers users, each INI holding a [Mail] section of kMailLines entries (and,
// for the race, the two racers' sections, so that their order is known); what a set-up of all of
// them changes.
Scenario ManyUsers(const std::string& name, bool installer) {
  Scenario s;
  s.Name = name;
  std::string users = "[Common]\r\nVersion=42\r\n[Users]\r\n";
  for (int u = 1; u <= kUsers; ++u) users += "::users\\u" + Number(u) + "=\r\n";
  s.Layout = Host("C:\\TARN", users);
  if (installer) s.Changes = Installed("C:\\TARN");
  for (int u = 1; u <= kUsers; ++u) {
    const std::string folder = "C:\\TARN\\users\\u" + Number(u);
    std::string ini = "[Mail]\r\n";
    for (int line = 1; line <= kMailLines; ++line) {
      ini += "Line" + std::to_string(line) + "=mail setting " + std::to_string(line) + " of u" + Number(u) + "\r\n";
    }
    if (!installer) {
      for (const char* racer : kRacers) ini += std::string("[Race ") + racer + "]\r\n";
    }
    s.Layout.push_back(File(folder + "\\quorlin.ini", ini));
    // The race writes the entries of the set-up, not the lexicons (user_setup_race.cpp).
    s.Changes = s.Changes + UserSetUp(folder, installer ? "#LID 24941\r\n" : "");
    if (installer) continue;
    for (const char* racer : kRacers) {
      for (int round = 1; round <= kRaceRounds; ++round) {
        s.Changes.push_back(
            Ini(folder + "\\quorlin.ini", std::string("Race ") + racer, "round" + std::to_string(round), racer));
      }
    }
  }
  return s;
}

// Lays the host out afresh, runs `run` twice at once (as racers 0 and 1, with the try from 1), and
// checks what the two left, up to `tries` times; returns how many tries were made.
int Race(const Scenario& scenario, int tries, const std::function<std::string(const Drives&, int, int)>& run) {
  int attempt = 1;
  for (; attempt <= tries && !testing::Test::HasFailure(); ++attempt) {
    const Drives drives = NativeBackend()->Prepare(scenario);
    LayOut(scenario, drives);
    const Snapshot before = Take(drives);
    std::string problems[2];
    std::thread second([&] { problems[1] = run(drives, 1, attempt); });
    problems[0] = run(drives, 0, attempt);
    second.join();
    EXPECT_EQ(problems[0] + problems[1], "") << "try " << attempt;
    const std::string files = Compare(scenario, before, Take(drives));
    EXPECT_EQ(files, "") << "try " << attempt;
    NativeBackend()->CleanUp(testing::Test::HasFailure());
  }
  return attempt - 1;
}

// Only one installer runs at a time: a copy started while the other runs is turned away and
// changes nothing, while the other installs everything (or, started after the other has ended,
// installs everything again). Either way no entry may be lost.
TEST(ConcurrentEdits, TwoInstallersAtOnceLoseNoEntry) {
  Scenario scenario = ManyUsers("TwoInstallersAtOnce", true);
  scenario.Steps = {Welcome(), AltK()};
  const std::vector<Step> turnedAway = {AlreadyRunning()};
  std::atomic<int> installed[kInstallerTries + 1] = {};
  const int attempts = Race(scenario, kInstallerTries, [&](const Drives&, int, int attempt) {
    const RunResult run = NativeBackend()->Run(scenario);
    const bool away = CompareSteps(turnedAway, run.Steps).empty();
    std::string problems = run.Problem + (away ? "" : CompareSteps(scenario.Steps, run.Steps));
    if (run.ExitStatus != 0) problems += "exit status " + std::to_string(run.ExitStatus) + "\n";
    if (!away) ++installed[attempt];
    return problems.empty() ? problems : problems + run.Transcript;
  });
  for (int i = 1; i <= attempts; ++i) EXPECT_GE(installed[i].load(), 1) << "try " << i << ": neither copy installed";
}

TEST(ConcurrentEdits, TwoUserSetUpsAtOnceLoseNoEntry) {
  const Scenario scenario = ManyUsers("TwoUserSetUpsAtOnce", false);
  Race(scenario, kRaceTries, [](const Drives& drives, int racer, int) {
    const std::string root = drives.C.substr(0, drives.C.size() - 2);  // drive C is <root>/c
    const Finished finished = RunProgram({LEXORIN_USER_SETUP_RACE, "C:\\TARN", std::to_string(kRaceRounds), kRacers[racer]},
                                         {"LEXORIN_ROOT=" + root}, "", kSeconds);
    if (finished.Problem.empty() && finished.ExitStatus == 0) return std::string();
    return std::string(kRacers[racer]) + ": " + finished.Problem + " status " + std::to_string(finished.ExitStatus) +
           "\n" + finished.Output + finished.Errors;
  });
}

}  // namespace
}  // namespace e2e
