// The log of /LOG=: lines that could not be written are counted, and the count is said on the
// next line that can be written.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "setup/setup.h"

#include "drive_root.h"

namespace fs = std::filesystem;

namespace {

// A log in C:\setup.log of a fresh drive root.
class Log : public DriveRoot {
 protected:
  void SetUp() override {
    DriveRoot::SetUp();
    std::strcpy(::Setup.Options.LogPath, "C:\\setup.log");
    ::Setup.LogLinesLost = 0;
  }
  void TearDown() override {
    ::Setup.Options.LogPath[0] = 0;
    ::Setup.LogLinesLost = 0;
    DriveRoot::TearDown();
  }
  std::string LogFile() const { return Linux("c/setup.log"); }
  std::string Logged() const { return Get("c/setup.log"); }
};

TEST_F(Log, LinesThatCouldNotBeWrittenAreCountedOnTheNextOne) {
  LogLine({"first"});
  ::chmod(LogFile().c_str(), 0444);
  LogLine({"second"});
  LogLine({"third: ", "two pieces"});
  EXPECT_EQ(::Setup.LogLinesLost, 2u);
  EXPECT_EQ(Logged(), "first\r\n");

  ::chmod(LogFile().c_str(), 0644);
  LogLine({"fourth"});
  LogLine({"fifth"});
  EXPECT_EQ(::Setup.LogLinesLost, 0u);
  EXPECT_EQ(Logged(), "first\r\n(2 earlier lines could not be written to this log)\r\nfourth\r\nfifth\r\n");
}

TEST_F(Log, CarriageReturnsAreWrittenAsBackslashR) {
  LogLine({"box \"Error\": one\rtwo\r\r", "three"});
  EXPECT_EQ(Logged(), "box \"Error\": one\\rtwo\\r\\rthree\r\n");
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
            "failed: DeleteFile C:\\none.dll: error 2: The system cannot find the file specified.\r\n"
            "failed: WritePrivateProfileString C:\\ro.ini [S] k: error 5: Access is denied.\r\n");
}

TEST_F(Log, NothingIsWrittenWithoutALog) {
  ::Setup.Options.LogPath[0] = 0;
  LogLine({"nowhere"});
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(::Setup.LogLinesLost, 0u);
}

}  // namespace
