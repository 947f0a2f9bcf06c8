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

// Reads a way of failing at `*text` (its name, ending at a comma or the end) and moves past it.
bool ReadHow(const char** text, How* how) {
  const size_t length = std::strcspn(*text, ",");
  for (const Named& named : kHows) {
    if (std::strlen(named.Name) == length && std::strncmp(*text, named.Name, length) == 0) {
      *how = named.Value;
      *text += length;
      return true;
    }
  }
  return false;
}

bool Read(const char* text, Plan* plan) {
  plan->Counting = true;
  if (std::strcmp(text, "count") == 0) return true;
  const char* c = text;
  for (;;) {
    const size_t item = plan->ListedCount;
    if (item == kMostListed || !ReadNumber(&c, &plan->Listed[item])) return false;
    plan->Failing[item] = How::Error;
    ++plan->ListedCount;
    if (*c == '+') {
      if (item != 0) return false;
      plan->Onwards = true;
      ++c;
    }
    if (*c == ':') {
      ++c;
      if (!ReadHow(&c, &plan->Failing[item])) return false;
    }
    if (*c == 0) return !plan->Onwards || plan->ListedCount == 1;  // "from" takes one call
    if (*c != ',') return false;
    ++c;
  }
}

}  // namespace

bool ReadPlan(const char* text, Plan* plan) {
  *plan = Plan();
  if (text == nullptr || *text == 0) return true;
  if (Read(text, plan)) return true;
  *plan = Plan();
  return false;
}

bool Fails(const Plan& plan, unsigned long number, How* how) {
  for (size_t i = 0; i < plan.ListedCount; ++i) {
    if (plan.Onwards ? number >= plan.Listed[0] : plan.Listed[i] == number) {
      if (how != nullptr) *how = plan.Failing[i];
      return true;
    }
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
