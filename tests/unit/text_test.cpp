// The text helpers, PadNumber and the comparison of paths.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/text.h"

namespace {

TEST(JoinText, JoinsPiecesThatFit) {
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_TRUE(JoinText(buffer, sizeof buffer, {"C:\\TARN", "\\", "ab"}));
  EXPECT_STREQ(buffer, "C:\\TARN\\ab");
}

TEST(JoinText, FillsTheBufferExactly) {
  char buffer[4];
  EXPECT_TRUE(JoinText(buffer, sizeof buffer, {"ab", "c"}));
  EXPECT_STREQ(buffer, "abc");
}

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
  EXPECT_FALSE(JoinText(buffer, 0, {"a"}));
}

TEST(BoundedLength, StopsOneAfterTheLimit) {
  EXPECT_EQ(BoundedLength("abc", 5), 3u);
  EXPECT_EQ(BoundedLength("abc", 3), 3u);
  EXPECT_EQ(BoundedLength("abcdef", 3), 4u);
}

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

TEST(SamePath, ComparesAsWindowsDoes) {
  struct Row {
    const char* Comment;
    const char* CodePage;  // LEXORIN_CODEPAGE, or null for a single-byte code page
    const char* A;
    const char* B;
    bool Same;
  };
  const Row rows[] = {
      {"the same text", nullptr, "C:\\TARN\\ssce5332.dll", "C:\\TARN\\ssce5332.dll", true},
      {"letters in either case", nullptr, "c:\\tarn\\SSCE5332.DLL", "C:\\TARN\\ssce5332.dll", true},
      {"one separator at the end of either", nullptr, "C:\\TARN\\", "C:\\TARN", true},
      {"the other way round", nullptr, "C:\\TARN", "C:\\TARN\\", true},
      {"a slash at the end is a separator too", nullptr, "C:\\TARN/", "C:\\TARN", true},
      {"a separator at the end of both", nullptr, "C:\\TARN\\", "c:\\tarn\\", true},
      {"two separators at the end are one too many", nullptr, "C:\\TARN\\\\", "C:\\TARN", false},
      {"a drive's root keeps its separator", nullptr, "C:\\", "C:", false},
      {"one character more", nullptr, "C:\\TARNX", "C:\\TARN", false},
      {"one character less", nullptr, "C:\\TAR", "C:\\TARN", false},
      {"another character at the end", nullptr, "C:\\TARM", "C:\\TARN", false},
      {"letters and other bytes are not folded alike", nullptr, "C:\\[", "C:\\{", false},
      {"an empty path is only itself", nullptr, "", "", true},
      {"and not a separator", nullptr, "\\", "", false},
      // Shift-JIS: 0x95 0x5C is one character whose second byte is "\", 0x83 0x61 one whose second
      // byte is "a".
      {"a trail byte equal to \\ is no separator", "932", "C:\\\x95\x5C", "C:\\\x95", false},
      {"but is one in a single-byte code page", nullptr, "C:\\\x95\x5C", "C:\\\x95", true},
      {"a trail byte is no letter", "932", "C:\\\x83\x61", "C:\\\x83\x41", false},
      {"but is one in a single-byte code page", nullptr, "C:\\\x83\x61", "C:\\\x83\x41", true},
      {"double-byte characters byte for byte", "932", "c:\\\x83\x61\\", "C:\\\x83\x61", true},
  };
  for (const Row& row : rows) {
    if (row.CodePage != nullptr) {
      ::setenv("LEXORIN_CODEPAGE", row.CodePage, 1);
    } else {
      ::unsetenv("LEXORIN_CODEPAGE");
    }
    EXPECT_EQ(SamePath(row.A, row.B), row.Same) << row.Comment;
  }
  ::unsetenv("LEXORIN_CODEPAGE");
}

}  // namespace
