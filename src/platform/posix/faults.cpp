// Implements the fault injection of posix.h: a test makes one platform operation fail, as Windows
// would fail it, to see what the installer does then.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/posix.h"

namespace {

struct Plan {
  bool Counting = false;                  // count the operations and say how many at the end
  unsigned long Target = 0;               // the operation (from 1) that fails; 0: none
  std::string Name;                       // when given, Target counts only operations of this name
  posix::Fault Kind = posix::Fault::None;
};

const Plan& ThePlan() {
  static const Plan plan = [] {
    Plan made;
    const char* value = std::getenv("LEXORIN_FAULT");
    if (value == nullptr || value[0] == 0) return made;
    made.Counting = true;
    if (std::strcmp(value, "count") == 0) return made;
    // "<name>#<n>": the n-th operation of that name.
    const char* number = std::strchr(value, '#');
    if (number != nullptr) {
      made.Name.assign(value, static_cast<size_t>(number - value));
      value = number + 1;
    }
    char* end = nullptr;
    made.Target = std::strtoul(value, &end, 10);
    const char* kind = end != nullptr && *end == ':' ? end + 1 : "error";
    made.Kind = std::strcmp(kind, "short") == 0  ? posix::Fault::Short
                : std::strcmp(kind, "full") == 0 ? posix::Fault::Full
                                                 : posix::Fault::Error;
    return made;
  }();
  return plan;
}

unsigned long Operations = 0;
unsigned long Named = 0;  // operations of the plan's name

}  // namespace

posix::Fault posix::Inject(const char* operation) {
  const Plan& plan = ThePlan();
  if (!plan.Counting) return Fault::None;
  ++Operations;
  if (plan.Target == 0) std::fprintf(stderr, "fault: operation %lu (%s)\n", Operations, operation);
  if (!plan.Name.empty() ? plan.Name != operation || ++Named != plan.Target : Operations != plan.Target) {
    return Fault::None;
  }
  // Only a write can be short or stop at a full disk; any other operation simply fails.
  const Fault kind = std::strcmp(operation, "WriteFile") == 0 ? plan.Kind : Fault::Error;
  std::fprintf(stderr, "fault: operation %lu (%s) fails (%s)\n", Operations, operation,
               kind == Fault::Short ? "short" : kind == Fault::Full ? "full" : "error");
  // The code that Windows leaves for such a failure: a full disk, or a refusal (a short write is no
  // failure and leaves none).
  if (kind == Fault::Full) Fail(SysErrorDiskFull);
  if (kind == Fault::Error) Fail(SysErrorAccessDenied);
  return kind;
}

void posix::ReportOperations() {
  if (ThePlan().Counting) std::fprintf(stderr, "fault: %lu operations\n", Operations);
}
