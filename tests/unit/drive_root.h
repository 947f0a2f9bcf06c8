// A fresh drive root for tests of the posix layer and of the code above it: LEXORIN_ROOT names a
// new folder with drives C (holding C:\windows) and D, which goes again after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class DriveRoot : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lexorin-layer-XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/c/windows");
    std::filesystem::create_directories(root_ + "/d");
    ::setenv("LEXORIN_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root_, error)) {
      std::filesystem::permissions(item.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(root_, error);
    ::unsetenv("LEXORIN_ROOT");
  }
  // The Linux path of `relative` ("c/TARN/quorlin.ini") under the root.
  std::string Linux(const std::string& relative) const { return root_ + "/" + relative; }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Linux(relative)).parent_path());
    std::ofstream(Linux(relative), std::ios::binary) << bytes;
  }
  // The bytes of the file at `relative`; "" when it is missing.
  std::string Get(const std::string& relative) const {
    std::ifstream in(Linux(relative), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string root_;
};
