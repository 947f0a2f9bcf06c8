// The platform interface against the real Windows API: every row here runs on the posix layer
// natively and on the win32 backend under Wine, and must pass on both. Output buffers are
// poisoned before each call, so that a buffer left untouched cannot pass.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"
#include "../utf16_text.h"

namespace {

using conformance::FreshFolder;
using conformance::LastWrite;
using conformance::ReadBytes;

// Every output buffer is filled with this byte before a call, so any byte still equal to it
// afterwards was not written.
constexpr char kPoison = '#';

// Creates the file or truncates it, as the create test below shows, and writes the bytes. A failed
// ASSERT here ends Put only, so the calling test goes on and fails at its own checks.
void Put(const std::string& path, const std::string& bytes) {
  SysFile file = SysCreateFile(path.c_str(), SysAccessReadWrite, SysShareNone);
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(SysWriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  SysCloseFile(file);
}

// A read's result: the count and the bytes up to the count plus one (the closing NUL, and for a
// list the second NUL), so that a missing terminator shows.
std::string Read(const char* section, const char* key, const char* fallback, uint32_t size,
                 const std::string& file, uint32_t* count, uint32_t extra) {
  // The buffer has eight poisoned bytes past size, but only the first `shown` bytes are returned,
  // never more than the call was allowed to write.
  std::vector<char> buffer(size + 8, kPoison);
  *count = SysGetPrivateProfileString(section, key, fallback, buffer.data(), size, file.c_str());
  // shown is count + extra, capped at size. "abcdefgh" read with size 50 and extra 1 gives 9
  // bytes, the value and its NUL. With size 4 the count is 3 and 4 bytes come back: "abc" and its
  // NUL.
  const uint32_t shown = *count + extra <= size ? *count + extra : size;
  return std::string(buffer.data(), shown);
}

// ---------------------------------------------------------------------------------------------
// Profile strings

const char kIni[] =
    "[S]\r\n"
    "noequals\r\n"
    ";c=comment\r\n"
    "empty=\r\n"
    "  spaced   =  sv  \r\n"
    "quoted=\"qv\"\r\n"
    "sq='sv'\r\n"
    "mq=\"abc\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "\ttab\t=\tt\t\r\n"
    "long=abcdefgh\r\n"
    "eq=a=b\r\n"
    "   lead=L\r\n"
    "\r\n"
    "[J] junk after the bracket\r\n"
    "k=j\r\n"
    "[ Sp ]\r\n"
    "k=sp\r\n"
    "[S]\r\n"
    "late=second section\r\n"
    "[E]\r\n"
    "last=no line break";

TEST(ProfileString, ReadsValuesAsWindowsDoes) {
  const std::string file = FreshFolder("profile-read") + "\\a.ini";
  Put(file, kIni);
  struct Row {
    const char* Comment;
    const char* Section;
    const char* Key;
    const char* Fallback;
    uint32_t Size;
    const char* Expected;  // the value as copied, NUL included
    uint32_t Count;
  };
  // Each row reads one key with a buffer of Size bytes and expects Count characters followed by a
  // NUL. The default is used for a missing key, a missing section, an empty key name and a line
  // without "=", and its trailing blanks are dropped but its leading ones kept. The last three
  // rows show a value or a default cut to Size - 1 characters.
  const Row rows[] = {
      {"a plain value", "S", "long", "def", 50, "abcdefgh", 8},
      {"section and key without regard to case", "s", "LONG", "def", 50, "abcdefgh", 8},
      {"blanks around key and value", "S", "spaced", "def", 50, "sv", 2},
      {"tabs around key and value", "S", "tab", "def", 50, "t", 1},
      {"blanks before the key", "S", "lead", "def", 50, "L", 1},
      {"double quotes removed", "S", "quoted", "def", 50, "qv", 2},
      {"single quotes removed", "S", "sq", "def", 50, "sv", 2},
      {"an unmatched quote stays", "S", "mq", "def", 50, "\"abc", 4},
      {"the first of two keys", "S", "dup", "def", 50, "first", 5},
      {"\"=\" inside the value", "S", "eq", "def", 50, "a=b", 3},
      {"an empty value is not the default", "S", "empty", "def", 50, "", 0},
      {"a line without \"=\" has no value", "S", "noequals", "def", 50, "def", 3},
      {"a later section of the same name", "S", "late", "def", 50, "def", 3},
      {"text after \"]\"", "J", "k", "def", 50, "j", 1},
      {"blanks inside the brackets", "Sp", "k", "def", 50, "sp", 2},
      {"the last line without a line break", "E", "last", "def", 50, "no line break", 13},
      {"a missing key", "S", "none", "def", 50, "def", 3},
      {"a missing section", "None", "k", "def", 50, "def", 3},
      {"trailing blanks of the default", "S", "none", "  dd  ", 50, "  dd", 4},
      {"a null default", "S", "none", nullptr, 50, "", 0},
      {"an empty key name", "S", "", "def", 50, "def", 3},
      {"cut to the size less one", "S", "long", "def", 4, "abc", 3},
      {"size 1 holds only the NUL", "S", "long", "def", 1, "", 0},
      {"the default is cut too", "S", "none", "default", 3, "de", 2},
  };
  for (const Row& row : rows) {
    uint32_t count = 0;
    const std::string got = Read(row.Section, row.Key, row.Fallback, row.Size, file, &count, 1);
    EXPECT_EQ(count, row.Count) << row.Comment;
    // strlen + 1 takes the NUL into the expected string, so a missing terminator, or a poison byte
    // in its place, fails the row.
    EXPECT_EQ(got, std::string(row.Expected, std::strlen(row.Expected) + 1)) << row.Comment;
  }
  // Starts at 1, so that a count of 0 can only come from the call.
  uint32_t count = 1;
  char untouched = kPoison;
  // Size 0 is tried on a single poisoned byte: the count must be 0 and the byte must still be
  // kPoison.
  count = SysGetPrivateProfileString("S", "long", "def", &untouched, 0, file.c_str());
  EXPECT_EQ(count, 0u) << "size 0";
  EXPECT_EQ(untouched, kPoison) << "size 0 writes nothing";
}

TEST(ProfileString, ReadsLineEndsBracketsAndMarksAsWindowsDoes) {
  const std::string folder = FreshFolder("profile-odd");
  struct Row {
    const char* Comment;
    std::string Bytes;
    const char* Section;
    const char* Key;        // null: the key list
    std::string Expected;   // the buffer up to the count and one byte more: the value or the list
                            // with its NULs
    const char* WineExpected;  // known Wine difference, or null when Wine reads the same
  };
  // Each row gets a file of its own, written from Bytes. These hold bare CRs and LFs, Ctrl-Z bytes
  // and an inner NUL; the NUL row builds its std::string with an explicit length of 19 so that the
  // NUL stays in.
  const Row rows[] = {
      {"carriage returns alone end lines", "[Common]\rVersion=42\r[Users]\r::anna=\r", "Common", "Version",
       std::string("42\0", 3), nullptr},
      {"so do line feeds alone, and a mix", "[Common]\nOther=1\r\rVersion=42\n", "Common", "Version",
       std::string("42\0", 3), nullptr},
      {"the key list of a file with carriage returns alone", "[Users]\r::anna=\r::ben=\r", "Users", nullptr,
       std::string("::anna\0::ben\0\0", 14), nullptr},
      {"a header's name runs to its last bracket", "[Users]]\r\n::anna=\r\n", "Users]", nullptr,
       std::string("::anna\0\0", 8), nullptr},
      {"so \"[Users]]\" is no [Users]", "[Users]]\r\n::anna=1\r\n", "Users", "::anna", std::string("def\0", 4),
       nullptr},
      {"Ctrl-Z is a blank around names and values", "[S]\r\n\x1Ak\x1A=\x1Av\x1A\r\n", "S", "k",
       std::string("v\0", 2), nullptr},
      {"a NUL ends a key", std::string("[S]\r\nVer\0sion=42\r\n", 19), "S", "Ver", std::string("42\0", 3), nullptr},
      // Known Wine difference: Wine takes a UTF-8 byte order mark for an encoding mark. Windows
      // reads such a file as ANSI text, so the mark is part of the first line, which is then no
      // section header.
      {"a UTF-8 byte order mark is part of the first line", "\xEF\xBB\xBF[Common]\r\nVersion=42\r\n", "Common",
       "Version", std::string("def\0", 4), "42"},
      {"and harms nothing on a line of its own", "\xEF\xBB\xBF\r\n[Common]\r\nVersion=42\r\n", "Common", "Version",
       std::string("42\0", 3), nullptr},
  };
  int i = 0;
  for (const Row& row : rows) {
    // i numbers the files, so that no row reads another row's file.
    const std::string file = folder + "\\odd" + std::to_string(i++) + ".ini";
    Put(file, row.Bytes);
    uint32_t count = 0;
    const std::string got = Read(row.Section, row.Key, "def", 50, file, &count, 1);
    // When IsWindows() holds, that is on the win32 backend that runs under Wine, a row with a
    // WineExpected text expects that text and a NUL instead of Expected. The byte order mark row
    // then expects "42" rather than "def".
    const std::string expected = conformance::IsWindows() && row.WineExpected != nullptr
                                     ? std::string(row.WineExpected) + std::string(1, '\0')
                                     : row.Expected;
    EXPECT_EQ(got, expected) << row.Comment;
  }
}

TEST(ProfileString, ListsKeyNames) {
  const std::string file = FreshFolder("profile-keys") + "\\a.ini";
  Put(file, kIni);
  // The list with its closing NUL: 51 characters, 52 bytes.
  const std::string all("empty\0spaced\0quoted\0sq\0mq\0dup\0dup\0tab\0long\0eq\0lead\0\0", 52);
  struct Row {
    const char* Comment;
    const char* Section;
    uint32_t Size;
    std::string Expected;  // the buffer's first bytes
    uint32_t Count;
    bool WineOmitsLastNul;  // known Wine difference: a cut list gets one closing NUL, not two
  };
  const std::string twoNuls("\0\0", 2);
  // The list is the names with their NULs, closed by one more NUL. With Size 52 the bytes are the
  // whole list, yet the count is 50, Size - 2, as for every cut list. With Size 50 the last name
  // "lead" keeps only "le" before two NULs, count 48, and Size 10 gives "empty", "sp" and two
  // NULs, count 8.
  const Row rows[] = {
      {"keys with \"=\" but comments, in order, duplicates too", "S", 200, all, 51, false},
      {"without regard to case, one byte to spare", "s", 53, all, 51, false},
      {"a list that would fill the buffer exactly is cut", "S", 52, all.substr(0, 50) + twoNuls, 50, true},
      {"cut in the last name, ending in two NULs", "S", 50, all.substr(0, 48) + twoNuls, 48, true},
      {"cut in a name", "S", 10, std::string("empty\0sp\0\0", 10), 8, true},
      {"a missing section gives the default", "None", 50, std::string("def\0", 4), 3, false},
  };
  for (const Row& row : rows) {
    std::vector<char> buffer(row.Size + 8, kPoison);
    const uint32_t count = SysGetPrivateProfileString(row.Section, nullptr, "def", buffer.data(), row.Size,
                                                      file.c_str());
    EXPECT_EQ(count, row.Count) << row.Comment;
    // For rows marked WineOmitsLastNul on the win32 backend, the last expected byte is left out of
    // the comparison, so only one closing NUL is checked.
    const size_t compared = row.Expected.size() - (conformance::IsWindows() && row.WineOmitsLastNul ? 1 : 0);
    EXPECT_EQ(std::string(buffer.data(), compared), row.Expected.substr(0, compared)) << row.Comment;
  }
}

TEST(ProfileString, ReadsAMissingFileAsDefaults) {
  const std::string folder = FreshFolder("profile-missing");
  uint32_t count = 0;
  // A missing file is read like an empty one: the key read gives the default with its NUL.
  EXPECT_EQ(Read("S", "k", "def", 50, folder + "\\none.ini", &count, 1), std::string("def\0", 4));
  // A key list of a missing file, with "" as the default, gives an empty string: count 0 and a
  // single NUL.
  EXPECT_EQ(Read("Users", nullptr, "", 50, folder + "\\none.ini", &count, 1), std::string("\0", 1));
  EXPECT_EQ(count, 0u);
}

std::string Value(const std::string& file, const char* section, const char* key) {
  char buffer[300];
  std::memset(buffer, kPoison, sizeof buffer);
  SysGetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, file.c_str());
  return buffer;
}

// A file that starts with FF FE, as an editor saves "Unicode" text, is UTF-16: reads give its text
// in the code page (1252 here), and a write keeps the file in UTF-16, with every other character
// as it was.
TEST(ProfileString, ReadsAndWritesUnicodeFilesInUnicode) {
  const std::string file = FreshFolder("profile-unicode") + "\\quorlin.ini";
  Put(file, Utf16(u"[Common]\r\nVersion=42\r\nName=\u00e9t\u00e9\r\nOther=\u5b57\u0100\U0001F600\r\n"
                  u"[Users]\r\n::anna=\r\n::ben=\r\n"));
  uint32_t count = 0;
  // Reads give the UTF-16 file's text in the code page: values, key lists, and in 419 "é" as the
  // 1252 byte 0xE9.
  EXPECT_EQ(Read("Common", "Version", "def", 50, file, &count, 1), std::string("42\0", 3));
  EXPECT_EQ(Read("Users", nullptr, "def", 50, file, &count, 1), std::string("::anna\0::ben\0\0", 14));
  EXPECT_EQ(Read("Common", "Name", "def", 50, file, &count, 1), std::string("\xE9t\xE9\0", 4));
  EXPECT_EQ(Read("Common", "Other", "def", 50, file, &count, 1), std::string("?A??\0", 5))
      << "a character that the code page lacks reads as a near one or \"?\", one beyond the first 65,536 as two";
  EXPECT_EQ(Read("Common", "Version", "def", 2, file, &count, 1), std::string("4\0", 2))
      << "cut as any value";

  // The writes add a key at the end of [Common], replace Name with 1252 text whose 0xC9 is stored
  // as U+00C9, and remove ::ben. The expected bytes show that Other's characters outside the code
  // page are kept as they were.
  EXPECT_TRUE(
      SysWritePrivateProfileString("Common", "Engine16", "C:\\TARN\\ssce.dll", file.c_str()));
  EXPECT_TRUE(SysWritePrivateProfileString("Common", "Name", "\xC9t\xE9", file.c_str()));
  EXPECT_TRUE(SysWritePrivateProfileString("Users", "::ben", nullptr, file.c_str()));
  EXPECT_EQ(ReadBytes(file),
            Utf16(u"[Common]\r\nVersion=42\r\nName=\u00c9t\u00e9\r\nOther=\u5b57\u0100\U0001F600\r\n"
                  u"Engine16=C:\\TARN\\ssce.dll\r\n[Users]\r\n::anna=\r\n"));
  EXPECT_EQ(Value(file, "Common", "Engine16"), "C:\\TARN\\ssce.dll");
}

// A UTF-16 file's lines are read in UTF-16: a character whose nearest in the code page is "]" or
// "=" (the full-width ones here) ends no section name and starts no value, though a name read
// gives it as that nearest character.
TEST(ProfileString, FullWidthBracketsAndEqualsSignsAreTextInAUnicodeFile) {
  const std::string file = FreshFolder("profile-unicode-full-width") + "\\quorlin.ini";
  Put(file, Utf16(u"[Mail]\uFF3Dx\r\nk\uFF1Dv=1\r\n"));
  uint32_t count = 0;
  // A null section lists section names. The real "]" ends "Mail", and the full-width one after it
  // is only text after the bracket, as with "[J] junk" above.
  EXPECT_EQ(Read(nullptr, nullptr, "def", 50, file, &count, 1), std::string("Mail\0\0", 6));
  // The key list gives the key "k＝v" as "k=v", its nearest code page text, yet 444 finds no key
  // "k": the full-width sign started no value.
  EXPECT_EQ(Read("Mail", nullptr, "def", 50, file, &count, 1), std::string("k=v\0\0", 5));
  EXPECT_EQ(Read("Mail", "k", "def", 50, file, &count, 1), std::string("def\0", 4));
}

TEST(ProfileString, WritesCreateReplaceAndRemove) {
  const std::string folder = FreshFolder("profile-write");
  const std::string file = folder + "\\quorlin.ini";
  // A write creates the file, then a section, then a key; another replaces a value in place.
  EXPECT_TRUE(SysWritePrivateProfileString("Spell Check", "Engine32", "C:\\TARN\\ssce5332.dll", file.c_str()));
  EXPECT_EQ(ReadBytes(file), "[Spell Check]\r\nEngine32=C:\\TARN\\ssce5332.dll\r\n");
  EXPECT_TRUE(SysWritePrivateProfileString("SSCE", "HelpFile", "old", file.c_str()));
  EXPECT_TRUE(SysWritePrivateProfileString("SSCE", "MainLexPath", "C:\\TARN", file.c_str()));
  // Section and key match without regard to case. The value is replaced in place, and the names
  // keep the case they were first written in, as the expected "[SSCE]" and "HelpFile" show.
  EXPECT_TRUE(SysWritePrivateProfileString("ssce", "HELPFILE", "C:\\TARN\\ssce.hlp", file.c_str()));
  // A new key in an existing section goes at that section's end, before the next header, not at
  // the end of the file.
  EXPECT_TRUE(SysWritePrivateProfileString("Spell Check", "Other", "1", file.c_str()));
  EXPECT_EQ(ReadBytes(file),
            "[Spell Check]\r\nEngine32=C:\\TARN\\ssce5332.dll\r\nOther=1\r\n"
            "[SSCE]\r\nHelpFile=C:\\TARN\\ssce.hlp\r\nMainLexPath=C:\\TARN\r\n");
  // A null value removes the key, a null key the section.
  EXPECT_TRUE(SysWritePrivateProfileString("Spell Check", "Other", nullptr, file.c_str()));
  // Once the key is removed, its default comes back.
  EXPECT_EQ(Value(file, "Spell Check", "Other"), "<none>");
  EXPECT_TRUE(SysWritePrivateProfileString("SSCE", nullptr, nullptr, file.c_str()));
  // The null key removes [SSCE] with both its keys, leaving the bytes as they were after the first
  // write.
  EXPECT_EQ(ReadBytes(file), "[Spell Check]\r\nEngine32=C:\\TARN\\ssce5332.dll\r\n");
}

TEST(ProfileString, WriteKeepsOtherEntries) {
  const std::string file = FreshFolder("profile-keep") + "\\quorlin.ini";
  Put(file, "[Common]\r\nVersion=42\r\n[SSCE]\r\nMainLexFiles=old\r\nKeep=this\r\n[Users]\r\n::users\\anna=\r\n");
  // Only MainLexFiles' line changes. Keep and the other sections, including a key whose name holds
  // a backslash, keep their bytes and order.
  EXPECT_TRUE(SysWritePrivateProfileString("SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX", file.c_str()));
  EXPECT_EQ(ReadBytes(file),
            "[Common]\r\nVersion=42\r\n[SSCE]\r\nMainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\nKeep=this\r\n"
            "[Users]\r\n::users\\anna=\r\n");
}

TEST(ProfileString, WriteFailsWithoutItsFolderOrOnAReadOnlyFile) {
  const std::string folder = FreshFolder("profile-fail");
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "v", (folder + "\\missing\\q.ini").c_str()));
  // The failed write made no folder for its file.
  EXPECT_EQ(SysGetFileAttributes((folder + "\\missing").c_str()), SysInvalidAttributes);
  const std::string file = folder + "\\ro.ini";
  Put(file, "[S]\r\nk=1\r\n");
  conformance::SetReadOnly(file, true);
  // A read-only file refuses the write and keeps its bytes; the flag is cleared again at the end.
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "2", file.c_str()));
  EXPECT_EQ(ReadBytes(file), "[S]\r\nk=1\r\n");
  conformance::SetReadOnly(file, false);
}

TEST(ProfileString, FileHeldWithoutSharingIsNeitherReadNorWritten) {
  // Another program holds the INI file open without sharing it: a read gets the default and a
  // write fails, both at once, and the file stays as it was.
  const std::string file = FreshFolder("profile-held") + "\\quorlin.ini";
  Put(file, "[S]\r\nk=1\r\n");
  void* held = conformance::HoldWithoutSharing(file);
  ASSERT_NE(held, nullptr);
  // Both calls together must end within two seconds, so neither of them waits for the file to be
  // released.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Value(file, "S", "k"), "<none>");
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "2", file.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "nothing waits for the file";
  conformance::Release(held);
  // Once released, the file reads as before and its bytes are unchanged.
  EXPECT_EQ(Value(file, "S", "k"), "1");
  EXPECT_EQ(ReadBytes(file), "[S]\r\nk=1\r\n");
}

TEST(ProfileString, AWriteOfNothingMakesTheNextReadReadTheFileAfresh) {
  // A file is read, then replaced by a copy with another text and the same date, as the repair of
  // an interrupted run puts an INI file back. Windows may still give the text it read before;
  // after a write of nothing (all three null), every backend reads the file afresh.
  const std::string folder = FreshFolder("profile-afresh");
  const std::string file = folder + "\\quorlin.ini", copy = folder + "\\lxc.tmp";
  Put(file, "[S]\r\nk=cut\r\n");
  Put(copy, "[S]\r\nk=whole\r\n");
  // Both files get the same last-write time, so a read that checks only the date cannot tell that
  // the text has changed.
  conformance::SetLastWrite(file, 1592222400);
  conformance::SetLastWrite(copy, 1592222400);
  // This first read takes "cut" from the original file.
  EXPECT_EQ(Value(file, "S", "k"), "cut");
  ASSERT_TRUE(SysCopyFile(copy.c_str(), file.c_str(), false));
  // The write of nothing reports failure, yet it is what makes the next read take the file afresh.
  EXPECT_FALSE(SysWritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()));
  EXPECT_EQ(Value(file, "S", "k"), "whole");
  EXPECT_EQ(ReadBytes(file), "[S]\r\nk=whole\r\n");
}

TEST(ProfileString, WinIniIsTheFileInTheWindowsFolder) {
  ASSERT_TRUE(SysWriteProfileString("Lexorin Conformance", "Quorlin", "D:\\Mail"));
  char buffer[64];
  std::memset(buffer, kPoison, sizeof buffer);
  // The value is read back with section and key in other cases. The count is 7, the length of
  // "D:\Mail".
  EXPECT_EQ(SysGetProfileString("lexorin conformance", "QUORLIN", "C:\\TARN", buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "D:\\Mail");
  // The same value is found by reading C:\windows\win.ini as a private profile, and again at the
  // path SysGetWinIniPath gives.
  EXPECT_EQ(Value("C:\\windows\\win.ini", "Lexorin Conformance", "Quorlin"), "D:\\Mail");
  char path[PathBufferSize];
  std::memset(path, kPoison, sizeof path);
  SysGetWinIniPath(path);
  EXPECT_EQ(Value(path, "Lexorin Conformance", "Quorlin"), "D:\\Mail") << path;
  // A null key and value remove the section. The next read then gets the default "C:\TARN", cut by
  // the 5-byte buffer to 4 characters: "C:\T".
  EXPECT_TRUE(SysWriteProfileString("Lexorin Conformance", nullptr, nullptr));
  std::memset(buffer, kPoison, sizeof buffer);
  EXPECT_EQ(SysGetProfileString("Lexorin Conformance", "Quorlin", "C:\\TARN", buffer, 5), 4u);
  EXPECT_STREQ(buffer, "C:\\T");
}

// ---------------------------------------------------------------------------------------------
// Windows

std::string Cased(std::string text, bool upper) {
  // Only ASCII letters change case; every other byte is kept.
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TEST(Windows, FoundByTheirWholeTitleWithoutRegardToCase) {
  // A title of each backend's own, so that one backend's run never sees the other's window.
  const std::string title = std::string("Lexorin Conformance ") + (conformance::IsWindows() ? "Win32" : "Posix");
  struct Row {
    const char* Comment;
    std::string Held;  // "" for no window
    std::string Searched;
    bool Found;
  };
  const Row rows[] = {
      {"the same title", title, title, true},
      {"a title in capitals is found by the title in mixed case", Cased(title, true), title, true},
      {"and one in mixed case by the title in small letters", title, Cased(title, false), true},
      {"a longer title does not count", title + " - C:\\TARN", title, false},
      {"nor a shorter one", title.substr(0, title.size() - 1), title, false},
      {"no window", "", title, false},
  };
  // A window is opened only for a row with a Held title. CloseWindow is called after every row,
  // also when none was opened, so each row starts with no window of the test.
  for (const Row& row : rows) {
    if (!row.Held.empty()) conformance::OpenWindow(row.Held);
    // Only a whole title matches, without regard to case: a longer or a shorter title does not
    // count.
    EXPECT_EQ(SysFindTopLevelWindow(row.Searched.c_str()), row.Found) << row.Comment;
    conformance::CloseWindow();
  }
  // Once its window has been closed, the title is no longer found.
  EXPECT_FALSE(SysFindTopLevelWindow(title.c_str())) << "a window that was closed";
}

TEST(Windows, OneThatClosesDuringTheSearchIsNotThere) {
  // Windows come and go while the search looks at them: one that goes away between the listing
  // and the look at its title is simply not there, and the search goes on (natively the X server
  // answers the look at such a window with an error, which must not end the process).
  constexpr int kSearches = 300;
  // Windows are made and closed while the 300 searches run. The searched title is expected never
  // to be found, so what counts is that every search returns.
  conformance::StartWindowChurn();
  int found = 0;
  for (int i = 0; i < kSearches; ++i) found += SysFindTopLevelWindow("Lexorin No Such Window") ? 1 : 0;
  conformance::StopWindowChurn();
  EXPECT_EQ(found, 0);
}

// ---------------------------------------------------------------------------------------------
// Files and folders

TEST(Files, AttributesAndSearches) {
  const std::string folder = FreshFolder("files-search");
  Put(folder + "\\ssceam2.clx", "x");
  Put(folder + "\\Quorlin.INI", "x");
  // A folder named extra.clx lets a "*.clx" pattern match a folder as well as a file.
  conformance::MakeFolder(folder + "\\extra.clx");
  conformance::MakeFolder(folder + "\\sub");
  Put(folder + "\\ro.dll", "x");
  conformance::SetReadOnly(folder + "\\ro.dll", true);

  // A freshly written file has only the archive attribute. A folder is found by another case and,
  // in 603, with a separator at its end. A name under a missing folder gives SysInvalidAttributes
  // like a missing name.
  EXPECT_EQ(SysGetFileAttributes((folder + "\\ssceam2.clx").c_str()), SysAttributeArchive);
  EXPECT_EQ(SysGetFileAttributes((folder + "\\SUB").c_str()), SysAttributeDirectory);
  EXPECT_EQ(SysGetFileAttributes((folder + "\\ro.dll").c_str()), SysAttributeArchive | SysAttributeReadOnly);
  EXPECT_EQ(SysGetFileAttributes((folder + "\\none").c_str()), SysInvalidAttributes);
  EXPECT_EQ(SysGetFileAttributes((folder + "\\none\\x").c_str()), SysInvalidAttributes);
  EXPECT_EQ(SysGetFileAttributes((folder + "\\sub\\").c_str()), SysAttributeDirectory);

  struct Row {
    const char* Comment;
    std::string Pattern;
    const char* First;  // the entry found first, or null for none
    uint32_t Attributes;
  };
  // First is the entry the search must give first. For "*.clx" that is the folder extra.clx,
  // before the file ssceam2.clx, and its attributes are the directory flag alone.
  const Row rows[] = {
      {"a file by its name, another case", folder + "\\QUORLIN.ini", "Quorlin.INI", SysAttributeArchive},
      {"a folder by its name", folder + "\\sub", "sub", SysAttributeDirectory},
      {"a missing name", folder + "\\quorlinx.exe", nullptr, 0},
      {"a pattern matching a folder and a file", folder + "\\*.clx", "extra.clx", SysAttributeDirectory},
      {"a pattern without regard to case", folder + "\\*.CLX", "extra.clx", SysAttributeDirectory},
      {"\"?\" for one character", folder + "\\ssceam?.clx", "ssceam2.clx", SysAttributeArchive},
      {"a pattern that matches nothing", folder + "\\*.tlx", nullptr, 0},
      {"a pattern in a missing folder", folder + "\\none\\*.clx", nullptr, 0},
  };
  for (const Row& row : rows) {
    SysFindData found;
    // Poisoned, so that a Name or Attributes left unwritten fails the row.
    std::memset(&found, kPoison, sizeof found);
    SysSearch search = SysFindFirstFile(row.Pattern.c_str(), &found);
    // A null First expects a null search handle, and nothing is then closed.
    if (row.First == nullptr) {
      EXPECT_EQ(search, nullptr) << row.Comment;
      continue;
    }
    ASSERT_NE(search, nullptr) << row.Comment;
    EXPECT_STREQ(found.Name, row.First) << row.Comment;
    EXPECT_EQ(found.Attributes, row.Attributes) << row.Comment;
    SysFindClose(search);
  }
  conformance::SetReadOnly(folder + "\\ro.dll", false);
}

TEST(Files, CreateTruncatesAndRefusesWhatWindowsRefuses) {
  const std::string folder = FreshFolder("files-create");
  Put(folder + "\\a.dat", std::string(40000, 'o'));
  // The 40000-byte file, created again with "new", holds only those three bytes: creating
  // truncates.
  Put(folder + "\\a.dat", "new");
  EXPECT_EQ(ReadBytes(folder + "\\a.dat"), "new");

  Put(folder + "\\ro.dat", "old");
  conformance::SetReadOnly(folder + "\\ro.dat", true);
  conformance::MakeFolder(folder + "\\dir");
  struct Row {
    const char* Comment;
    std::string Path;
    bool WineAccepts;  // known Wine difference: Windows refuses it, Wine does not
  };
  const Row refused[] = {
      {"a read-only file", folder + "\\ro.dat", false},
      {"a folder", folder + "\\dir", false},
      {"a missing folder", folder + "\\none\\a.dat", false},
      {"an invalid name", folder + "\\a?.dat", false},
      {"a path of MAX_PATH characters", folder + "\\" + std::string(PathBufferSize - folder.size() - 1, 'a'), true},
  };
  for (const Row& row : refused) {
    SysFile file = SysCreateFile(row.Path.c_str(), SysAccessReadWrite, SysShareNone);
    // Where Wine accepts the path, the file it made is closed and deleted, and the row checks
    // nothing more.
    if (conformance::IsWindows() && row.WineAccepts) {
      SysCloseFile(file);
      SysDeleteFile(row.Path.c_str());
      continue;
    }
    EXPECT_EQ(file, nullptr) << row.Comment;
  }
  // The refused create left the read-only file's bytes as they were.
  EXPECT_EQ(ReadBytes(folder + "\\ro.dat"), "old");
  conformance::SetReadOnly(folder + "\\ro.dat", false);
  EXPECT_EQ(SysWriteFile(nullptr, "x", 1), -1) << "a write without a file fails";
}

TEST(Files, WriteReportsTheCountAndWritesNothingForZero) {
  const std::string path = FreshFolder("files-write") + "\\w.dat";
  SysFile file = SysCreateFile(path.c_str(), SysAccessReadWrite, SysShareNone);
  ASSERT_NE(file, nullptr);
  // A write of zero bytes reports 0 and adds nothing; after the 3-byte write the file is exactly
  // "abc".
  EXPECT_EQ(SysWriteFile(file, "abc", 0), 0);
  EXPECT_EQ(SysWriteFile(file, "abc", 3), 3);
  SysCloseFile(file);
  EXPECT_EQ(ReadBytes(path), "abc");
}

// 2001-05-29 11:07:50 as a DOS date and time.
constexpr uint16_t kDosDate = ((2001 - 1980) << 9) | (5 << 5) | 29;
// DOS times keep the seconds halved in five bits, so 50 seconds are stored as 25. The date above
// packs year - 1980, month and day into 7, 4 and 5 bits.
constexpr uint16_t kDosTime = (11 << 11) | (7 << 5) | (50 / 2);

TEST(Files, DatesFromDosDateAndTime) {
  // Run with TZ=UTC: the local time is then the UTC time.
  const std::string folder = FreshFolder("files-dates");
  struct Row {
    const char* Comment;
    uint16_t Date, Time;
    bool Set;
    int64_t Expected;  // seconds since 1970 when set
  };
  // The last DOS date has year field 127, so 1980 + 127 = 2107, on 31 December at 23:59, with
  // seconds field 29, that is 58 seconds. The row "second 60" sets seconds field 30 alone: 30 × 2
  // = 60.
  const Row rows[] = {
      {"a date of the payload", kDosDate, kDosTime, true, 991134470},
      {"the first DOS date", (0 << 9) | (1 << 5) | 1, 0, true, 315532800},
      {"the last DOS date", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, true, 4354819198},
      {"29 February of a leap year", (20 << 9) | (2 << 5) | 29, 0, true, 951782400},
      {"month 13", (21 << 9) | (13 << 5) | 1, 0, false, 0},
      {"month 0", (21 << 9) | (0 << 5) | 1, 0, false, 0},
      {"day 0", (21 << 9) | (5 << 5) | 0, 0, false, 0},
      {"30 February", (21 << 9) | (2 << 5) | 30, 0, false, 0},
      {"hour 24", kDosDate, (24 << 11), false, 0},
      {"minute 60", kDosDate, (60 << 5), false, 0},
      {"second 60", kDosDate, 30, false, 0},
  };
  int i = 0;
  for (const Row& row : rows) {
    const std::string path = folder + "\\d" + std::to_string(i++) + ".dat";
    SysFile file = SysCreateFile(path.c_str(), SysAccessReadWrite, SysShareNone);
    ASSERT_NE(file, nullptr);
    SysWriteFile(file, "x", 1);
    // A date or time out of range makes the call return false. The file time is checked only for
    // rows that set it, in seconds since 1970 as LastWrite gives them.
    EXPECT_EQ(SysSetFileTimeFromDos(file, row.Date, row.Time), row.Set) << row.Comment;
    SysCloseFile(file);
    if (row.Set) EXPECT_EQ(LastWrite(path), row.Expected) << row.Comment;
  }
}

TEST(Files, MovesReplaceOrNotAndDeletes) {
  const std::string folder = FreshFolder("files-move");
  const std::string first = folder + "\\lxn001.tmp", second = folder + "\\lxn002.tmp";
  const std::string target = folder + "\\target.dll", aside = folder + "\\lxo001.tmp";
  Put(first, "new");
  Put(second, "newer");
  Put(target, "old and longer");
  // Without replacing: refused where a file stands, and both stay as they were; made where none
  // stands.
  EXPECT_FALSE(SysMoveFileNoReplace(first.c_str(), target.c_str()));
  EXPECT_EQ(ReadBytes(first), "new");
  EXPECT_EQ(ReadBytes(target), "old and longer");
  // Moving the target aside frees its name, so the next move without replacing succeeds.
  EXPECT_TRUE(SysMoveFileNoReplace(target.c_str(), aside.c_str()));
  EXPECT_EQ(SysGetFileAttributes(target.c_str()), SysInvalidAttributes);
  EXPECT_TRUE(SysMoveFileNoReplace(first.c_str(), target.c_str()));
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(ReadBytes(aside), "old and longer");
  // Replacing.
  EXPECT_TRUE(SysMoveFileReplace(aside.c_str(), target.c_str()));
  EXPECT_EQ(ReadBytes(target), "old and longer");
  EXPECT_EQ(SysGetFileAttributes(aside.c_str()), SysInvalidAttributes);

  conformance::MakeFolder(folder + "\\dir");
  // A folder as the target refuses both kinds of move. A missing source fails, and nothing appears
  // at aside.
  EXPECT_FALSE(SysMoveFileReplace(second.c_str(), (folder + "\\dir").c_str())) << "a folder is not replaced";
  EXPECT_FALSE(SysMoveFileNoReplace(second.c_str(), (folder + "\\dir").c_str())) << "nor taken";
  EXPECT_FALSE(SysMoveFileNoReplace((folder + "\\none.tmp").c_str(), aside.c_str())) << "nothing to move";
  EXPECT_EQ(SysGetFileAttributes(aside.c_str()), SysInvalidAttributes);
  EXPECT_TRUE(SysDeleteFile(second.c_str()));
  // A second delete of the same file fails.
  EXPECT_FALSE(SysDeleteFile(second.c_str()));
}

TEST(Files, FlushesFilesByHandleOrByPath) {
  // What a flush does cannot be seen without a power cut (the posix layer's unit tests cut it);
  // what it accepts and refuses can.
  const std::string folder = FreshFolder("files-flush");
  const std::string path = folder + "\\quorlin.ini";
  SysFile file = SysCreateFile(path.c_str(), SysAccessWrite, SysShareNone);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SysWriteFile(file, "[S]\r\n", 5), 5);
  // A handle opened for writing only can be flushed; a null handle cannot.
  EXPECT_TRUE(SysFlushFile(file));
  SysCloseFile(file);
  EXPECT_FALSE(SysFlushFile(nullptr));
  EXPECT_EQ(ReadBytes(path), "[S]\r\n");

  struct Row {
    const char* Comment;
    std::string Path;
    bool Flushed;
  };
  conformance::MakeFolder(folder + "\\dir");
  Put(folder + "\\ro.ini", "[S]\r\n");
  conformance::SetReadOnly(folder + "\\ro.ini", true);
  // By path, an existing writable file is flushed; a missing file, a folder and a read-only file
  // are refused, and so, in 781, is a file held without sharing.
  const Row rows[] = {
      {"a file closed since it was written", path, true},
      {"a missing file", folder + "\\none.ini", false},
      {"a folder", folder + "\\dir", false},
      {"a read-only file", folder + "\\ro.ini", false},
  };
  for (const Row& row : rows) EXPECT_EQ(SysFlushFileByPath(row.Path.c_str()), row.Flushed) << row.Comment;
  void* held = conformance::HoldWithoutSharing(path);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(SysFlushFileByPath(path.c_str())) << "a file held without sharing";
  conformance::Release(held);
  conformance::SetReadOnly(folder + "\\ro.ini", false);
  // None of the flushes changed the file's bytes.
  EXPECT_EQ(ReadBytes(path), "[S]\r\n");
}

TEST(Files, FileHeldOpenWithoutSharingIsLeftAlone) {
  // Another program holds the target open without sharing it: everything that would replace,
  // truncate, move or delete it fails, and the file that was to replace it stays where it was.
  const std::string folder = FreshFolder("files-held");
  const std::string target = folder + "\\SSCE5332.dll";
  const std::string source = folder + "\\lxn001.tmp";
  Put(target, "engine in use");
  Put(source, "new engine");
  void* held = conformance::HoldWithoutSharing(target);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(SysMoveFileReplace(source.c_str(), target.c_str())) << "a move over it";
  EXPECT_EQ(SysCreateFile(target.c_str(), SysAccessReadWrite, SysShareNone), nullptr) << "creating over it";
  // Even a create that offers read sharing is refused.
  EXPECT_EQ(SysCreateFile(target.c_str(), SysAccessWrite, SysShareRead), nullptr) << "creating over it, sharing";
  EXPECT_FALSE(SysCopyFile(source.c_str(), target.c_str(), false)) << "a copy over it";
  EXPECT_FALSE(SysDeleteFile(target.c_str())) << "deleting it";
  EXPECT_FALSE(SysMoveFileReplace(target.c_str(), (folder + "\\aside.tmp").c_str())) << "moving it away";
  conformance::Release(held);
  // After the release, both files still hold their own bytes.
  EXPECT_EQ(ReadBytes(target), "engine in use");
  EXPECT_EQ(ReadBytes(source), "new engine");
  // Once it is closed, the move goes through.
  EXPECT_TRUE(SysMoveFileReplace(source.c_str(), target.c_str()));
  EXPECT_EQ(ReadBytes(target), "new engine");
}

TEST(Files, OpenForReadingReadsOnFromWhereItStopped) {
  const std::string folder = FreshFolder("files-read");
  const std::string path = folder + "\\ssce5332.dll";
  Put(path, "0123456789abcdefghij");
  SysFile file = SysOpenForReading(path.c_str());
  ASSERT_NE(file, nullptr);
  struct Row {
    const char* Comment;
    uint32_t Length;
    std::string Expected;  // the bytes read; the buffer beyond them stays as it was
  };
  // The rows share one handle and read in order from a 20-byte file: 8 bytes, then nothing, then
  // the remaining 12 although 50 are asked for, then nothing at the end.
  const Row rows[] = {
      {"a read shorter than the file", 8, "01234567"},
      {"a read of nothing", 0, ""},
      {"the next read goes on where the last one stopped, up to the end", 50, "89abcdefghij"},
      {"a read at the end gives nothing", 50, ""},
  };
  for (const Row& row : rows) {
    // Eight poisoned bytes follow the asked length; 833 checks that the first byte after what was
    // read is still poison, even for a read of nothing.
    std::vector<char> buffer(row.Length + 8, kPoison);
    EXPECT_EQ(SysReadFile(file, buffer.data(), row.Length), static_cast<int32_t>(row.Expected.size()))
        << row.Comment;
    EXPECT_EQ(std::string(buffer.data(), row.Expected.size()), row.Expected) << row.Comment;
    EXPECT_EQ(buffer[row.Expected.size()], kPoison) << row.Comment << ": nothing past what was read";
  }
  // Others may read it meanwhile.
  SysFile second = SysOpenForReading(path.c_str());
  EXPECT_NE(second, nullptr) << "a second reader";
  char byte = kPoison;
  EXPECT_EQ(SysReadFile(second, &byte, 1), 1) << "a second reader starts at the beginning";
  EXPECT_EQ(byte, '0');
  SysCloseFile(second);
  SysCloseFile(file);
  EXPECT_EQ(SysReadFile(nullptr, &byte, 1), -1) << "a read without a file fails";

  // A read-only file is read like any other.
  Put(folder + "\\ro.dll", "kept");
  conformance::SetReadOnly(folder + "\\ro.dll", true);
  file = SysOpenForReading((folder + "\\ro.dll").c_str());
  EXPECT_NE(file, nullptr) << "a read-only file";
  char bytes[8];
  std::memset(bytes, kPoison, sizeof bytes);
  // Asked for 8 bytes, the read gets the file's 4.
  EXPECT_EQ(SysReadFile(file, bytes, sizeof bytes), 4) << "a read-only file";
  EXPECT_EQ(std::string(bytes, 4), "kept");
  SysCloseFile(file);
  conformance::SetReadOnly(folder + "\\ro.dll", false);

  conformance::MakeFolder(folder + "\\dir.dll");
  // Holding the file being read gives the last refused row its case; a folder named like a DLL is
  // refused like a missing file.
  void* held = conformance::HoldWithoutSharing(path);
  ASSERT_NE(held, nullptr);
  struct Refused {
    const char* Comment;
    std::string Path;
  };
  const Refused refused[] = {
      {"a missing file", folder + "\\none.dll"},
      {"a folder", folder + "\\dir.dll"},
      {"a file in a missing folder", folder + "\\none\\x.dll"},
      {"a file that another program holds open without sharing", path},
  };
  for (const Refused& row : refused) {
    SysFile opened = SysOpenForReading(row.Path.c_str());
    EXPECT_EQ(opened, nullptr) << row.Comment;
    SysCloseFile(opened);
  }
  conformance::Release(held);
  // Released, the same file opens again.
  file = SysOpenForReading(path.c_str());
  EXPECT_NE(file, nullptr) << "once the other program has closed it";
  SysCloseFile(file);
}

TEST(Files, CopyReplacesUnlessAskedNotTo) {
  const std::string folder = FreshFolder("files-copy");
  const std::string source = folder + "\\user.tlx";
  Put(source, "#LID 24941\r\nword\r\n");
  conformance::SetLastWrite(source, 1592222400);
  const std::string target = folder + "\\copy.tlx";
  EXPECT_TRUE(SysCopyFile(source.c_str(), target.c_str(), false));
  EXPECT_EQ(ReadBytes(target), "#LID 24941\r\nword\r\n");
  // The copy keeps the source's last-write time.
  EXPECT_EQ(LastWrite(target), 1592222400) << "a copy keeps the date";
  Put(target, "other");
  // With its last argument true, a copy onto an existing file fails and keeps the target's bytes;
  // with false, in 893, it replaces them.
  EXPECT_FALSE(SysCopyFile(source.c_str(), target.c_str(), true));
  EXPECT_EQ(ReadBytes(target), "other");
  EXPECT_TRUE(SysCopyFile(source.c_str(), target.c_str(), false));
  EXPECT_EQ(ReadBytes(target), "#LID 24941\r\nword\r\n");
  // A missing source and a missing target folder both make the copy fail.
  EXPECT_FALSE(SysCopyFile((folder + "\\none.tlx").c_str(), target.c_str(), false));
  EXPECT_FALSE(SysCopyFile(source.c_str(), (folder + "\\none\\x.tlx").c_str(), false));
}

TEST(TextFile, WritesALineAndSharesOneStatus) {
  const std::string folder = FreshFolder("text-file");
  // Zero-initialised before its first create.
  SysTextFile text = {};
  SysTextCreate(&text, (folder + "\\user.tlx").c_str());
  SysTextWriteLine(&text, "#LID 24941");
  SysTextClose(&text);
  // After a close with no failure the status is 0, and the file holds the line with CR LF.
  EXPECT_EQ(SysTextIoResult(&text), 0);
  EXPECT_EQ(ReadBytes(folder + "\\user.tlx"), "#LID 24941\r\n");

  // Every step of a failed creation fails; the status is read once and then cleared.
  SysTextCreate(&text, (folder + "\\none\\user.tlx").c_str());
  SysTextWriteLine(&text, "#LID 24941");
  SysTextClose(&text);
  EXPECT_NE(SysTextIoResult(&text), 0);
  EXPECT_EQ(SysTextIoResult(&text), 0);

  // A name of PathBufferSize letters after the folder is longer than any path buffer. Only create
  // and close are called, and the status still reports the failure.
  const std::string tooLong = folder + "\\" + std::string(PathBufferSize, 'u');
  SysTextCreate(&text, tooLong.c_str());
  SysTextClose(&text);
  EXPECT_NE(SysTextIoResult(&text), 0);
}

TEST(Files, CreateNewMakesOnlyWhatIsNotThere) {
  const std::string folder = FreshFolder("files-create-new");
  const std::string lexicon = folder + "\\user.tlx";
  SysFile file = SysCreateNewFile(lexicon.c_str(), SysAccessWrite, SysShareRead);
  ASSERT_NE(file, nullptr) << "a file where none is";
  // The new file is written, so 943 can show that the refused creations did not truncate it.
  EXPECT_EQ(SysWriteFile(file, "#LID", 4), 4);
  SysCloseFile(file);
  conformance::MakeFolder(folder + "\\dir.tlx");
  struct Row {
    const char* Comment;
    std::string Path;
  };
  const Row refused[] = {
      {"an existing file", lexicon},
      {"a folder", folder + "\\dir.tlx"},
      {"a missing folder", folder + "\\none\\user.tlx"},
  };
  for (const Row& row : refused) {
    SysFile made = SysCreateNewFile(row.Path.c_str(), SysAccessReadWrite, SysShareNone);
    EXPECT_EQ(made, nullptr) << row.Comment;
    SysCloseFile(made);
  }
  EXPECT_EQ(ReadBytes(lexicon), "#LID") << "the existing file is not truncated";

  SysTextFile text = {};
  // SysTextCreate also refuses an existing file: the status is non-zero and the file keeps "#LID".
  SysTextCreate(&text, lexicon.c_str());
  SysTextWriteLine(&text, "#LID 24941");
  SysTextClose(&text);
  EXPECT_NE(SysTextIoResult(&text), 0) << "a text file over an existing one";
  EXPECT_EQ(ReadBytes(lexicon), "#LID");
}

TEST(Files, AppendLinesCreatesOrWritesAtTheEnd) {
  const std::string folder = FreshFolder("files-append");
  // The text starts with the CR LF that the file gets only where its last line was cut short.
  auto append = [](const std::string& path, const std::string& lines) {
    const std::string text = "\r\n" + lines;
    return SysAppendLines(path.c_str(), text.data(), static_cast<uint32_t>(text.size()));
  };
  const std::string log = folder + "\\setup.log";
  // A new file gets no line end before its first line: after three lines it is exactly
  // "one\r\ntwo\r\nthree\r\n".
  EXPECT_TRUE(append(log, "one\r\n")) << "a missing file is created";
  EXPECT_TRUE(append(log, "two\r\nthree\r\n")) << "an existing one is written at its end";
  EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\nthree\r\n");

  // What the file ends with decides whether the text needs a line end before it.
  struct Row {
    const char* Comment;
    std::string Before;
    std::string After;  // once "x\r\n" is appended
  };
  // The same path is rewritten by Put for each row. An empty file or one ending in "\n" takes the
  // text without its leading CR LF. "mac\r" gets a whole CR LF after its CR, since a CR alone ends
  // no line.
  const Row rows[] = {
      {"an empty file", "", "x\r\n"},
      {"a last line cut short gets its line end first", "cut sho", "cut sho\r\nx\r\n"},
      {"a line feed alone ends a line", "unix\n", "unix\nx\r\n"},
      {"a carriage return alone does not", "mac\r", "mac\r\r\nx\r\n"},
  };
  for (const Row& row : rows) {
    const std::string path = folder + "\\row.log";
    Put(path, row.Before);
    EXPECT_TRUE(append(path, "x\r\n")) << row.Comment;
    EXPECT_EQ(ReadBytes(path), row.After) << row.Comment;
  }

  Put(folder + "\\ro.log", "kept");
  conformance::SetReadOnly(folder + "\\ro.log", true);
  Put(folder + "\\held.log", "held");
  void* held = conformance::HoldWithoutSharing(folder + "\\held.log");
  ASSERT_NE(held, nullptr);
  conformance::MakeFolder(folder + "\\dir.log");
  // In these rows Before holds the path and After the bytes the file must keep; "" means nothing
  // is checked.
  const Row refused[] = {
      {"a read-only file", folder + "\\ro.log", "kept"},
      {"a file held without sharing", folder + "\\held.log", ""},
      {"a folder", folder + "\\dir.log", ""},
      {"a missing folder", folder + "\\none\\x.log", ""},
  };
  for (const Row& row : refused) {
    EXPECT_FALSE(append(row.Before, "x\r\n")) << row.Comment;
    if (!row.After.empty()) EXPECT_EQ(ReadBytes(row.Before), row.After) << row.Comment;
  }
  // ReadBytes gives "<missing>" for an absent file, so the failed append made neither the file nor
  // its folder.
  EXPECT_EQ(ReadBytes(folder + "\\none\\x.log"), "<missing>") << "no folder is made";
  conformance::Release(held);
  // After the release, the held file still holds only its own bytes.
  EXPECT_EQ(ReadBytes(folder + "\\held.log"), "held") << "a file held without sharing";
  conformance::SetReadOnly(folder + "\\ro.log", false);
}

TEST(Files, FullPathsAsWindowsMakesThem) {
  // The current folder becomes the root of C:, so the relative rows resolve from "C:\". The D:
  // rows expect "D:\" as that drive's current folder.
  conformance::EnterRootOfC();
  struct Row {
    const char* Comment;
    const char* Path;
    const char* Full;
  };
  const Row rows[] = {
      {"a relative folder", "TARN", "C:\\TARN"},
      {"the current folder", ".", "C:\\"},
      {"up from the current folder", "..\\TARN", "C:\\TARN"},
      {"from the root of the current drive", "\\TARN", "C:\\TARN"},
      {"drive-relative", "C:TARN", "C:\\TARN"},
      {"drive-relative on another drive", "D:TARN", "D:\\TARN"},
      {"a drive alone is its current folder", "C:", "C:\\"},
      {"the drive letter as written", "d:tarn", "d:\\tarn"},
      {"a trailing separator stays", "C:\\TARN\\", "C:\\TARN\\"},
      {"a last \".\" goes with its separator", "C:\\TARN\\.", "C:\\TARN"},
      {"\"..\" goes up", "C:\\TARN\\x\\..", "C:\\TARN"},
      {"never above the root", "C:\\a\\..\\..\\..\\b", "C:\\b"},
      {"\"/\" is a separator", "C:/TARN", "C:\\TARN"},
      {"two separators are one", "C:\\TARN\\\\sub", "C:\\TARN\\sub"},
      {"trailing dots and blanks of the last part go", "C:\\TARN. ", "C:\\TARN"},
      {"a last part of blanks leaves its separator", "C:\\TARN\\ ", "C:\\TARN\\"},
      {"leading blanks stay", "  TARN", "C:\\  TARN"},
      {"a file's trailing dot goes", "x\\ssce5332.dll.", "C:\\x\\ssce5332.dll"},
  };
  for (const Row& row : rows) {
    char full[PathBufferSize];
    std::memset(full, kPoison, sizeof full);
    // The result is the length without the NUL, checked against strlen of the expected path.
    const uint32_t length = SysGetFullPathName(row.Path, full, sizeof full);
    EXPECT_EQ(length, std::strlen(row.Full)) << row.Comment;
    EXPECT_STREQ(full, row.Full) << row.Comment;
  }
  // A buffer one short gets nothing and the size it needs; one that fits exactly gets the path.
  char full[9];
  std::memset(full, kPoison, sizeof full);
  EXPECT_EQ(SysGetFullPathName("C:\\TARN\\x", full, sizeof full), 10u) << "the size needed, NUL included";
  EXPECT_EQ(full[0], kPoison) << "nothing is copied into a buffer too small";
  char exact[10];
  // Ten bytes fit the 9 characters and the NUL: the call copies the path and returns 9.
  EXPECT_EQ(SysGetFullPathName("C:\\TARN\\x", exact, sizeof exact), 9u);
  EXPECT_STREQ(exact, "C:\\TARN\\x");
  EXPECT_EQ(SysGetFullPathName("", exact, sizeof exact), 0u) << "an empty path";
}

// ---------------------------------------------------------------------------------------------
// The process

// ---------------------------------------------------------------------------------------------
// Errors

TEST(Errors, EachFailureLeavesTheCodeWindowsGives) {
  const std::string folder = FreshFolder("errors");
  Put(folder + "\\ro.dat", "old");
  conformance::SetReadOnly(folder + "\\ro.dat", true);
  Put(folder + "\\a.dat", "a");
  Put(folder + "\\held.dat", "held");
  Put(folder + "\\ro.ini", "[S]\r\nk=v\r\n");
  conformance::SetReadOnly(folder + "\\ro.ini", true);
  conformance::MakeFolder(folder + "\\dir");
  // missing and deep tell a file not found apart from a path not found.
  const std::string missing = folder + "\\none.dat", deep = folder + "\\none\\a.dat";
  void* held = conformance::HoldWithoutSharing(folder + "\\held.dat");
  ASSERT_NE(held, nullptr);

  // Each row makes one call that must fail; the code is read right after it.
  struct Row {
    const char* Comment;
    std::function<bool()> Fails;  // makes the call; true when it failed
    uint32_t Code;
  };
  // noFile closes whatever handle came back, so a call that succeeds by mistake leaves no file
  // open. It reports only whether the handle was null.
  auto noFile = [](SysFile file) {
    SysCloseFile(file);
    return file == nullptr;
  };
  // Shared by both search rows.
  SysFindData found;
  // The codes tell close cases apart. A new file where one exists, or a copy that may not replace,
  // gives SysErrorFileExists, even onto a read-only file. A move without replacing, onto a file or
  // a folder, gives SysErrorAlreadyExists.
  const Row rows[] = {
      {"attributes of a missing file", [&] { return SysGetFileAttributes(missing.c_str()) == SysInvalidAttributes; },
       SysErrorFileNotFound},
      {"attributes in a missing folder", [&] { return SysGetFileAttributes(deep.c_str()) == SysInvalidAttributes; },
       SysErrorPathNotFound},
      {"a search that finds nothing", [&] { return SysFindFirstFile((folder + "\\*.clx").c_str(), &found) == nullptr; },
       SysErrorFileNotFound},
      {"a search in a missing folder",
       [&] { return SysFindFirstFile((folder + "\\none\\*.clx").c_str(), &found) == nullptr; }, SysErrorPathNotFound},
      {"creating over a read-only file",
       [&] { return noFile(SysCreateFile((folder + "\\ro.dat").c_str(), SysAccessReadWrite, SysShareNone)); },
       SysErrorAccessDenied},
      {"creating over a folder",
       [&] { return noFile(SysCreateFile((folder + "\\dir").c_str(), SysAccessReadWrite, SysShareNone)); },
       SysErrorAccessDenied},
      {"creating in a missing folder",
       [&] { return noFile(SysCreateFile(deep.c_str(), SysAccessReadWrite, SysShareNone)); }, SysErrorPathNotFound},
      {"creating a name with '?'",
       [&] { return noFile(SysCreateFile((folder + "\\a?.dat").c_str(), SysAccessReadWrite, SysShareNone)); },
       SysErrorInvalidName},
      {"creating over a file held without sharing",
       [&] { return noFile(SysCreateFile((folder + "\\held.dat").c_str(), SysAccessReadWrite, SysShareNone)); },
       SysErrorSharingViolation},
      {"a new file where one exists",
       [&] { return noFile(SysCreateNewFile((folder + "\\a.dat").c_str(), SysAccessWrite, SysShareRead)); },
       SysErrorFileExists},
      {"reading a missing file", [&] { return noFile(SysOpenForReading(missing.c_str())); }, SysErrorFileNotFound},
      {"deleting a missing file", [&] { return !SysDeleteFile(missing.c_str()); }, SysErrorFileNotFound},
      {"deleting a read-only file", [&] { return !SysDeleteFile((folder + "\\ro.dat").c_str()); }, SysErrorAccessDenied},
      {"deleting a file held without sharing", [&] { return !SysDeleteFile((folder + "\\held.dat").c_str()); },
       SysErrorSharingViolation},
      {"moving a missing file", [&] { return !SysMoveFileReplace(missing.c_str(), (folder + "\\b.dat").c_str()); },
       SysErrorFileNotFound},
      {"a copy that may not replace",
       [&] { return !SysCopyFile((folder + "\\a.dat").c_str(), (folder + "\\ro.dat").c_str(), true); },
       SysErrorFileExists},
      {"a profile write into a read-only file",
       [&] { return !SysWritePrivateProfileString("S", "k", "w", (folder + "\\ro.ini").c_str()); },
       SysErrorAccessDenied},
      {"a profile write in a missing folder",
       [&] { return !SysWritePrivateProfileString("S", "k", "w", (folder + "\\none\\a.ini").c_str()); },
       SysErrorPathNotFound},
      {"a write without a file", [&] { return SysWriteFile(nullptr, "x", 1) == -1; }, SysErrorInvalidHandle},
      {"a move without replacing onto a file",
       [&] { return !SysMoveFileNoReplace((folder + "\\a.dat").c_str(), (folder + "\\ro.dat").c_str()); },
       SysErrorAlreadyExists},
      {"a move without replacing onto a folder",
       [&] { return !SysMoveFileNoReplace((folder + "\\a.dat").c_str(), (folder + "\\dir").c_str()); },
       SysErrorAlreadyExists},
      {"a flush without a file", [&] { return !SysFlushFile(nullptr); }, SysErrorInvalidHandle},
      {"flushing a missing file", [&] { return !SysFlushFileByPath(missing.c_str()); }, SysErrorFileNotFound},
      {"flushing a read-only file", [&] { return !SysFlushFileByPath((folder + "\\ro.dat").c_str()); },
       SysErrorAccessDenied},
      {"flushing a file held without sharing", [&] { return !SysFlushFileByPath((folder + "\\held.dat").c_str()); },
       SysErrorSharingViolation},
      {"appending to a read-only file",
       [&] { return !SysAppendLines((folder + "\\ro.dat").c_str(), "\r\nx\r\n", 5); }, SysErrorAccessDenied},
      {"appending in a missing folder", [&] { return !SysAppendLines(deep.c_str(), "\r\nx\r\n", 5); },
       SysErrorPathNotFound},
      {"appending to a file held without sharing",
       [&] { return !SysAppendLines((folder + "\\held.dat").c_str(), "\r\nx\r\n", 5); }, SysErrorSharingViolation},
  };
  for (const Row& row : rows) {
    // ASSERT stops the test at the first call that does not fail, since the code read next would
    // say nothing about that call.
    ASSERT_TRUE(row.Fails()) << row.Comment;
    // The code is read right after the call, before any other system call can change it.
    EXPECT_EQ(SysGetLastError(), row.Code) << row.Comment;
  }
  conformance::Release(held);
  conformance::SetReadOnly(folder + "\\ro.dat", false);
  conformance::SetReadOnly(folder + "\\ro.ini", false);
}

TEST(Errors, TextsAreTheSystemsOwn) {
  const uint32_t codes[] = {SysErrorFileNotFound, SysErrorPathNotFound, SysErrorAccessDenied, SysErrorInvalidHandle,
                            SysErrorSharingViolation, SysErrorFileExists, SysErrorInvalidParameter, SysErrorDiskFull,
                            SysErrorInvalidName, SysErrorNameTooLong, SysErrorResourceNameNotFound,
                            SysErrorNotReady, SysErrorAlreadyExists};
  // Each code's text must be longer than five characters, on one line, and end with a full stop.
  for (uint32_t code : codes) {
    char text[300];
    std::memset(text, kPoison, sizeof text);
    SysFormatError(code, text, sizeof text);
    const std::string got = text;
    EXPECT_GT(got.size(), 5u) << code;
    EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos) << code << ": no line end";
    EXPECT_EQ(got.back(), '.') << code << ": a sentence, ended";
  }
  // Windows' own words. A known Wine difference: Wine's system texts are shorter ("Access denied.").
  char text[300];
  SysFormatError(SysErrorAccessDenied, text, sizeof text);
  // IsWindows() marks the win32 backend under Wine, whose text is the shorter one.
  EXPECT_STREQ(text, conformance::IsWindows() ? "Access denied." : "Access is denied.");
  // Cut to the buffer, and nothing for a code that the system has no text for.
  std::memset(text, kPoison, sizeof text);
  // With 7 bytes the text is cut to "Access" and its NUL, the first six characters of either
  // wording.
  SysFormatError(SysErrorAccessDenied, text, 7);
  EXPECT_EQ(std::string(text, 7), std::string("Access\0", 7));
  std::memset(text, kPoison, sizeof text);
  SysFormatError(0xFFFFFFF0u, text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST(Process, ClaimsAnInstanceOnceAcrossTheMachine) {
  // Names of this test run alone, so that another run of the rows at the same time cannot meet
  // them.
  const std::string name = "LexorinConformance" + std::to_string(std::time(nullptr)) + "-" +
                           std::to_string(reinterpret_cast<uintptr_t>(&name) & 0xFFFF);
  EXPECT_TRUE(SysClaimInstance(name.c_str())) << "the first claim";
  // A second claim of the same name in the same process fails, while a new name succeeds.
  EXPECT_FALSE(SysClaimInstance(name.c_str())) << "a second claim of the same name";
  EXPECT_TRUE(SysClaimInstance((name + "-other").c_str())) << "another name";
  EXPECT_TRUE(conformance::ClaimSeenMachineWide(name)) << "the claim belongs to the machine, not the session";
  EXPECT_FALSE(conformance::ClaimSeenMachineWide(name + "-never")) << "a name nobody claimed";
}

TEST(Process, GivesTheTemporaryFolderOfTmpOrTemp) {
  const char* const names[] = {"TMP", "TEMP"};
  std::string saved[2];
  bool had[2];
  // TMP and TEMP are saved here and set back in 1223, so the rows leave the environment as it was.
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  struct Row {
    const char* Comment;
    const char* Tmp;   // null: not set
    const char* Temp;
    const char* Folder;
  };
  const Row rows[] = {
      {"TMP first", "C:\\tmpdir", "D:\\t", "C:\\tmpdir\\"},
      {"a separator at its end is not doubled", "C:\\tmpdir\\", nullptr, "C:\\tmpdir\\"},
      {"made full", "C:\\tmpdir\\..\\other", nullptr, "C:\\other\\"},
      {"TEMP without TMP", nullptr, "D:\\t", "D:\\t\\"},
  };
  for (const Row& row : rows) {
    // A null value leaves the variable unset for that row.
    conformance::SetEnvironment("TMP", row.Tmp);
    conformance::SetEnvironment("TEMP", row.Temp);
    char folder[PathBufferSize];
    std::memset(folder, kPoison, sizeof folder);
    EXPECT_EQ(SysGetTempPath(folder, sizeof folder), std::strlen(row.Folder)) << row.Comment;
    EXPECT_STREQ(folder, row.Folder) << row.Comment;
  }
  char small[4];
  std::memset(small, kPoison, sizeof small);
  // The 4-byte buffer cannot hold the last row's "D:\t\", 5 characters. The result is 6, the size
  // needed with its NUL.
  EXPECT_EQ(SysGetTempPath(small, sizeof small), 6u) << "the size needed, NUL included";
  for (int i = 0; i < 2; ++i) conformance::SetEnvironment(names[i], had[i] ? saved[i].c_str() : nullptr);
}

TEST(Process, SleepsAboutAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  // Asked for 200 ms, the sleep must last at least 190 ms and less than 2 seconds.
  SysSleep(200);
  const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(slept.count(), 190);
  EXPECT_LT(slept.count(), 2000);
}

// Seconds since 1970 of a date and time in UTC (the proleptic Gregorian calendar).
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  // The year is counted from March, so that 29 February is the last day of its year. For
  // 1970-01-01, y is 1969, era 4 and yearOfEra 369.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  // This counts the days before the month in a year from March. For January, (153 × 10 + 2) / 5 =
  // 306, and day 1 adds nothing.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 days make 400 years, and 719468 moves the count to 1970. For 1970-01-01: 4 × 146097 +
  // (369 × 365 + 92 - 3 + 306) - 719468 = 584388 + 135080 - 719468 = 0.
  const int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

TEST(Process, GivesTheLocalTime) {
  // Run with TZ=UTC: the local time is then the UTC time.
  SysTime now;
  std::memset(&now, kPoison, sizeof now);
  // The time given is in whole seconds, so it must fall between the two std::time readings taken
  // around the call.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  SysGetLocalTime(&now);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  const int64_t given = UtcSeconds(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);
  EXPECT_GE(given, before);
  EXPECT_LE(given, after);
}

TEST(Process, GivesItsCommandLine) {
  // The program's own name comes first, in double quotes when it holds blanks; arguments follow.
  const std::string line = SysGetCommandLine();
  // A line that starts with a double quote ends the program's name at the next quote; otherwise
  // the name ends at the first blank. The quoted name keeps its opening quote, which does not
  // matter for the search.
  const size_t end = line.rfind('"', 0) == 0 ? line.find('"', 1) : line.find(' ');
  const std::string program = line.substr(0, end == std::string::npos ? line.size() : end);
  EXPECT_NE(program.find("conformance_tests"), std::string::npos) << line;
}

}  // namespace
