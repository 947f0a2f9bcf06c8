// The fault plan that the import hook reads (plan.h).

#include <gtest/gtest.h>

#include <string>

#include "plan.h"

namespace {

// The calls from 1 to 12 that fail under a plan, each with the way it fails unless that is the
// usual error: "2 5:full 7".
std::string Failing(const hook::Plan& plan) {
  std::string out;
  for (unsigned long call = 1; call <= 12; ++call) {
    hook::How how = hook::How::Error;
    if (!hook::Fails(plan, call, &how)) continue;
    out += (out.empty() ? "" : " ") + std::to_string(call);
    if (how != hook::How::Error) out += std::string(":") + hook::NameOf(how);
  }
  return out;
}

struct Row {
  const char* Text;
  bool Readable;
  bool Counting;
  const char* Fails;  // the calls from 1 to 12 that fail, and how
};

TEST(HookPlan, ReadsTheNativeGrammar) {
  const Row rows[] = {
      {"", true, false, ""},  // no plan: nothing is counted
      {"count", true, true, ""},
      {"7", true, true, "7"},
      {"7:error", true, true, "7"},
      {"7:sharing", true, true, "7:sharing"},
      {"7:denied", true, true, "7:denied"},
      {"7:notfound", true, true, "7:notfound"},
      {"7:full", true, true, "7:full"},
      {"7:short", true, true, "7:short"},
      {"7:crash", true, true, "7:crash"},
      {"10+", true, true, "10 11 12"},
      {"10+:full", true, true, "10:full 11:full 12:full"},
      {"5,2,9", true, true, "2 5 9"},
      {"3,3", true, true, "3"},  // a call named twice fails once
      {"3:short,3", true, true, "3:short"},  // as the first naming says
      {"2,4:denied", true, true, "2 4:denied"},  // each call its own way
      {"2:short,4", true, true, "2:short 4"},  // a recovery's plan: the first failure, then one of its calls
      {"2:full,4:sharing,6", true, true, "2:full 4:sharing 6"},
      {"0", false, false, ""},  // calls count from 1
      {"count:full", false, false, ""},
      {"7:", false, false, ""},
      {"7:,8", false, false, ""},
      {"7:power", false, false, ""},  // Wine has no power to lose
      {"7:Sharing", false, false, ""},
      {"7:sharingx", false, false, ""},
      {"7:full:short", false, false, ""},
      {"7 ", false, false, ""},
      {"+7", false, false, ""},
      {"7++", false, false, ""},
      {"7:full+", false, false, ""},  // "+" before the way of failing
      {"2,4+", false, false, ""},  // "from" takes one call
      {"4+,6", false, false, ""},
      {"2,", false, false, ""},
      {",2", false, false, ""},
      {"-1", false, false, ""},
      {"4294967295", true, true, ""},  // the largest call number
      {"99999999999999999999999", false, false, ""},  // too large
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const Row& row = rows[i];
    hook::Plan plan;
    plan.Counting = !row.Counting;  // poisoned: a read must set it
    EXPECT_EQ(hook::ReadPlan(row.Text, &plan), row.Readable) << "row " << i << ": \"" << row.Text << "\"";
    EXPECT_EQ(plan.Counting, row.Counting) << "row " << i << ": \"" << row.Text << "\"";
    EXPECT_EQ(Failing(plan), row.Fails) << "row " << i << ": \"" << row.Text << "\"";
  }
}

// A list names at most kMostListed calls: that many are read, one more is refused.
TEST(HookPlan, ListsUpToItsLimit) {
  std::string list;
  for (size_t i = 1; i <= hook::kMostListed; ++i) list += (i == 1 ? "" : ",") + std::to_string(i);
  hook::Plan plan;
  ASSERT_TRUE(hook::ReadPlan(list.c_str(), &plan)) << list;
  EXPECT_TRUE(hook::Fails(plan, hook::kMostListed));
  EXPECT_FALSE(hook::Fails(plan, hook::kMostListed + 1));
  list += "," + std::to_string(hook::kMostListed + 1);
  EXPECT_FALSE(hook::ReadPlan(list.c_str(), &plan)) << list;
  EXPECT_FALSE(plan.Counting);
}

TEST(HookPlan, NoPlanIsNoPlan) {
  hook::Plan plan;
  EXPECT_TRUE(hook::ReadPlan(nullptr, &plan));
  EXPECT_FALSE(plan.Counting);
  EXPECT_FALSE(hook::Fails(plan, 1));
}

}  // namespace
