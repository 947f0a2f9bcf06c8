// Runs every scenario of the table on each backend.

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

#include "harness.h"
#include "scenario.h"

namespace e2e {
namespace {

// Each test instance takes a row index into AllScenarios() as its parameter. Each backend's TEST_P
// passes Check that row's skip flag for that backend.
class ScenarioTest : public testing::TestWithParam<size_t> {
 protected:
  void Check(Backend* backend, bool notApplicable) {
    const Scenario& scenario = AllScenarios()[GetParam()];
    // `rfind("Signed", 0) == 0` tests for the prefix only. This runs before the skip, so a
    // misnamed row fails on every backend, even one it is skipped on.
    ASSERT_EQ(IsSigned(scenario.Installer), scenario.Name.rfind("Signed", 0) == 0)
        << "rows of the signed copy, and only they, are named \"Signed...\" (tests/e2e/CMakeLists.txt)";
    if (notApplicable) GTEST_SKIP() << "not applicable to the " << backend->Name() << " backend: " << scenario.Skip.Why;

    // The layout is written and adopted, and the "before" snapshot is taken ahead of every prior
    // run. Whatever the prior runs change is therefore judged together with the scenario's own
    // changes against this snapshot.
    const Drives drives = backend->Prepare(scenario);
    LayOut(scenario, drives);
    backend->Adopt(drives);
    const Snapshot before = Take(drives);
    for (size_t i = 0; i < scenario.Before.size(); ++i) {
      const PriorRun& prior = scenario.Before[i];
      // Each prior run is a copy of the whole scenario with that run's arguments, steps and, when
      // given, environment, so the drives, window and time zone settings carry over. The log is
      // only compared after the judged runs, so the copy carries no LogFile.
      Scenario first = scenario;
      first.Arguments = prior.Arguments;
      first.Steps = prior.Steps;
      first.LogFile.clear();
      if (prior.Environment) first.Environment = *prior.Environment;
      const RunResult ran = backend->Run(first);
      const std::string which = "the run before, " + std::to_string(i + 1) + ": ";
      EXPECT_EQ(ran.Problem, "") << which;
      EXPECT_EQ(ran.ExitStatus, prior.Exit) << which;
      const std::string steps = CompareSteps(prior.Steps, ran.Steps);
      EXPECT_TRUE(steps.empty()) << which << steps;
      // A scenario that holds nothing but a layout lets LayOut write the prior run's hand-made
      // files without touching the rest.
      Scenario afterwards;
      afterwards.Layout = prior.Afterwards;
      LayOut(afterwards, drives);
      // 0444 leaves read permission only, for everyone. Adopt then runs again, so the backend sees
      // each change made after the prior run.
      for (const std::string& path : prior.ReadOnlyAfterwards) ::chmod(LinuxPath(drives, path).c_str(), 0444);
      for (const std::string& path : prior.WritableAfterwards) MakeWritable(LinuxPath(drives, path));
      backend->Adopt(drives);
    }
    RunResult run;
    // `run` keeps only the last run's result. The trace checks and the transcript below use that
    // one; problem, exit status and steps are checked for every run.
    for (int i = 0; i < scenario.Runs; ++i) {
      run = backend->Run(scenario);
      const std::string which = scenario.Runs > 1 ? "run " + std::to_string(i + 1) + ": " : "";
      EXPECT_EQ(run.Problem, "") << which << "the last thing shown: "
                                 << (run.Steps.empty() ? std::string("nothing") : DescribeShown(run.Steps.back()));
      EXPECT_EQ(run.ExitStatus, scenario.Exit) << which;
      const std::string steps = CompareSteps(scenario.Steps, run.Steps);
      EXPECT_TRUE(steps.empty()) << which << steps;
      // The second copy is checked only when the row starts one. Its results come back with the
      // first copy's run.
      if (scenario.Second.AtStep != 0) {
        EXPECT_EQ(run.SecondExit, scenario.Second.Exit) << which << "the second copy's exit status";
        const std::string second = CompareSteps(scenario.Second.Steps, run.SecondSteps);
        EXPECT_TRUE(second.empty()) << which << "the second copy:\n" << second;
      }
    }
    Snapshot after = Take(drives);
    // The log may lie where snapshots do not reach, so it is added to `after` first. The file
    // comparison then judges the snapshots.
    TakeLogOutsideSnapshots(scenario, drives, &after);
    const std::string log = CompareLog(scenario, after);
    EXPECT_TRUE(log.empty()) << "the log " << scenario.LogFile << "\n" << log;
    const std::string files = Compare(scenario, before, after);
    EXPECT_TRUE(files.empty()) << files;
    // Only the native build traces its file writes and resource calls.
    if (backend == NativeBackend()) {
      // An empty vector that is given, as NoFilesInPayload has, demands that no file write happens
      // at all. Leaving the optional unset skips the check.
      if (scenario.NativeWrites) {
        EXPECT_EQ(run.Writes, *scenario.NativeWrites) << "the sizes of the file writes";
      }
      // Each payload resource is released before the next is looked up.
      EXPECT_LE(run.MostResourcesLoaded, 1) << "resources loaded at one time";
    }
    // The transcript is printed only on failure. CleanUp is also told whether the test failed.
    if (HasFailure()) std::cout << "--- what the run printed ---\n" << run.Transcript << "---\n";
    backend->CleanUp(HasFailure());
  }
};

// The Native test is always built; Wine and Shipped only when LEXORIN_WINE_SCENARIOS is defined.
TEST_P(ScenarioTest, Native) { Check(NativeBackend(), AllScenarios()[GetParam()].Skip.Native); }

#ifdef LEXORIN_WINE_SCENARIOS
TEST_P(ScenarioTest, Wine) { Check(WineBackend(), AllScenarios()[GetParam()].Skip.Wine); }
TEST_P(ScenarioTest, Shipped) { Check(ShippedBackend(), AllScenarios()[GetParam()].Skip.Shipped); }
#endif

// Lists the indices 0 to size-1, one per row.
std::vector<size_t> Rows() {
  std::vector<size_t> rows;
  for (size_t i = 0; i < AllScenarios().size(); ++i) rows.push_back(i);
  return rows;
}

// The generated test names are the scenarios' Names, so gtest needs each one unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScenarioTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<size_t>& info) { return AllScenarios()[info.param].Name; });

}  // namespace

// Maps each build to its compile-time directory. The return after the switch covers a value
// outside the enum.
std::string BuildDir(Build build) {
  switch (build) {
    case Build::Native:
      return LEXORIN_NATIVE_BUILD_DIR;
    case Build::Windows64:
      return LEXORIN_WINDOWS_X64_DIR;
    case Build::Windows32:
      return LEXORIN_WINDOWS_X86_DIR;
  }
  return "";
}

bool IsSigned(const std::string& installer) { return installer == kSignedProduct; }

// For example, "no-clx" with Build::Windows64 gives LEXORIN_WINDOWS_X64_DIR +
// "/test-installers/no-clx.exe". The signed copy has no native form, so that case throws.
std::string InstallerPath(const std::string& installer, Build build) {
  if (IsSigned(installer)) {
    if (build == Build::Native) throw std::runtime_error("there is no signed native installer");
    return std::string(LEXORIN_SIGNED_ROOT) + (build == Build::Windows32 ? "/windows-x86" : "/windows-x64") +
           "/lexorin-setup.exe";
  }
  const std::string dir = BuildDir(build);
  const std::string suffix = build == Build::Native ? "" : ".exe";
  if (installer == "lexorin-setup") return dir + "/lexorin-setup" + suffix;
  return dir + "/test-installers/" + installer + suffix;
}

// The product and its signed copy share one payload folder; any other installer "x" uses
// "payload-x". Every payload folder lies under the native build directory.
std::string PayloadFolder(const std::string& installer) {
  const std::string payload = installer == "lexorin-setup" || IsSigned(installer) ? "lexorin-setup" : "payload-" + installer;
  return NativeBuildDir() + "/payloads/" + payload;
}

}  // namespace e2e
