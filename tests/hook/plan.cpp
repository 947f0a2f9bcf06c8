// Reads the fault plan of the import hook (plan.h).

#include "plan.h"

#include <climits>
#include <cstring>

namespace hook {
namespace {

struct Named {
  How Value;
  const char* Name;
};
const Named kHows[] = {{How::Error, "error"},     {How::Denied, "denied"}, {How::Sharing, "sharing"},
                       {How::NotFound, "notfound"}, {How::Full, "full"},     {How::Short, "short"},
                       {How::Crash, "crash"}};

// Reads a call number (1 or more) at `*text` and moves past it; false when there is none or it
// does not fit.
bool ReadNumber(const char** text, unsigned long* number) {
  const char* c = *text;
  unsigned long value = 0;
  if (*c < '0' || *c > '9') return false;
  for (; *c >= '0' && *c <= '9'; ++c) {
    const unsigned long digit = static_cast<unsigned long>(*c - '0');
    if (value > (ULONG_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value == 0) return false;
  *number = value;
  *text = c;
  return true;
}

bool Read(const char* text, Plan* plan) {
  plan->Counting = true;
  if (std::strcmp(text, "count") == 0) return true;
  const char* c = text;
  for (;;) {
    if (plan->ListedCount == kMostListed || !ReadNumber(&c, &plan->Listed[plan->ListedCount])) return false;
    ++plan->ListedCount;
    if (*c != ',') break;
    ++c;
  }
  if (*c == '+') {
    if (plan->ListedCount != 1) return false;
    plan->Onwards = true;
    ++c;
  }
  if (*c == 0) return true;
  if (*c != ':') return false;
  for (const Named& how : kHows) {
    if (std::strcmp(c + 1, how.Name) == 0) {
      plan->Failing = how.Value;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadPlan(const char* text, Plan* plan) {
  *plan = Plan();
  if (text == nullptr || *text == 0) return true;
  if (Read(text, plan)) return true;
  *plan = Plan();
  return false;
}

bool Fails(const Plan& plan, unsigned long number) {
  if (plan.ListedCount == 0) return false;
  if (plan.Onwards) return number >= plan.Listed[0];
  for (size_t i = 0; i < plan.ListedCount; ++i) {
    if (plan.Listed[i] == number) return true;
  }
  return false;
}

const char* NameOf(How how) {
  for (const Named& named : kHows) {
    if (named.Value == how) return named.Name;
  }
  return "?";
}

}  // namespace hook
