// The fault walk's host and judges, shared by the walk through the posix layer (fault_walk.cpp)
// and the walk through the real Windows API under Wine (fault_walk_wine.cpp).
#pragma once

#include <string>

#include "harness.h"
#include "scenario.h"

namespace e2e {

// The typical installation that the walks run: a host with an older engine and three users.
Scenario TypicalHost();

// Judges one installation run of `scenario` that had the operation `failed` (its name as the posix
// layer gives it: "WriteFile", "GetPrivateProfileString") fail; returns its violations, one a line.
std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const RunResult& run,
                  const std::string& failed);

// Judges a removal run from the installed state `installed`; returns its violations, one a line.
std::string JudgeRemoval(const Scenario& scenario, const Snapshot& installed, const Snapshot& after,
                         const RunResult& run);

// The log that the removal runs of the walk write (JudgeRemoval reads it).
extern const std::string kRemovalLog;

}  // namespace e2e
