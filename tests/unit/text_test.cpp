// The text helpers and PadNumber.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/text.h"

namespace {

// The buffer starts filled with '#', so the string check shows JoinText wrote its own terminating
// NUL; 7 + 1 + 2 characters plus NUL take 11 of the 12 bytes.
TEST(JoinText, JoinsPiecesThatFit) {
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_TRUE(JoinText(buffer, sizeof buffer, {"C:\\TARN", "\\", "ab"}));
  EXPECT_STREQ(buffer, "C:\\TARN\\ab");
}

// Three characters and the NUL use all four bytes, which still counts as fitting.
TEST(JoinText, FillsTheBufferExactly) {
  char buffer[4];
  EXPECT_TRUE(JoinText(buffer, sizeof buffer, {"ab", "c"}));
  EXPECT_STREQ(buffer, "abc");
}

// "abcd" needs five bytes; on refusal the buffer is left as an empty string, not the '#' fill.
TEST(JoinText, RefusesOneCharacterTooMany) {
  char buffer[4];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(JoinText(buffer, sizeof buffer, {"ab", "cd"}));
  EXPECT_STREQ(buffer, "");
}

TEST(JoinText, NeverReadsPastTheRoomLeft) {
  // A piece without NUL in reach must not be read beyond the room that is left.
  char piece[3] = {'x', 'y', 'z'};  // no NUL
  char buffer[3];
  EXPECT_FALSE(JoinText(buffer, sizeof buffer, {piece}));
  // A zero-sized buffer is refused too.
  EXPECT_FALSE(JoinText(buffer, 0, {"a"}));
}

// The count is the length when it is within the limit, else limit + 1: "abcdef" with 3 gives 4.
TEST(BoundedLength, StopsOneAfterTheLimit) {
  EXPECT_EQ(BoundedLength("abc", 5), 3u);
  EXPECT_EQ(BoundedLength("abc", 3), 3u);
  EXPECT_EQ(BoundedLength("abcdef", 3), 4u);
}

// A zero-initialized Text reads as "". 200 appends of six characters make 1207 characters, so the
// text must grow many times.
TEST(Text, GrowsAndKeepsItsContents) {
  Text text = {};
  EXPECT_STREQ(TextChars(&text), "");
  TextAssign(&text, "C:\\TARN");
  std::string expected = "C:\\TARN";
  for (int i = 0; i < 200; ++i) {
    TextAppend(&text, "\\users");
    expected += "\\users";
  }
  EXPECT_EQ(std::string(TextChars(&text)), expected);
  EXPECT_EQ(text.Length, expected.size());
  TextAppendChars(&text, "xyz", 2);
  EXPECT_EQ(std::string(TextChars(&text)), expected + "xy");
  TextAssign(&text, "short");
  EXPECT_STREQ(TextChars(&text), "short");
  TextFree(&text);
  EXPECT_EQ(text.Chars, nullptr);
}

TEST(PadNumber, FillsOnTheLeftAndNeverCuts) {
  struct Row {
    int32_t Number;
    uint32_t Width;
    const char* Expected;
  };
  // The minus sign counts toward the width, so -5 at width 3 gets one zero before the sign.
  const Row rows[] = {
      {7, 3, "007"},     {12, 3, "012"},  {255, 3, "255"},          {1000, 3, "1000"},
      {0, 3, "000"},     {42, 0, "42"},   {-5, 3, "0-5"},           {INT32_MIN, 3, "-2147483648"},
      {INT32_MAX, 12, "002147483647"},    {INT32_MAX, 15, "000002147483647"},
      // The buffer holds 15 characters: a wider fill stops there.
      {INT32_MAX, 16, "000002147483647"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_STREQ(PadNumber(rows[i].Number, rows[i].Width).Chars, rows[i].Expected) << "row " << i;
  }
}

}  // namespace
