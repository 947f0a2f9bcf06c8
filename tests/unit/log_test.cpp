// The log of /LOG=: every line led by the time, lines that could not be written counted on the next
// one that can (in this run or a later one), failures with their code and text.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "setup/setup.h"

#include "drive_root.h"

namespace fs = std::filesystem;

namespace {

// A log in C:\setup.log of a fresh drive root; the temporary folder is C:\temp.
class Log : public DriveRoot {
 protected:
  void SetUp() override {
    DriveRoot::SetUp();
    fs::create_directories(Linux("c/temp"));
    ::setenv("TEMP", "C:\\temp", 1);
    ::unsetenv("TMP");
    NewRun();
  }
  void TearDown() override {
    ::Setup.Options.LogPath[0] = 0;
    NewRun();
    ::unsetenv("TEMP");
    DriveRoot::TearDown();
  }
  // What a new process starts with.
  void NewRun() {
    std::strcpy(::Setup.Options.LogPath, "C:\\setup.log");
    ::Setup.LogLinesLost = 0;
    ::Setup.LogStarted = false;
    ::Setup.LogLinesKept = false;
  }
  std::string LogFile() const { return Linux("c/setup.log"); }
  // The log's lines without their time leads; a line without a lead fails the test.
  std::string Logged() const {
    const std::string bytes = Get("c/setup.log");
    std::string lines;
    for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = bytes.substr(start, end - start);
      static const char kShape[] = "dddd-dd-dd dd:dd:dd ";
      bool led = line.size() >= sizeof kShape - 1;
      for (size_t i = 0; led && i + 1 < sizeof kShape; ++i) {
        led = kShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == kShape[i];
      }
      EXPECT_TRUE(led) << "no time lead: " << line;
      if (!led) continue;
      lines += line.substr(20) + "\n";
    }
    return lines;
  }
};

TEST_F(Log, EveryLineStartsWithTheLocalTime) {
  ::setenv("TZ", "UTC", 1);
  const time_t before = std::time(nullptr);
  LogLine({"start: /S"});
  const time_t after = std::time(nullptr);
  const std::string bytes = Get("c/setup.log");
  ASSERT_EQ(bytes.size(), 20u + 9u + 2u) << bytes;
  EXPECT_EQ(bytes.substr(19), " start: /S\r\n");
  struct tm fields = {};
  ASSERT_NE(::strptime(bytes.substr(0, 19).c_str(), "%Y-%m-%d %H:%M:%S", &fields), nullptr) << bytes;
  const time_t logged = ::timegm(&fields);
  EXPECT_GE(logged, before);
  EXPECT_LE(logged, after);
}

TEST_F(Log, LinesThatCouldNotBeWrittenAreCountedOnTheNextOne) {
  // One lost line is counted as well as several.
  for (uint32_t lost : {1u, 2u}) {
    fs::remove(LogFile());
    NewRun();
    LogLine({"first"});
    ::chmod(LogFile().c_str(), 0444);
    for (uint32_t i = 0; i < lost; ++i) LogLine({"lost: ", "two pieces"});
    EXPECT_EQ(::Setup.LogLinesLost, lost);
    EXPECT_EQ(Logged(), "first\n");

    ::chmod(LogFile().c_str(), 0644);
    LogLine({"fourth"});
    LogLine({"fifth"});
    EXPECT_EQ(::Setup.LogLinesLost, 0u);
    EXPECT_EQ(Logged(), "first\nlost: lines not written before this one: " +
                            std::to_string(lost) + "\nfourth\nfifth\n");
    EXPECT_EQ(Get("c/temp/lexorin-setup.lost").find("Lines"), std::string::npos) << "the count goes once it is said";
  }
}

TEST_F(Log, LinesLostUntilTheEndOfARunAreCountedByALaterRun) {
  LogLine({"first"});
  ::chmod(LogFile().c_str(), 0444);
  LogLine({"second"});
  LogLine({"outcome: installed, exit code 0"});
  EXPECT_NE(Get("c/temp/lexorin-setup.lost").find("Lines=2"), std::string::npos) << "the count waits for a later run";

  // A later run into another log does not take the count; one into this log does.
  NewRun();
  std::strcpy(::Setup.Options.LogPath, "C:\\other.log");
  LogLine({"start: other"});
  EXPECT_EQ(Get("c/other.log").substr(20), "start: other\r\n");
  NewRun();
  std::strcpy(::Setup.Options.LogPath, "c:\\SETUP.LOG");
  ::chmod(LogFile().c_str(), 0644);
  LogLine({"start: later"});
  EXPECT_EQ(Logged(), "first\nlost: lines not written before this one: 2\nstart: later\n");
  EXPECT_EQ(Get("c/temp/lexorin-setup.lost").find("Lines"), std::string::npos);
}

TEST_F(Log, CarriageReturnsAreWrittenAsBackslashR) {
  LogLine({"box: \"Error\" one\rtwo\r\r", "three"});
  EXPECT_EQ(Logged(), "box: \"Error\" one\\rtwo\\r\\rthree\n");
}

TEST_F(Log, AFailureNamesTheOperationTheFileAndItsCode) {
  // The second failure leaves a code of its own after the first was logged: each line has its own.
  ASSERT_FALSE(SysDeleteFile("C:\\none.dll"));
  LogFailure("DeleteFile", "C:\\none.dll");
  Put("c/ro.ini", "[S]\r\nk=v\r\n");
  ::chmod(Linux("c/ro.ini").c_str(), 0444);
  ASSERT_FALSE(SysWritePrivateProfileString("S", "k", "w", "C:\\ro.ini"));
  LogFailure("WritePrivateProfileString", "C:\\ro.ini [S] k");
  EXPECT_EQ(Logged(),
            "failed: DeleteFile C:\\none.dll: error 2: The system cannot find the file specified.\n"
            "failed: WritePrivateProfileString C:\\ro.ini [S] k: error 5: Access is denied.\n");
}

TEST_F(Log, NothingIsWrittenWithoutALog) {
  ::Setup.Options.LogPath[0] = 0;
  LogLine({"nowhere"});
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(::Setup.LogLinesLost, 0u);
}

}  // namespace
