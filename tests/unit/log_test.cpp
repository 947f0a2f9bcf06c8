// The log of /LOG=: lines that could not be written are counted, and the count is said on the
// next line that can be written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "setup/setup.h"

namespace fs = std::filesystem;

namespace {

class Log : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lexorin-log-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ + "/c/windows");
    ::setenv("LEXORIN_ROOT", root_.c_str(), 1);
    std::strcpy(::Setup.Options.LogPath, "C:\\setup.log");
    ::Setup.LogLinesLost = 0;
  }
  void TearDown() override {
    ::Setup.Options.LogPath[0] = 0;
    ::Setup.LogLinesLost = 0;
    std::error_code error;
    fs::permissions(LogFile(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
    ::unsetenv("LEXORIN_ROOT");
  }
  std::string LogFile() const { return root_ + "/c/setup.log"; }
  std::string Logged() const {
    std::ifstream in(LogFile(), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string root_;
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

TEST_F(Log, NothingIsWrittenWithoutALog) {
  ::Setup.Options.LogPath[0] = 0;
  LogLine({"nowhere"});
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(::Setup.LogLinesLost, 0u);
}

}  // namespace
