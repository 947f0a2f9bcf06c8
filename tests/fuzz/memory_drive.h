// A drive C in memory for the fuzz targets that need files: the platform's file and profile calls
// (memory_calls.inc names them) on a tree of folders and files kept in the process, with the
// posix layer's semantics, so that an input costs no system call.
//
// What it keeps of the posix layer (posix.h): paths are taken apart by posix::SplitPath (drive
// letters, "\" and "/", "." and "..", trailing dots and blanks, invalid names, the length limit);
// names compare without regard to case (ASCII) and a new one is kept as written; a folder has the
// directory attribute and a file the archive one, with read-only, hidden and system as set; a
// read-only file is never replaced, written or deleted, and no entry is made in a read-only
// folder; each failure leaves the posix layer's error code (a missing file, a missing path, a file
// that exists, access denied); an open file stays the same file when it is moved or deleted. The
// profile strings read and edit a file's bytes with the posix layer's own text functions
// (posix::ReadProfileFile, posix::EditProfileFile). Flushes succeed at once. Only drive C exists.
//
// What it leaves out: links, sharing and locks, FIFOs and devices, dates, the fault plans, and
// Linux's limit of 255 bytes a name (the set-up makes no name near it).
//
// A target links it with memory_calls.inc's wraps (tests/fuzz/CMakeLists.txt): while a drive is
// in use (UseDrive), the installer's calls act on it; with none, on the posix layer, so that one
// process can run an input on both and compare them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fuzz {

class MemoryDrive {
 public:
  MemoryDrive();
  ~MemoryDrive();
  MemoryDrive(const MemoryDrive&) = delete;
  MemoryDrive& operator=(const MemoryDrive&) = delete;

  // Setting it up, by Windows paths; each stops the process when the path cannot be made.
  void MakeFolder(const char* path);  // with the folders on its way
  void PutFile(const char* path, const std::string& bytes);
  // Sets read-only, hidden and system (SysAttribute* bits) of a file or folder.
  void SetAttributes(const char* path, uint32_t attributes);

  // Every file and folder under the drive root by its path from there, "/" between the names as
  // they are spelt ("HOST/ann/quorlin.ini"), with its bytes; a folder's path ends with "/" and has
  // no bytes.
  std::map<std::string, std::string> Tree() const;
  // The path from the drive root (as Tree spells it, without the closing "/"; "" for the root) of
  // the folder at `path`; false when no folder is there.
  bool FindFolder(const char* path, std::string* found) const;
  // The same for a file or a folder.
  bool FindEntry(const char* path, std::string* found) const;

  // The platform calls (platform.h), without their "Sys".
  uint32_t GetLastError();
  uint32_t GetPrivateProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                                   uint32_t size, const char* file);
  bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
  uint32_t GetProfileString(const char* section, const char* key, const char* fallback, char* buffer, uint32_t size);
  bool WriteProfileString(const char* section, const char* key, const char* value);
  uint32_t GetFileAttributes(const char* path);
  SysSearch FindFirstFile(const char* pattern, SysFindData* found);
  void FindClose(SysSearch search);
  SysFile CreateFile(const char* path, uint32_t access, uint32_t share);
  SysFile CreateNewFile(const char* path, uint32_t access, uint32_t share);
  SysFile OpenForReading(const char* path);
  int32_t ReadFile(SysFile file, void* buffer, uint32_t length);
  int32_t WriteFile(SysFile file, const void* data, uint32_t length);
  void CloseFile(SysFile file);
  bool FlushFile(SysFile file);
  bool FlushFileByPath(const char* path);
  bool MoveFileReplace(const char* from, const char* to);
  bool MoveFileNoReplace(const char* from, const char* to);
  bool DeleteFile(const char* path);
  bool CopyFile(const char* from, const char* to, bool failIfExists);
  bool AppendLines(const char* path, const char* text, uint32_t length);

  struct Node;
  struct Place;
  struct OpenFile;
  struct Search;

 private:
  // Where `path` leads; `spelt`, when given, receives the path from the drive root as its names
  // are spelt, when it exists.
  bool Find(const char* path, Place* place, bool wildcards = false, std::string* spelt = nullptr) const;
  bool Fail(uint32_t code) const;
  int32_t FailedIo(uint32_t code);
  bool FailMissing(const Place& place);
  // Find for an entry that must be there: false, with the error of a missing file or path, when it
  // is not.
  bool FindExisting(const char* path, Place* place);
  bool MayWriteIn(const Place& place);
  bool MayReplace(const Place& place, uint32_t refused);
  std::shared_ptr<Node> OpenForWriting(const Place& place, uint32_t refused);
  // An empty file made at `place`, whose parent is a folder.
  std::shared_ptr<Node> NewFile(const Place& place);
  SysFile Open(const std::shared_ptr<Node>& node, bool reads, bool writes);
  OpenFile* Opened(SysFile file) const;
  bool Move(const char* from, const char* to, bool replace);

  std::shared_ptr<Node> root_;
  mutable uint32_t lastError_ = 0;  // looking a path up records its failure too
  mutable std::vector<std::string> parts_;  // the parts of the path looked up last
  std::map<OpenFile*, std::unique_ptr<OpenFile>> files_;
  std::map<Search*, std::unique_ptr<Search>> searches_;
};

// Drive C of the posix layer (under fuzz::Root()) as MemoryDrive::Tree gives a memory drive's.
std::map<std::string, std::string> PosixTree();

// Puts `drive` in use for the platform calls (null: none, the posix layer answers them).
void UseDrive(MemoryDrive* drive);

// While `calls` is not null, every call that memory_calls.inc wraps (the error reads too) is noted
// there as a line of its name, its arguments and its result, and its error code when it failed,
// whichever drive answers it; for comparing the calls of one input on two drives.
void NoteCalls(std::vector<std::string>* calls);

// Prints the first call in which two such notes differ, on standard error.
void PrintFirstDifference(const std::vector<std::string>& memory, const std::vector<std::string>& posix);

}  // namespace fuzz
