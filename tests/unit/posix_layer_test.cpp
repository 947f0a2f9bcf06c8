// What the posix layer promises beyond what Windows and it share (those rows are in
// tests/conformance): how drives and names are mapped, that an INI edit keeps every other byte,
// and that Windows' rules on attributes hold when the tests run as root.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix.h"

#include "drive_root.h"

namespace fs = std::filesystem;

namespace {

// What the layer promises of its own, on a fresh drive root.
using PosixLayer = DriveRoot;

// Another process that makes a file at the worst moment: the next creation of an entry named
// `Name` (an openat with O_CREAT, which every creation of the layer is) first finds the entry made
// by someone else, holding `Bytes`. The test binary is linked with --wrap=openat for it.
struct {
  std::string Name;
  std::string Bytes;
} Interloper;

extern "C" int __real_openat(int folder, const char* name, int flags, ...);

extern "C" int __wrap_openat(int folder, const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if ((flags & O_CREAT) != 0 && !Interloper.Name.empty() && Interloper.Name == name) {
    const int theirs = __real_openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (theirs >= 0) {
      const ssize_t written = ::write(theirs, Interloper.Bytes.data(), Interloper.Bytes.size());
      static_cast<void>(written);
      ::close(theirs);
    }
    Interloper.Name.clear();
  }
  return __real_openat(folder, name, flags, mode);
}

TEST_F(PosixLayer, MapsDrivesAndNamesWithoutRegardToCase) {
  Put("c/Tarn/Users/Anna/x.txt", "x");
  struct Row {
    const char* Windows;
    posix::MapResult Result;
    const char* Linux;  // below the root
    bool Exists;
  };
  const Row rows[] = {
      {"C:\\TARN\\users\\ANNA\\X.TXT", posix::MapResult::Ok, "c/Tarn/Users/Anna/x.txt", true},
      {"c:/tarn/users/anna/x.txt", posix::MapResult::Ok, "c/Tarn/Users/Anna/x.txt", true},  // "/" as "\"
      {"\\TARN\\x", posix::MapResult::Ok, "c/Tarn/x", false},            // no drive: drive C
      {"TARN\\Users", posix::MapResult::Ok, "c/Tarn/Users", true},       // relative to C:\ .
      {"D:new\\file", posix::MapResult::Ok, "d/new/file", false},        // drive-relative: its root
      {"C:\\TARN\\..\\..\\..\\TARN", posix::MapResult::Ok, "c/Tarn", true},  // never above the drive
      {"C:\\TARN\\.\\\\Users\\", posix::MapResult::Ok, "c/Tarn/Users", true},  // "." and empty parts
      {"C:\\TARN.. \\Users", posix::MapResult::Ok, "c/Tarn/Users", true},  // trailing dots and blanks
      {"E:\\x", posix::MapResult::NoDrive, "", false},                   // no folder for drive E
      {"::users\\anna", posix::MapResult::Invalid, "", false},           // ":" in a name
      {"C:\\TARN\\a*b", posix::MapResult::Invalid, "", false},           // wildcards are not names
      {"\\\\server\\share\\x", posix::MapResult::Invalid, "", false},    // UNC paths not provided
      {"", posix::MapResult::Invalid, "", false},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    posix::MappedPath mapped;
    EXPECT_EQ(posix::MapPath(rows[i].Windows, &mapped), rows[i].Result) << "row " << i;
    if (rows[i].Result != posix::MapResult::Ok) continue;
    EXPECT_EQ(mapped.Linux, Linux(rows[i].Linux)) << "row " << i;
    EXPECT_EQ(mapped.Exists, rows[i].Exists) << "row " << i;
  }
}

TEST_F(PosixLayer, RefusesPathsOfMaxPathCharactersOrMore) {
  posix::MappedPath mapped;
  const std::string longest = "C:\\" + std::string(MaxPathLength - 3, 'a');
  EXPECT_EQ(posix::MapPath(longest.c_str(), &mapped), posix::MapResult::Ok);
  EXPECT_EQ(posix::MapPath((longest + "a").c_str(), &mapped), posix::MapResult::TooLong);
}

TEST_F(PosixLayer, WildcardsOnlyInTheLastPartOfASearch) {
  posix::MappedPath mapped;
  EXPECT_EQ(posix::MapPath("C:\\TARN\\*.clx", &mapped, true), posix::MapResult::Ok);
  EXPECT_EQ(posix::MapPath("C:\\T*\\x.clx", &mapped, true), posix::MapResult::Invalid);
}

TEST_F(PosixLayer, IniWriteKeepsEveryOtherByte) {
  // Odd spacing, a comment, blank lines, LF-only endings and a last line without a break: a
  // Windows edit keeps them all.
  const std::string before =
      "; host settings\r\n[Common]\r\n  Version = 42  \r\n\r\n[SSCE]\nHelpFile = old.hlp\n"
      "Other=1\n\n[Users]\r\n::users\\anna=x";
  Put("c/ini/q.ini", before);
  ASSERT_TRUE(SysWritePrivateProfileString("ssce", "HELPFILE", "C:\\TARN\\ssce.hlp", "C:\\ini\\q.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE", "MainLexPath", "C:\\TARN", "C:\\ini\\q.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("Users", "::users\\ben", "y", "C:\\ini\\q.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("Spell Check", "Engine32", "e.dll", "C:\\ini\\q.ini"));
  EXPECT_EQ(Get("c/ini/q.ini"),
            "; host settings\r\n[Common]\r\n  Version = 42  \r\n\r\n[SSCE]\nHelpFile=C:\\TARN\\ssce.hlp\n"
            "Other=1\nMainLexPath=C:\\TARN\r\n\n[Users]\r\n::users\\anna=x\r\n::users\\ben=y\r\n"
            "[Spell Check]\r\nEngine32=e.dll\r\n");
}

TEST_F(PosixLayer, BrokenIniFilesReadAsWellAsTheyCan) {
  struct Row {
    const char* Comment;
    std::string Bytes;
    const char* Expected;  // the value of [Common] Version (two characters at most), or "-"
  };
  const Row rows[] = {
      {"NUL bytes end the text of their line", std::string("[Common]\r\nVersion=42\0junk\r\n", 24), "42"},
      {"a header without its bracket is no section", "[Common\r\nVersion=42\r\n", "-"},
      {"an empty section name", "[]\r\nVersion=42\r\n[Common]\r\nVersion=43", "43"},
      {"carriage returns alone end lines too", "[Common]\rVersion=42\r", "42"},
      {"a line of a megabyte", "[Common]\r\nVersion=" + std::string(1 << 20, '4') + "\r\n", "44"},
      {"an empty file", "", "-"},
  };
  for (const Row& row : rows) {
    Put("c/broken.ini", row.Bytes);
    char buffer[3];
    SysGetPrivateProfileString("Common", "Version", "-", buffer, sizeof buffer, "C:\\broken.ini");
    EXPECT_STREQ(buffer, row.Expected) << row.Comment;
    // A write keeps whatever it does not change.
    ASSERT_TRUE(SysWritePrivateProfileString("SSCE", "HelpFile", "h", "C:\\broken.ini")) << row.Comment;
    EXPECT_EQ(Get("c/broken.ini").substr(0, row.Bytes.size()), row.Bytes) << row.Comment;
  }
}

TEST_F(PosixLayer, IniWriteThatChangesNothingLeavesTheFile) {
  // The value the key has already, and removals of what is not there: the file is not written.
  const std::string bytes = "[S]\r\n  k =  v  \r\nq=\"x\"\n";
  Put("c/q.ini", bytes);
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Linux("c/q.ini").c_str(), old, 0), 0);
  EXPECT_TRUE(SysWritePrivateProfileString("s", " K ", "  v", "C:\\q.ini"));
  EXPECT_TRUE(SysWritePrivateProfileString("S", "q", "\"x\"", "C:\\q.ini"));
  EXPECT_TRUE(SysWritePrivateProfileString("S", "none", nullptr, "C:\\q.ini"));
  EXPECT_TRUE(SysWritePrivateProfileString("None", nullptr, nullptr, "C:\\q.ini"));
  EXPECT_EQ(Get("c/q.ini"), bytes);
  struct stat info;
  ASSERT_EQ(::stat(Linux("c/q.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  // A value that differs only in its quotes is another value.
  EXPECT_TRUE(SysWritePrivateProfileString("S", "q", "x", "C:\\q.ini"));
  EXPECT_EQ(Get("c/q.ini"), "[S]\r\n  k =  v  \r\nq=x\n");
}

TEST_F(PosixLayer, IniWriteCreatesFileButNotFolder) {
  EXPECT_TRUE(SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", "C:\\new.ini"));
  EXPECT_EQ(Get("c/new.ini"), "[SSCE User]\r\nUserLexFiles=user.tlx\r\n");
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "v", "C:\\missing\\new.ini"));
  EXPECT_FALSE(fs::exists(Linux("c/missing")));
}

TEST_F(PosixLayer, IniWriteKeepsModeAndLeavesNoHelperFile) {
  Put("c/q.ini", "[S]\r\nk=1\r\n");
  ::chmod(Linux("c/q.ini").c_str(), 0640);
  ASSERT_TRUE(SysWritePrivateProfileString("S", "k", "2", "C:\\q.ini"));
  struct stat info;
  ASSERT_EQ(::stat(Linux("c/q.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Linux("c")), fs::directory_iterator()), 2);  // windows, q.ini
}

TEST_F(PosixLayer, ReadOnlyHoldsEvenForRoot) {
  Put("c/TARN/ro.ini", "[S]\r\nk=1\r\n");
  Put("c/TARN/ro.dll", "old");
  ::chmod(Linux("c/TARN/ro.ini").c_str(), 0444);
  ::chmod(Linux("c/TARN/ro.dll").c_str(), 0444);
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "2", "C:\\TARN\\ro.ini"));
  EXPECT_EQ(SysCreateFile("C:\\TARN\\ro.dll", SysAccessReadWrite, SysShareNone), nullptr);
  EXPECT_FALSE(SysDeleteFile("C:\\TARN\\ro.dll"));
  EXPECT_EQ(Get("c/TARN/ro.ini"), "[S]\r\nk=1\r\n");
  EXPECT_EQ(Get("c/TARN/ro.dll"), "old");
  EXPECT_EQ(SysGetFileAttributes("C:\\TARN\\ro.dll") & SysAttributeReadOnly, SysAttributeReadOnly);

  // A folder without write permission takes no new entries.
  fs::create_directories(Linux("c/locked"));
  ::chmod(Linux("c/locked").c_str(), 0555);
  EXPECT_EQ(SysCreateFile("C:\\locked\\user.tlx", SysAccessWrite, SysShareRead), nullptr);
  EXPECT_EQ(SysCreateNewFile("C:\\locked\\lxu.tmp", SysAccessWrite, SysShareRead), nullptr);
  Put("c/lxn001.tmp", "new");
  EXPECT_FALSE(SysMoveFileNoReplace("C:\\lxn001.tmp", "C:\\locked\\ssce.hlp"));
  EXPECT_TRUE(fs::is_empty(Linux("c/locked")));
}

TEST_F(PosixLayer, HiddenAndSystemComeFromTheDosAttributeWord) {
  Put("c/h.hlp", "old");
  Put("c/s.hlp", "old");
  ASSERT_EQ(::setxattr(Linux("c/h.hlp").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  ASSERT_EQ(::setxattr(Linux("c/s.hlp").c_str(), "user.DOSATTRIB", "0x24", 4, 0), 0);
  EXPECT_EQ(SysGetFileAttributes("C:\\h.hlp"), SysAttributeArchive | SysAttributeHidden);
  EXPECT_EQ(SysGetFileAttributes("C:\\s.hlp"), SysAttributeArchive | SysAttributeSystem);
  // Creating over them with normal attributes fails, as on Windows.
  EXPECT_EQ(SysCreateFile("C:\\h.hlp", SysAccessReadWrite, SysShareNone), nullptr);
  EXPECT_EQ(SysCreateFile("C:\\s.hlp", SysAccessReadWrite, SysShareNone), nullptr);
  EXPECT_EQ(Get("c/h.hlp"), "old");
}

TEST_F(PosixLayer, OnlyAnExclusiveLockHoldsAFileWithoutSharing) {
  // A shared lock stands for a program that shares the file: the move over it goes through. An
  // exclusive one (the conformance rows hold those) makes it fail.
  Put("c/TARN/ssce.hlp", "old");
  Put("c/TARN/lxn001.tmp", "new");
  Put("c/TARN/lxn002.tmp", "newer");
  const int fd = ::open(Linux("c/TARN/ssce.hlp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_TRUE(SysMoveFileReplace("C:\\TARN\\lxn001.tmp", "C:\\TARN\\ssce.hlp"));
  EXPECT_EQ(Get("c/TARN/ssce.hlp"), "new");
  ::close(fd);

  const int exclusive = ::open(Linux("c/TARN/ssce.hlp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(exclusive, 0);
  ASSERT_EQ(::flock(exclusive, LOCK_EX), 0);
  EXPECT_FALSE(SysMoveFileReplace("C:\\TARN\\lxn002.tmp", "C:\\TARN\\ssce.hlp"));
  ::close(exclusive);
  EXPECT_EQ(Get("c/TARN/ssce.hlp"), "new");
}

TEST_F(PosixLayer, WriteBeyondFileSizeLimitFailsInsteadOfEndingTheProcess) {
  SysStartUp();  // ignores SIGXFSZ
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limit = {4096, old.rlim_max};
  SysFile file = SysCreateFile("C:\\big.dat", SysAccessReadWrite, SysShareNone);
  ASSERT_NE(file, nullptr);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string chunk(16384, 'x');
  const int32_t written = SysWriteFile(file, chunk.data(), static_cast<uint32_t>(chunk.size()));
  ::setrlimit(RLIMIT_FSIZE, &old);
  SysCloseFile(file);
  EXPECT_EQ(written, -1);
}

// Whether the page of this process at `address` is in memory (from /proc/self/pagemap: bit 63
// of the page's entry).
bool InMemory(const void* address) {
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  uint64_t entry = 0;
  const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(address) / page * sizeof entry);
  const bool read = map >= 0 && ::pread(map, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
  if (map >= 0) ::close(map);
  EXPECT_TRUE(read) << "cannot read /proc/self/pagemap";
  return (entry >> 63) != 0;
}

TEST_F(PosixLayer, ResourcePagesWrittenOutAreHandedBack) {
  // A payload file's bytes written in chunks from its resource: once the resource is freed, none of
  // its whole pages stays in the process's memory, and the file holds exactly its bytes.
  const SysResource resource = SysFindResource("DATA004");
  ASSERT_NE(resource, nullptr);
  const void* block = SysLoadResource(resource);
  const unsigned char* data = static_cast<const unsigned char*>(SysLockResource(block));
  const uint32_t size = SysSizeofResource(resource);
  ASSERT_GT(size, 100000u);
  const std::string bytes(reinterpret_cast<const char*>(data), size);  // reads every page in
  const long page = ::sysconf(_SC_PAGESIZE);
  const unsigned char* inside = data + page;  // a page wholly inside the resource
  EXPECT_TRUE(InMemory(inside));
  SysFile file = SysCreateFile("C:\\engine.dll", SysAccessReadWrite, SysShareNone);
  ASSERT_NE(file, nullptr);
  for (uint32_t offset = 0; offset < size; offset += 16384) {
    const uint32_t chunk = size - offset < 16384 ? size - offset : 16384;
    ASSERT_EQ(SysWriteFile(file, data + offset, chunk), static_cast<int32_t>(chunk));
  }
  SysCloseFile(file);
  SysFreeResource(block);
  for (const unsigned char* at = inside; at + page <= data + size; at += page) {
    EXPECT_FALSE(InMemory(at)) << "page " << (at - data) / page << " of the resource";
  }
  EXPECT_EQ(Get("c/engine.dll"), bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes) << "the bytes read again";
}

// A folder outside the drive folders with one file in it, and a check that nothing there changed:
// a new one in /tmp, or `folder` made for the purpose.
class Outside {
 public:
  explicit Outside(const std::string& folder = "") {
    char pattern[] = "/tmp/lexorin-outside-XXXXXX";
    folder_ = folder.empty() ? ::mkdtemp(pattern) : folder;
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/victim.txt", std::ios::binary) << "victim";
  }
  ~Outside() { fs::remove_all(folder_); }
  const std::string& Folder() const { return folder_; }
  std::string Victim() const { return folder_ + "/victim.txt"; }
  // What changed outside: "" when the victim is as it was and nothing else appeared.
  std::string Changes() const {
    std::ifstream in(Victim(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string changes = bytes.str() == "victim" ? "" : "victim.txt now holds \"" + bytes.str() + "\"";
    for (const auto& item : fs::directory_iterator(folder_)) {
      if (item.path().filename() != "victim.txt") changes += " new: " + item.path().filename().string();
    }
    return changes;
  }

 private:
  std::string folder_;
};

TEST_F(PosixLayer, NothingIsWrittenOutsideTheDriveFolders) {
  struct Row {
    const char* Comment;
    std::function<void(const Outside&)> Lay;  // links and files laid out in the drives first
    std::function<bool()> Act;
    bool Succeeds;
    const char* Beside = nullptr;  // the outside folder's name beside the drive folders, if not in /tmp
  };
  auto link = [this](const std::string& target, const std::string& relative) {
    fs::create_directories(fs::path(Linux(relative)).parent_path());
    fs::create_symlink(target, Linux(relative));
  };
  const Row rows[] = {
      {"an INI edit beside a link named <ini>.lexorin-ini~, a name an edit might write",
       [&](const Outside& o) {
         Put("c/q.ini", "[S]\r\nk=1\r\n");
         link(o.Victim(), "c/q.ini.lexorin-ini~");
       },
       [] { return SysWritePrivateProfileString("S", "k", "2", "C:\\q.ini"); }, true},
      {"an INI that is a link to a file outside", [&](const Outside& o) { link(o.Victim(), "c/q.ini"); },
       [] { return SysWritePrivateProfileString("S", "k", "2", "C:\\q.ini"); }, false},
      {"an INI in a folder that is a link to a folder outside", [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] { return SysWritePrivateProfileString("S", "k", "2", "C:\\out\\q.ini"); }, false},
      {"WIN.INI behind a link", [&](const Outside& o) { link(o.Victim(), "c/windows/win.ini"); },
       [] { return SysWriteProfileString("Applications", "Quorlin", "C:\\TARN"); }, false},
      {"a file created through a link", [&](const Outside& o) { link(o.Victim(), "c/ssce.hlp"); },
       [] {
         SysFile file = SysCreateFile("C:\\ssce.hlp", SysAccessReadWrite, SysShareNone);
         SysCloseFile(file);
         return file != nullptr;
       },
       false},
      {"a file created in a linked folder", [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] {
         SysFile file = SysCreateFile("C:\\out\\new.dat", SysAccessWrite, SysShareRead);
         SysCloseFile(file);
         return file != nullptr;
       },
       false},
      {"a new file in a linked folder", [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] {
         SysFile file = SysCreateNewFile("C:\\out\\new.dat", SysAccessWrite, SysShareRead);
         SysCloseFile(file);
         return file != nullptr;
       },
       false},
      {"a copy onto a link",
       [&](const Outside& o) {
         Put("c/user.tlx", "words");
         link(o.Victim(), "c/copy.tlx");
       },
       [] { return SysCopyFile("C:\\user.tlx", "C:\\copy.tlx", false); }, false},
      {"a move into a linked folder",
       [&](const Outside& o) {
         Put("c/a.tmp", "new");
         link(o.Folder(), "c/out");
       },
       [] { return SysMoveFileReplace("C:\\a.tmp", "C:\\out\\victim.txt"); }, false},
      {"a move without replacing into a linked folder",
       [&](const Outside& o) {
         Put("c/a.tmp", "new");
         link(o.Folder(), "c/out");
       },
       [] { return SysMoveFileNoReplace("C:\\a.tmp", "C:\\out\\new.txt"); }, false},
      {"a deletion in a linked folder", [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] { return SysDeleteFile("C:\\out\\victim.txt"); }, false},
      {"a link inside the drives is deleted itself, not its target",
       [&](const Outside& o) { link(o.Victim(), "c/ssce.hlp"); }, [] { return SysDeleteFile("C:\\ssce.hlp"); },
       true},
      {"a folder beside drive C whose name begins with its letter",
       [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] { return SysWritePrivateProfileString("S", "k", "2", "C:\\out\\victim.txt"); }, false, "cc"},
      {"a new file there", [&](const Outside& o) { link(o.Folder(), "c/out"); },
       [] {
         SysFile file = SysCreateNewFile("C:\\out\\new.dat", SysAccessWrite, SysShareRead);
         SysCloseFile(file);
         return file != nullptr;
       },
       false, "c.old"},
  };
  for (const Row& row : rows) {
    Outside outside(row.Beside == nullptr ? "" : Linux(row.Beside));
    row.Lay(outside);
    EXPECT_EQ(row.Act(), row.Succeeds) << row.Comment;
    EXPECT_EQ(outside.Changes(), "") << row.Comment;
    fs::remove_all(Linux("c"));
    fs::create_directories(Linux("c/windows"));
  }
}

TEST_F(PosixLayer, IniEditNeverTouchesAnotherEntryOfItsFolder) {
  // A plain file, a link and a folder with names that an edit might take for a file of its own:
  // all stay, and nothing is added to the folder.
  Put("c/TARN/q.ini", "[S]\r\nk=1\r\n");
  Put("c/TARN/q.ini.lexorin-ini~", "keep me");
  fs::create_symlink("q.ini", Linux("c/TARN/.lexorin-ini-000000000000"));
  fs::create_directories(Linux("c/TARN/q.ini~"));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(SysWritePrivateProfileString("S", "k", std::to_string(i).c_str(), "C:\\TARN\\q.ini"));
  }
  EXPECT_EQ(Get("c/TARN/q.ini"), "[S]\r\nk=19\r\n");
  EXPECT_EQ(Get("c/TARN/q.ini.lexorin-ini~"), "keep me");
  EXPECT_TRUE(fs::is_symlink(Linux("c/TARN/.lexorin-ini-000000000000")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Linux("c/TARN")), fs::directory_iterator()), 4);
}

TEST_F(PosixLayer, IniEditKeepsTheFilesIdentity) {
  // A link to a shared file inside the drives: the shared file is edited, the link stays.
  Put("d/shared/quorlin.ini", "[Mail]\r\nSignature=All\r\n");
  fs::create_directories(Linux("c/users/anna"));
  fs::create_symlink("../../../d/shared/quorlin.ini", Linux("c/users/anna/quorlin.ini"));
  fs::create_directories(Linux("c/users/ben"));
  fs::create_symlink(Linux("d/shared/quorlin.ini"), Linux("c/users/ben/quorlin.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", "C:\\users\\anna\\quorlin.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE User", "LastSelectedLex", "user.tlx", "C:\\users\\ben\\quorlin.ini"));
  EXPECT_TRUE(fs::is_symlink(Linux("c/users/anna/quorlin.ini")));
  EXPECT_TRUE(fs::is_symlink(Linux("c/users/ben/quorlin.ini")));
  EXPECT_EQ(Get("d/shared/quorlin.ini"),
            "[Mail]\r\nSignature=All\r\n[SSCE User]\r\nUserLexFiles=user.tlx\r\nLastSelectedLex=user.tlx\r\n");

  // A hard link: both names show the edit, still one file.
  Put("c/users/cleo/quorlin.ini", "[Mail]\r\n");
  fs::create_hard_link(Linux("c/users/cleo/quorlin.ini"), Linux("c/users/cleo/backup.ini"));
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", "C:\\users\\cleo\\quorlin.ini"));
  EXPECT_EQ(Get("c/users/cleo/backup.ini"), "[Mail]\r\n[SSCE User]\r\nUserLexFiles=user.tlx\r\n");
  EXPECT_EQ(fs::hard_link_count(Linux("c/users/cleo/quorlin.ini")), 2u);

  // Permissions, owner and the hidden attribute stay. The file is another user's, writable by its
  // group, the test's (root's) group.
  Put("c/users/dan/quorlin.ini", "[Mail]\r\n");
  const std::string dan = Linux("c/users/dan/quorlin.ini");
  ASSERT_EQ(::chmod(dan.c_str(), 0660), 0);
  ASSERT_EQ(::chown(dan.c_str(), 65534, ::getegid()), 0) << "the test runs as root";
  ASSERT_EQ(::setxattr(dan.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", "C:\\users\\dan\\quorlin.ini"));
  struct stat info;
  ASSERT_EQ(::stat(dan.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, ::getegid());
  EXPECT_EQ(SysGetFileAttributes("C:\\users\\dan\\quorlin.ini"), SysAttributeArchive | SysAttributeHidden);
  EXPECT_EQ(Get("c/users/dan/quorlin.ini"), "[Mail]\r\n[SSCE User]\r\nUserLexFiles=user.tlx\r\n");

  // In a folder that takes no new entries, a writable INI is edited in place.
  Put("c/users/eve/quorlin.ini", "[Mail]\r\n");
  ::chmod(Linux("c/users/eve").c_str(), 0555);
  ASSERT_TRUE(SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", "C:\\users\\eve\\quorlin.ini"));
  EXPECT_EQ(Get("c/users/eve/quorlin.ini"), "[Mail]\r\n[SSCE User]\r\nUserLexFiles=user.tlx\r\n");
}

TEST_F(PosixLayer, IniEditFollowsAChainOfLinksUpToLinuxsLimit) {
  // 40 links in a row lead to the file, as Linux follows them; one more counts as a loop.
  constexpr int kLinuxLinkLimit = 40;
  Put("c/real.ini", "[S]\r\nk=1\r\n");
  fs::create_symlink("real.ini", Linux("c/l1"));
  for (int i = 2; i <= kLinuxLinkLimit + 1; ++i) {
    fs::create_symlink("l" + std::to_string(i - 1), Linux("c/l" + std::to_string(i)));
  }
  EXPECT_TRUE(SysWritePrivateProfileString("S", "k", "2", ("C:\\l" + std::to_string(kLinuxLinkLimit)).c_str()));
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "3", ("C:\\l" + std::to_string(kLinuxLinkLimit + 1)).c_str()));
  EXPECT_EQ(Get("c/real.ini"), "[S]\r\nk=2\r\n");
  fs::create_symlink("loop2", Linux("c/loop1"));
  fs::create_symlink("loop1", Linux("c/loop2"));
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "4", "C:\\loop1"));
}

// Runs `act` in a child process that is killed when it takes longer than a few seconds; returns
// whether it ended in time and reported success.
bool InTime(const std::function<bool()>& act) {
  constexpr unsigned kSeconds = 5;
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(kSeconds);
    ::_exit(act() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool EndsInTime(const std::function<void()>& act) {
  return InTime([&] {
    act();
    return true;
  });
}

TEST_F(PosixLayer, FilesThatAreNotRegularAreRefusedAtOnce) {
  fs::create_directories(Linux("c/users/anna"));
  ASSERT_EQ(::mkfifo(Linux("c/users/anna/quorlin.ini").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(Linux("c/users/anna/user.tlx").c_str(), 0666), 0);
  fs::create_directories(Linux("c/users/ben"));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Linux("c/users/ben/quorlin.ini").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);

  for (const char* ini : {"C:\\users\\anna\\quorlin.ini", "C:\\users\\ben\\quorlin.ini"}) {
    EXPECT_TRUE(InTime([ini] {
      char buffer[16];
      return SysGetPrivateProfileString("Mail", "Signature", "none", buffer, sizeof buffer, ini) == 4 &&
             std::string(buffer) == "none";
    })) << ini << ": a read gives the default";
    EXPECT_TRUE(InTime([ini] { return !SysWritePrivateProfileString("SSCE User", "UserLexFiles", "user.tlx", ini); }))
        << ini << ": a write is refused";
  }
  EXPECT_TRUE(InTime([] { return SysCreateFile("C:\\users\\anna\\user.tlx", SysAccessWrite, SysShareRead) == nullptr; }))
      << "a FIFO is not truncated and written";
  EXPECT_TRUE(EndsInTime([] {
    SysTextFile text = {};
    SysTextCreate(&text, "C:\\users\\anna\\user.tlx");
    SysTextWriteLine(&text, "#LID 24941");
    SysTextClose(&text);
  })) << "the user lexicon";
  EXPECT_TRUE(InTime([] { return !SysCopyFile("C:\\users\\anna\\user.tlx", "C:\\copy.tlx", false); }))
      << "a FIFO is not copied";
  struct stat info;
  EXPECT_TRUE(::lstat(Linux("c/users/anna/quorlin.ini").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(::lstat(Linux("c/users/ben/quorlin.ini").c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
  ::close(sock);
}

}  // namespace

namespace {

// Runs `act` in a child process under the fault plan `plan`, and returns how the child ended: its
// exit status, or 128 + the signal that ended it.
int UnderPlan(const char* plan, const std::function<void()>& act) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    posix::PlanFaults(plan);
    act();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

constexpr int kKilled = 128 + SIGKILL;

}  // namespace

TEST_F(PosixLayer, FaultPlansFailOnceFromOnOrInAList) {
  // Each row: a plan, and which of six attribute reads of an existing file fail.
  Put("c/TARN/ssce.hlp", "help");
  struct Row {
    const char* Plan;
    const char* Fails;  // one character per read: x fails, . succeeds
  };
  const Row rows[] = {
      {"count", "......"},
      {"3", "..x..."},
      {"3:error", "..x..."},
      {"3+", "..xxxx"},
      {"6+", ".....x"},
      {"2,5", ".x..x."},
      {"5,2:short", ".x..x."},  // a read cannot be short: it fails
      {"4,4+", "...xxx"},
      {"x", "......"},  // what cannot be read plans nothing
  };
  for (const Row& row : rows) {
    const int ended = UnderPlan(row.Plan, [] {
      int code = 0;
      for (int i = 0; i < 6; ++i) code = code * 2 + (SysGetFileAttributes("C:\\TARN\\ssce.hlp") == SysInvalidAttributes);
      ::_exit(code);
    });
    int expected = 0;
    for (const char* c = row.Fails; *c != 0; ++c) expected = expected * 2 + (*c == 'x');
    EXPECT_EQ(ended, expected) << row.Plan;
  }
  // A write fails as asked: short (half written, half counted), at a full disk (half written,
  // failed) or outright.
  for (const char* kind : {"short", "full", "error"}) {
    const std::string plan = std::string("2:") + kind;
    const int ended = UnderPlan(plan.c_str(), [] {
      SysFile file = SysCreateFile("C:\\TARN\\w.dat", SysAccessWrite, SysShareNone);
      const int32_t written = SysWriteFile(file, "abcdefgh", 8);
      SysCloseFile(file);
      ::_exit(written == -1 ? 99 : written);
    });
    const std::string bytes = Get("c/TARN/w.dat");
    if (std::string(kind) == "short") EXPECT_EQ(ended, 4) << kind;
    if (std::string(kind) != "short") EXPECT_EQ(ended, 99) << kind;
    EXPECT_EQ(bytes, std::string(kind) == "error" ? "" : "abcd") << kind;
  }
}

TEST_F(PosixLayer, CrashEndsTheProcessBeforeItsOperation) {
  Put("c/TARN/lxn001.tmp", "staged");
  const int ended = UnderPlan("3:crash", [] {
    SysAppendLines("C:\\TARN\\setup.log", "\r\na line\r\n", 10);  // 1, 2: a new log's CreateFile, WriteFile
    SysDeleteFile("C:\\TARN\\lxn001.tmp");                 // 3: not made
    ::_exit(0);
  });
  EXPECT_EQ(ended, kKilled);
  EXPECT_EQ(Get("c/TARN/setup.log"), "a line\r\n") << "what was written before stays";
  EXPECT_EQ(Get("c/TARN/lxn001.tmp"), "staged");
}

TEST_F(PosixLayer, PowerCutLosesWhatWasNotFlushed) {
  // Flushed bytes stay; bytes written since the last flush read as zeros, also after a move, and
  // so does an INI file that a profile write changed; sizes, names, moves and deletions stay.
  Put("c/TARN/quorlin.ini", "[Mail]\r\nServer=x\r\n");
  Put("c/TARN/flushed.ini", "[S]\r\n");
  Put("c/TARN/old.dll", "old");
  const int ended = UnderPlan("12:power", [] {
    SysFile file = SysCreateFile("C:\\TARN\\lxn001.tmp", SysAccessWrite, SysShareNone);  // 1
    SysWriteFile(file, "kept", 4);                                                       // 2
    SysFlushFile(file);                                                                  // 3
    SysWriteFile(file, "lost", 4);                                                       // 4
    SysCloseFile(file);
    SysMoveFileNoReplace("C:\\TARN\\lxn001.tmp", "C:\\TARN\\new.dll");                   // 5
    SysWritePrivateProfileString("SSCE", "HelpFile", "h", "C:\\TARN\\quorlin.ini");       // 6
    SysWritePrivateProfileString("S", "k", "v", "C:\\TARN\\flushed.ini");                 // 7
    SysFlushFileByPath("C:\\TARN\\flushed.ini");                                          // 8, 9
    SysDeleteFile("C:\\TARN\\old.dll");                                                   // 10
    SysCopyFile("C:\\TARN\\flushed.ini", "C:\\TARN\\copy.ini", false);                    // 11
    SysGetFileAttributes("C:\\TARN");                                                     // 12: the cut
    ::_exit(0);
  });
  EXPECT_EQ(ended, kKilled);
  EXPECT_EQ(Get("c/TARN/new.dll"), std::string("kept") + std::string(4, '\0'));
  EXPECT_FALSE(fs::exists(Linux("c/TARN/lxn001.tmp")));
  EXPECT_EQ(Get("c/TARN/quorlin.ini"), std::string(std::strlen("[Mail]\r\nServer=x\r\n[SSCE]\r\nHelpFile=h\r\n"), '\0'));
  EXPECT_EQ(Get("c/TARN/flushed.ini"), "[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("c/TARN/copy.ini"), std::string(std::strlen("[S]\r\nk=v\r\n"), '\0'));
  EXPECT_FALSE(fs::exists(Linux("c/TARN/old.dll")));

  // Without a cut, nothing is lost.
  EXPECT_EQ(UnderPlan("count", [] {
              SysWritePrivateProfileString("SSCE", "HelpFile", "i", "C:\\TARN\\flushed.ini");
            }),
            0);
  EXPECT_EQ(Get("c/TARN/flushed.ini"), "[S]\r\nk=v\r\n[SSCE]\r\nHelpFile=i\r\n");
}

// Another process (the installer run of another user, the host) may edit the same file at the same
// moment: the layer's own lock makes a reader wait for an edit in progress, and a file that another
// process made first is edited, never replaced by a new one.
TEST_F(PosixLayer, ReadsWaitForAnEditInProgress) {
  Put("c/q.ini", "[S]\r\nk=old\r\n");
  const int editor = ::open(Linux("c/q.ini").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(editor, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(editor, F_OFD_SETLK, &whole), 0);
  // The edit is half done: the file holds neither the old entry nor the new one yet.
  ASSERT_EQ(::ftruncate(editor, 0), 0);
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::alarm(5);
    ::close(editor);  // the lock is the open file's: the parent's descriptor alone holds it now
    char value[16];
    SysGetPrivateProfileString("S", "k", "none", value, sizeof value, "C:\\q.ini");
    const ssize_t written = ::write(result[1], value, std::strlen(value));
    ::_exit(written > 0 ? 0 : 1);
  }
  ::close(result[1]);
  struct pollfd answer = {result[0], POLLIN, 0};
  EXPECT_EQ(::poll(&answer, 1, 300), 0) << "the reader did not wait for the edit";
  const std::string edited = "[S]\r\nk=new\r\n";
  ASSERT_EQ(::pwrite(editor, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
  ::close(editor);  // gives the lock back
  char value[16] = {};
  EXPECT_GT(::read(result[0], value, sizeof value - 1), 0);
  EXPECT_STREQ(value, "new");
  ::close(result[0]);
  int status = 0;
  ::waitpid(reader, &status, 0);
}

TEST_F(PosixLayer, ANewFileThatAnotherProcessMadeMeanwhileIsKept) {
  // The other process makes the file between the layer's look for it and its creation.
  Interloper = {"q.ini", "[Other]\r\nkey=1\r\n"};
  EXPECT_TRUE(SysWritePrivateProfileString("S", "a", "1", "C:\\q.ini"));
  EXPECT_EQ(Get("c/q.ini"), "[Other]\r\nkey=1\r\n[S]\r\na=1\r\n") << "an INI file made meanwhile is edited";
  Interloper = {"user.tlx", "theirs"};
  EXPECT_EQ(SysCreateNewFile("C:\\user.tlx", SysAccessWrite, SysShareRead), nullptr);
  EXPECT_EQ(SysGetLastError(), SysErrorFileExists);
  EXPECT_EQ(Get("c/user.tlx"), "theirs") << "a new file is never one made meanwhile";
  EXPECT_TRUE(Interloper.Name.empty()) << "the layer made neither file as expected";
}

// The layer has no tables of the double-byte code pages: in a UTF-16 file under one of them, it
// reads their characters as "?", finds no name with one of them, and refuses to write one, and the
// file keeps every byte.
TEST_F(PosixLayer, UnicodeFileUnderADoubleByteCodePageRefusesWhatItCannotConvert) {
  const std::string unicode = std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x57\x5B\r\0\n\0", 22);
  Put("c/q.ini", unicode);
  ::setenv("LEXORIN_CODEPAGE", "932", 1);
  char value[16];
  SysGetPrivateProfileString("S", "k", "none", value, sizeof value, "C:\\q.ini");
  EXPECT_STREQ(value, "?");
  SysGetPrivateProfileString("S", "\x8E\x9A", "none", value, sizeof value, "C:\\q.ini");
  EXPECT_STREQ(value, "none");
  char names[16];
  EXPECT_EQ(SysGetPrivateProfileString(nullptr, "\x8E\x9A", "none", names, sizeof names, "C:\\q.ini"), 2u)
      << "without a section the key is not looked at";
  EXPECT_EQ(std::string(names, 3), std::string("S\0\0", 3));
  EXPECT_FALSE(SysWritePrivateProfileString("S", "k", "\x8E\x9A", "C:\\q.ini"));
  EXPECT_EQ(SysGetLastError(), SysErrorNoUnicodeTranslation);
  EXPECT_TRUE(SysWritePrivateProfileString("S", "ascii", "1", "C:\\q.ini"));
  ::unsetenv("LEXORIN_CODEPAGE");
  EXPECT_EQ(Get("c/q.ini"), unicode + std::string("a\0s\0c\0i\0i\0=\0001\0\r\0\n\0", 18));
}
