// The fault plan of the import hook: which of the installer's calls fail, and how. The hook DLL
// reads it from the environment variable LEXORIN_FAULT, in the grammar that the posix layer reads
// natively (src/platform/posix/posix.h), so that one walk drives both:
//
//   count          every call is counted and named; none fails
//   N              call N fails with the error that the function usually gives (see hook.cpp)
//   N+             call N and every call after it fail
//   N,M[,...]      these calls fail (at most kMostListed of them), in any order
//   N:<how>        the call fails as <how> says (each call of a list, and "N+", may have its own):
//                    error     the function's usual error (the default)
//                    denied    access denied (ERROR_ACCESS_DENIED)
//                    sharing   a sharing violation (ERROR_SHARING_VIOLATION)
//                    notfound  a path that is not found (ERROR_PATH_NOT_FOUND)
//                    full      a full disk (ERROR_DISK_FULL); a file write writes half of its bytes
//                              first
//                    short     a file write writes half of its bytes and reports that; any other
//                              call fails with its usual error
//                    crash     the process ends at once, before the call is made
//
// Calls are numbered from 1 in the order in which the installer makes them. The plan is plain
// C++ without Windows' headers, so that the native unit tests read it too.
#pragma once

#include <cstddef>

namespace hook {

enum class How { Error, Denied, Sharing, NotFound, Full, Short, Crash };

// The most calls that one list ("N,M,...") names: a walk fails a few calls of a run, never many.
constexpr size_t kMostListed = 16;

struct Plan {
  bool Counting = false;              // the calls are counted and named (any plan at all)
  unsigned long Listed[kMostListed];  // the calls that fail
  How Failing[kMostListed];           // how each of them fails
  size_t ListedCount = 0;
  bool Onwards = false;               // every call from Listed[0] on fails as Failing[0] says ("N+")
};

// Reads `text` into `plan`. An empty text (or none) is no plan: nothing is counted. Returns false
// when the text cannot be read; `plan` is then no plan.
bool ReadPlan(const char* text, Plan* plan);

// Whether call `number` (from 1) fails under `plan`, and if so how (`how` may be null).
bool Fails(const Plan& plan, unsigned long number, How* how = nullptr);

// The name of a way of failing, as the plan spells it.
const char* NameOf(How how);

}  // namespace hook
