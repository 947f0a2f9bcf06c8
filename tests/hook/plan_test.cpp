// The fault plan that the import hook reads (plan.h).

#include <gtest/gtest.h>

#include <string>

#include "plan.h"

namespace {

// The calls from 1 to 12 that fail under a plan, as "2 5 7".
std::string Failing(const hook::Plan& plan) {
  std::string out;
  for (unsigned long call = 1; call <= 12; ++call) {
    if (hook::Fails(plan, call)) out += (out.empty() ? "" : " ") + std::to_string(call);
  }
  return out;
}

struct Row {
  const char* Text;
  bool Readable;
  bool Counting;
  const char* Fails;  // the calls from 1 to 12 that fail
  hook::How How;
};

TEST(HookPlan, ReadsTheNativeGrammar) {
  const Row rows[] = {
      {"", true, false, "", hook::How::Error},               // no plan: nothing is counted
      {"count", true, true, "", hook::How::Error},
      {"7", true, true, "7", hook::How::Error},
      {"7:sharing", true, true, "7", hook::How::Sharing},
      {"7:denied", true, true, "7", hook::How::Denied},
      {"7:notfound", true, true, "7", hook::How::NotFound},
      {"7:full", true, true, "7", hook::How::Full},
      {"7:short", true, true, "7", hook::How::Short},
      {"7:crash", true, true, "7", hook::How::Crash},
      {"10+", true, true, "10 11 12", hook::How::Error},
      {"10+:full", true, true, "10 11 12", hook::How::Full},
      {"5,2,9", true, true, "2 5 9", hook::How::Error},
      {"3,3", true, true, "3", hook::How::Error},            // a call named twice fails once
      {"2,4:denied", true, true, "2 4", hook::How::Denied},
      {"0", false, false, "", hook::How::Error},             // calls count from 1
      {"count:full", false, false, "", hook::How::Error},
      {"7:", false, false, "", hook::How::Error},
      {"7:power", false, false, "", hook::How::Error},       // Wine has no power to lose
      {"7:Sharing", false, false, "", hook::How::Error},
      {"7 ", false, false, "", hook::How::Error},
      {"+7", false, false, "", hook::How::Error},
      {"7++", false, false, "", hook::How::Error},
      {"2,4+", false, false, "", hook::How::Error},          // "from" takes one call
      {"2,", false, false, "", hook::How::Error},
      {",2", false, false, "", hook::How::Error},
      {"-1", false, false, "", hook::How::Error},
      {"4294967295", true, true, "", hook::How::Error},      // the largest call number
      {"99999999999999999999999", false, false, "", hook::How::Error},  // too large
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const Row& row = rows[i];
    hook::Plan plan;
    plan.Counting = !row.Counting;  // poisoned: a read must set it
    EXPECT_EQ(hook::ReadPlan(row.Text, &plan), row.Readable) << "row " << i << ": \"" << row.Text << "\"";
    EXPECT_EQ(plan.Counting, row.Counting) << "row " << i << ": \"" << row.Text << "\"";
    EXPECT_EQ(Failing(plan), row.Fails) << "row " << i << ": \"" << row.Text << "\"";
    EXPECT_EQ(plan.Failing, row.How) << "row " << i << ": \"" << row.Text << "\"";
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
