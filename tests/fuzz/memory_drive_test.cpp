// The memory drive against the posix layer, call by call: each row of the table runs a few platform
// calls on a memory drive and on real files, both from the same folders and files, and the two
// must give the same results and error codes and leave the same files with the same bytes and
// attributes. The rows reach what the fuzz targets' inputs do not: replacing moves and copies,
// read-only files and folders, handles used the wrong way, paths of every kind.

#include "memory_drive.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/posix/posix.h"

namespace {

// What both drives hold at the start of every row: folders (no bytes) and files.
struct Entry {
  const char* Path;
  const char* Bytes;  // null for a folder
  bool ReadOnly;
};
constexpr Entry kStart[] = {
    {"C:\\D", nullptr, false},
    {"C:\\D\\Sub", nullptr, false},
    {"C:\\RO", nullptr, true},
    {"C:\\D\\a.txt", "alpha", false},
    {"C:\\D\\b.txt", "beta", false},
    {"C:\\D\\ro.txt", "read-only", true},
    {"C:\\D\\x.ini", "[S]\r\nk=v\r\n", false},
    {"C:\\D\\ro.ini", "[S]\r\nk=v\r\n", true},
};

// A row's calls; what they read or find is added to `seen`, which must be the same on both.
struct Row {
  const char* Name;
  std::function<void(std::string* seen)> Calls;
};

// Reads the whole of `path` through the platform calls.
void ReadAll(const char* path, std::string* seen) {
  // Sixty-four bytes a read, so a file longer than that, such as any of kStart's, is read in more
  // than one call.
  char buffer[64];
  const SysFile file = SysOpenForReading(path);
  // Stops at the first read that gives zero or less, so both the end of the file and a handle that
  // never opened end the loop.
  for (int32_t got; (got = SysReadFile(file, buffer, sizeof buffer)) > 0;) seen->append(buffer, got);
  SysCloseFile(file);
}

void WriteNew(const char* path, const char* text) {
  const SysFile file = SysCreateNewFile(path, SysAccessWrite, SysShareRead);
  // The length is that of the text up to its terminator, so WriteNew(path, "") writes zero bytes
  // yet still makes an empty file when the create succeeds.
  SysWriteFile(file, text, static_cast<uint32_t>(std::string(text).size()));
  // A failed create is not checked, so the write, flush and close still go to whatever handle came
  // back; both drives must answer those calls alike.
  SysFlushFile(file);
  SysCloseFile(file);
}

// The rows run one by one, each from a fresh start, so no row depends on what an earlier row
// changed.
const Row kRows[] = {
    {"attributes of paths of every kind",
     []([[maybe_unused]] std::string* seen) {
       for (const char* path :
            {"C:\\", "C:", "c:/d/A.TXT", "C:\\D\\.\\Sub\\..\\a.txt. ", "C:\\D\\a.txt\\x", "C:\\D\\none", "C:\\none\\x",
             "Q:\\x", "C:\\a|b", "C:\\D\\a?", "\\\\server\\share", "", "C:\\RO", "C:\\D\\ro.txt"}) {
         SysGetFileAttributes(path);
       }
       // "C:\" is 3 characters, so this path is exactly MaxPathLength long and the next one is one
       // character longer, one on each side of the length limit.
       SysGetFileAttributes(("C:\\" + std::string(MaxPathLength - 3, 'x')).c_str());
       SysGetFileAttributes(("C:\\" + std::string(MaxPathLength - 2, 'x')).c_str());
     }},
    {"searches",
     []([[maybe_unused]] std::string* seen) {
       for (const char* pattern : {"C:\\D\\*", "C:\\D\\*.TXT", "C:\\D\\?.txt", "C:\\D\\A.TXT", "C:\\D\\none",
                                   "C:\\D\\a.txt\\x", "C:\\none\\*", "C:\\", "C:\\D\\Sub\\*", "C:\\*", "C:\\D\\*\\x"}) {
         SysFindData found = {};
         const SysSearch search = SysFindFirstFile(pattern, &found);
         // A search that did not start adds nothing to `seen`; its failure still shows in the call
         // notes.
         if (search != nullptr) *seen += std::string(found.Name) + " " + std::to_string(found.Attributes) + "\n";
         // The close is made for a null search as well, so both drives get the same sequence of
         // calls.
         SysFindClose(search);
       }
     }},
    {"moves that must not replace",
     []([[maybe_unused]] std::string* seen) {
       // The first three moves need a.txt still in D, so the move that takes it into Sub comes
       // last.
       SysMoveFileNoReplace("C:\\D\\a.txt", "C:\\D\\b.txt");
       SysMoveFileNoReplace("C:\\D\\a.txt", "C:\\D\\Sub");
       SysMoveFileNoReplace("C:\\D\\a.txt", "C:\\D\\A.TXT");
       SysMoveFileNoReplace("C:\\D\\a.txt", "C:\\D\\Sub\\New.txt");
     }},
    {"moves that replace",
     []([[maybe_unused]] std::string* seen) {
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\D\\ro.txt");
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\D\\Sub");
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\D\\A.TXT");
       // Replaces b.txt with a.txt by a differently cased name; after this a.txt is gone, so the
       // move of ro.txt below is the only one left with a source.
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\D\\B.TXT");
       SysMoveFileReplace("C:\\D\\ro.txt", "C:\\D\\moved.txt");
     }},
    {"moves that cannot start",
     []([[maybe_unused]] std::string* seen) {
       // In turn: a missing file, a missing path, a folder as the source, a target in a read-only
       // folder, a target in a missing folder and a target beneath a file.
       SysMoveFileReplace("C:\\D\\none", "C:\\D\\x");
       SysMoveFileReplace("C:\\none\\x", "C:\\D\\x");
       SysMoveFileReplace("C:\\D\\Sub", "C:\\D\\x");
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\RO\\a.txt");
       SysMoveFileReplace("C:\\D\\a.txt", "C:\\none\\a.txt");
       SysMoveFileNoReplace("C:\\D\\a.txt", "C:\\D\\b.txt\\x");
     }},
    {"copies",
     []([[maybe_unused]] std::string* seen) {
       SysCopyFile("C:\\D\\a.txt", "C:\\D\\b.txt", true);
       SysCopyFile("C:\\D\\a.txt", "C:\\D\\b.txt", false);
       SysCopyFile("C:\\D\\ro.txt", "C:\\D\\copy.txt", false);
       // Copies onto the file made by the line above from a read-only source, so both drives must
       // agree on the attributes a copy takes.
       SysCopyFile("C:\\D\\a.txt", "C:\\D\\copy.txt", false);
       SysCopyFile("C:\\D\\Sub", "C:\\D\\c.txt", false);
       SysCopyFile("C:\\D\\a.txt", "C:\\D\\Sub", false);
       SysCopyFile("C:\\D\\a.txt", "C:\\RO\\a.txt", false);
       SysCopyFile("C:\\D\\none", "C:\\D\\c.txt", false);
       // Source and target are the same file in different case.
       SysCopyFile("C:\\D\\x.ini", "C:\\D\\X.INI", false);
     }},
    {"deletions",
     []([[maybe_unused]] std::string* seen) {
       // A read-only file, a folder, a missing file, a missing path, a file named in other case,
       // and the root.
       for (const char* path : {"C:\\D\\ro.txt", "C:\\D\\Sub", "C:\\D\\none", "C:\\none\\x", "C:\\D\\A.TXT", "C:\\"}) {
         SysDeleteFile(path);
       }
     }},
    {"new files and replaced ones",
     []([[maybe_unused]] std::string* seen) {
       WriteNew("C:\\D\\a.txt", "no");
       WriteNew("C:\\D\\Sub", "no");
       WriteNew("C:\\none\\n.txt", "no");
       WriteNew("C:\\RO\\n.txt", "no");
       WriteNew("C:\\D\\New.txt", "new");
       // A read-only file, a folder, an existing file, a new file and the root, each opened for
       // reading and writing and written whatever came back.
       for (const char* path : {"C:\\D\\ro.txt", "C:\\D\\Sub", "C:\\D\\b.txt", "C:\\D\\Made.txt", "C:\\"}) {
         const SysFile file = SysCreateFile(path, SysAccessReadWrite, SysShareNone);
         SysWriteFile(file, "made", 4);
         SysCloseFile(file);
       }
     }},
    {"handles used the wrong way",
     []([[maybe_unused]] std::string* seen) {
       char buffer[8];
       const SysFile reading = SysOpenForReading("C:\\D\\a.txt");
       // Each handle is used for the access it was not opened with, and then a null handle is
       // passed to every handle call.
       SysWriteFile(reading, "x", 1);
       SysFlushFile(reading);
       SysCloseFile(reading);
       const SysFile writing = SysCreateFile("C:\\D\\b.txt", SysAccessWrite, SysShareRead);
       SysReadFile(writing, buffer, sizeof buffer);
       SysCloseFile(writing);
       SysReadFile(nullptr, buffer, sizeof buffer);
       SysWriteFile(nullptr, "x", 1);
       SysFlushFile(nullptr);
       SysCloseFile(nullptr);
       // The handles these opens return are never closed; only their results and error codes are
       // compared.
       for (const char* path : {"C:\\D\\Sub", "C:\\D\\none", "C:\\none\\x"}) SysOpenForReading(path);
     }},
    {"an open file that is moved and deleted",
     []([[maybe_unused]] std::string* seen) {
       const SysFile file = SysCreateFile("C:\\D\\open.txt", SysAccessReadWrite, SysShareRead);
       SysWriteFile(file, "one", 3);
       // The file is written both before and after the move, and the read below shows whether both
       // writes reached the moved file.
       SysMoveFileReplace("C:\\D\\open.txt", "C:\\D\\Sub\\open.txt");
       SysWriteFile(file, "two", 3);
       SysCloseFile(file);
       ReadAll("C:\\D\\Sub\\open.txt", seen);
       const SysFile gone = SysCreateFile("C:\\D\\gone.txt", SysAccessWrite, SysShareRead);
       SysDeleteFile("C:\\D\\gone.txt");
       // Writes through a handle whose file was deleted by the line above.
       SysWriteFile(gone, "lost", 4);
       SysCloseFile(gone);
     }},
    {"flushes by path",
     []([[maybe_unused]] std::string* seen) {
       for (const char* path : {"C:\\D\\a.txt", "C:\\D\\ro.txt", "C:\\D\\Sub", "C:\\D\\none", "C:\\none\\x"}) {
         SysFlushFileByPath(path);
       }
     }},
    {"appended lines",
     []([[maybe_unused]] std::string* seen) {
       // A file that ends inside a line keeps the text's leading line break; an empty one, a new
       // one and one that ends with a line break do not.
       WriteNew("C:\\D\\empty.log", "");
       WriteNew("C:\\D\\ends.log", "one\r\n");
       for (const char* path : {"C:\\D\\a.txt", "C:\\D\\empty.log", "C:\\D\\ends.log", "c:/d/New.log",
                                "C:\\D\\ro.txt", "C:\\D\\Sub", "C:\\RO\\n.log", "C:\\none\\n.log",
                                "C:\\D\\a.txt\\x", "C:\\a|b", "Q:\\x.log"}) {
         // 8 is the length of "\r\nline\r\n": 2 + 4 + 2.
         SysAppendLines(path, "\r\nline\r\n", 8);
       }
       // Names the file made above by "c:/d/New.log" with the folder in other case, so the append
       // must find the same file.
       SysAppendLines("C:\\D\\New.log", "\r\nmore\r\n", 8);
     }},
    {"profile strings",
     []([[maybe_unused]] std::string* seen) {
       // Sixteen bytes, which hold "default" and its terminator.
       char value[16];
       for (const char* file : {"C:\\D\\x.ini", "c:/d/X.INI", "C:\\D\\Sub", "C:\\D\\none.ini"}) {
         SysGetPrivateProfileString("S", "k", "default", value, sizeof value, file);
         *seen += std::string(value) + "\n";
       }
       ReadAll("C:\\D\\x.ini", seen);
       // Writes first through the file name in other case, then through the name as spelt.
       SysWritePrivateProfileString("S", "k", "w", "C:\\D\\X.INI");
       SysWritePrivateProfileString("S", "k", "w", "C:\\D\\x.ini");
       SysWritePrivateProfileString("S", "k", "w", "C:\\D\\ro.ini");
       SysWritePrivateProfileString("S", "k", "w", "C:\\D\\Sub");
       SysWritePrivateProfileString("S", "k", "w", "C:\\none\\n.ini");
       SysWritePrivateProfileString("S", "k", "w", "C:\\RO\\n.ini");
       SysWritePrivateProfileString("S", "k", "w", "C:\\");
       SysWritePrivateProfileString("S", "k", nullptr, "C:\\D\\removed.ini");
       SysWritePrivateProfileString("T", "k", "new", "C:\\D\\New.ini");
       // Null section, key and value on an existing file.
       SysWritePrivateProfileString(nullptr, nullptr, nullptr, "C:\\D\\x.ini");
     }},
};

// Makes the start on real files: the folders and files, then the read-only ones.
void StartOnPosix() {
  fuzz::HostIni();
  fuzz::EmptyDriveC();
  for (const Entry& entry : kStart) {
    posix::MappedPath mapped;
    posix::MapPath(entry.Path, &mapped);
    // kStart lists each folder before whatever it holds, so every parent exists by the time a file
    // is written.
    if (entry.Bytes == nullptr) {
      std::filesystem::create_directories(mapped.Linux);
    } else {
      fuzz::WriteLinuxFile(mapped.Linux, entry.Bytes);
    }
  }
  // Read-only is set in a second pass, once everything is made, so no entry is refused in a folder
  // already made read-only; a folder keeps its execute bits (0555) so that it can still be
  // entered, while a file gets 0444.
  for (const Entry& entry : kStart) {
    posix::MappedPath mapped;
    posix::MapPath(entry.Path, &mapped);
    if (entry.ReadOnly) ::chmod(mapped.Linux.c_str(), entry.Bytes == nullptr ? 0555 : 0444);
  }
}

// The calls of `row`, then an attribute read of everything on the drive; what the drive holds.
std::string Run(const Row& row, const std::function<std::map<std::string, std::string>()>& tree,
                std::vector<std::string>* calls) {
  // Notes are taken from the row's first call through the attribute reads below, and stop before
  // the result is returned.
  fuzz::NoteCalls(calls);
  std::string held;
  row.Calls(&held);
  const std::map<std::string, std::string> files = tree();
  for (const auto& [path, bytes] : files) {
    std::string windows = "C:\\" + path;
    // A tree path becomes a Windows one, as "D/a.txt" becomes "C:\D\a.txt"; a folder's closing "/"
    // becomes a closing "\", as "D/Sub/" becomes "C:\D\Sub\".
    for (char& c : windows) c = c == '/' ? '\\' : c;
    // Each attribute read is noted, so attributes are compared through the call notes, while the
    // bytes are compared through `held`.
    SysGetFileAttributes(windows.c_str());
    held += path + " [" + bytes + "]\n";
  }
  fuzz::NoteCalls(nullptr);
  return held;
}

}  // namespace

int main() {
  int failed = 0;
  for (const Row& row : kRows) {
    std::vector<std::string> memoryCalls, posixCalls;
    // A fresh drive for each row; read-only is set only after everything is made, as on the posix
    // side.
    fuzz::MemoryDrive drive;
    for (const Entry& entry : kStart) {
      if (entry.Bytes == nullptr) {
        drive.MakeFolder(entry.Path);
      } else {
        drive.PutFile(entry.Path, entry.Bytes);
      }
    }
    for (const Entry& entry : kStart) {
      if (entry.ReadOnly) drive.SetAttributes(entry.Path, SysAttributeReadOnly);
    }
    std::printf("%s (memory)\n", row.Name);
    fuzz::UseDrive(&drive);
    const std::string memory = Run(
        row, [&drive] { return drive.Tree(); }, &memoryCalls);
    // The drive is taken out of use before the posix run, so that run's platform calls reach the
    // real files.
    fuzz::UseDrive(nullptr);
    StartOnPosix();
    std::printf("%s (posix)\n", row.Name);
    const std::string real = Run(row, fuzz::PosixTree, &posixCalls);
    const bool same = memory == real && memoryCalls == posixCalls;
    if (!same) {
      ++failed;
      std::printf("FAILED: %s\n", row.Name);
      // Walks the longer of the two notes; a call missing from one side is shown as "(none)".
      for (size_t i = 0; i < memoryCalls.size() || i < posixCalls.size(); ++i) {
        const std::string mine = i < memoryCalls.size() ? memoryCalls[i] : "(none)";
        const std::string theirs = i < posixCalls.size() ? posixCalls[i] : "(none)";
        if (mine != theirs)
          std::printf("  call %zu: memory %s\n          posix  %s\n", i, mine.c_str(), theirs.c_str());
      }
      if (memory != real)
        std::printf("  memory drive holds:\n%s  posix layer holds:\n%s", memory.c_str(), real.c_str());
    }
  }
  std::printf("%zu passed, %d failed\n", std::size(kRows) - static_cast<size_t>(failed), failed);
  // Nonzero when any row differed, so that a test runner counts the run as failed.
  return failed == 0 ? 0 : 1;
}
