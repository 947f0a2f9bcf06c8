// The fault walk's host and what every run of it must satisfy, in one place for every walk: the
// native one (fault_walk.cpp, through the posix layer's fault plans) and the one on the real
// Windows API under Wine (fault_walk_wine.cpp, through the import hook). Each judge returns the
// violations it finds, one per line, or "" when there are none.
//
// How a walked run ends, and what it must satisfy then:
// - Once (one operation fails): nothing untrue is reported, the payload is wholly new or wholly
//   old, nothing of ours is left behind;
// - Persisting (every operation fails from one on) or Recovery (a second one fails while the run
//   recovers from the first): no byte that the host held is lost (each payload target holds its
//   old bytes or its new ones, or the old bytes stand in the old file of ours that the last error
//   box names), nothing untrue is reported, and what is left behind is ours;
// - Repair (an operation of the repair of what an interrupted run left fails): the same, but
//   the old files that the interrupted run set aside need not be named;
// - Crash or Power (the run is killed, or the power cut, at an operation): the same bytes are
//   kept; after a power cut INI files may hold zeros until the next run repairs them.
// After every run that left something of ours, and after every crash and power cut, one normal
// run must leave the host exactly as a run without faults does (JudgeClean, JudgeCleanRemoval).
// A walk on a backend that cannot cut the power (Windows under Wine) simply has no Power runs.
#pragma once

#include <string>

#include "harness.h"
#include "scenario.h"

namespace e2e {

enum class Ending { Once, Persisting, Recovery, Repair, Crash, Power };

// The typical installation: a host with an older engine and help file, Anna with an INI file of
// her own, Ben without a folder, and Carl with a lexicon of his own words that must never be
// lost. `name` names its work folder.
Scenario TypicalHost(const std::string& name = "FaultWalk");
// The removal (/U, with its log) of what the typical installation installed.
Scenario TypicalRemoval(const std::string& name = "FaultWalkRemoval");
// The log that the removal keeps (JudgeRemoval reads it).
extern const std::string kRemovalLog;

// Whether a path of a snapshot ("c/tarn/lxo001.tmp") is a file that the installer makes for its
// own use, which the next run must find: a staged or an old payload file, the copy of an INI file
// or its journal, a new lexicon.
bool IsOurWorkFile(const std::string& key);

// Whether a snapshot holds a file that the installer makes for its own use.
bool HoldsOurFiles(const Snapshot& snapshot);

// What a state left behind holds that `before` does not, in a form that tells states apart by
// what a repair has to do: the paths of the files of ours, and of the files that changed.
std::string Shape(const Snapshot& before, const Snapshot& after);

// A run of the installation that ended as `ending` says; `failed` names the operations that
// failed (separated by commas), or the one at which the run was interrupted.
std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const RunResult& run,
                  const std::string& failed, Ending ending = Ending::Once);

// A normal run of the installation after another one: it reports success, and leaves exactly what
// a clean installation of `before` leaves. Without a `run`, only what it left is judged (the power
// was cut at its final report).
std::string JudgeClean(const Scenario& scenario, const Snapshot& before, const Snapshot& after,
                       const RunResult* run);

// A run of the removal from the installed state `installed` that ended as `ending` says: every
// INI file keeps its other entries, nothing else is lost but the payload, and what the box and
// the log say was removed is gone.
std::string JudgeRemoval(const Scenario& removal, const Snapshot& installed, const Snapshot& after,
                         const RunResult& run, Ending ending = Ending::Once);

// A normal removal after another one: it leaves exactly what a removal without faults left
// (`removed`), but for the removal's log. Without a `run`, only what it left is judged.
std::string JudgeCleanRemoval(const Scenario& removal, const Snapshot& removed, const Snapshot& after,
                              const RunResult* run);

}  // namespace e2e
