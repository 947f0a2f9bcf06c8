// Implements the files and folders of platform.h for the posix backend (see posix.h).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix.h"

using posix::MappedPath;
using posix::MapPath;
using posix::MapResult;

namespace {

// A benchmark-only build (CMakeLists.txt) measures the installer without its flushes.
#ifdef LEXORIN_BENCH_NO_FLUSH
constexpr bool kFlushes = false;
#else
constexpr bool kFlushes = true;
#endif

// A handle is the file descriptor plus one, so that descriptor 0 is not a null handle.
SysFile HandleOf(int fd) { return reinterpret_cast<SysFile>(static_cast<intptr_t>(fd) + 1); }
int DescriptorOf(SysFile file) { return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1); }

// The null handle of an operation that failed, once its error was recorded (the argument).
std::nullptr_t NullAfter(bool /*recorded*/) { return nullptr; }

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Whether a new entry may be made in the folder that holds `path`; records the error when not.
bool MayWriteIn(const MappedPath& mapped) {
  struct stat folder;
  if (!mapped.ParentExists || ::stat(ParentOf(mapped.Linux).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return posix::Fail(SysErrorPathNotFound);
  }
  return posix::MayWrite(folder) || posix::Fail(SysErrorAccessDenied);
}

// Whether an existing file at `mapped` may be replaced: a regular file that is neither read-only
// nor carries any of the attributes in `refused`, nor is held open without sharing, in a folder
// that may be written to. Records the error when not.
bool MayReplace(const MappedPath& mapped, uint32_t refused) {
  struct stat info;
  if (::stat(mapped.Linux.c_str(), &info) != 0) return posix::FailWithErrno(errno);
  if (posix::IsHeldWithoutSharing(mapped.Linux)) return posix::Fail(SysErrorSharingViolation);
  if (!S_ISREG(info.st_mode) || !posix::MayWrite(info) || (posix::AttributesOf(mapped.Linux, info) & refused) != 0) {
    return posix::Fail(SysErrorAccessDenied);
  }
  return MayWriteIn(mapped);
}

bool IsFile(const MappedPath& mapped) {
  struct stat info;
  return mapped.Exists && ::stat(mapped.Linux.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens the file at `mapped` for writing its contents, creating or truncating it: through a link
// only to a target inside the drive folders, and never blocking on a FIFO or device (those are
// refused, as a folder is). An existing file must pass MayReplace with `refused`; a new one needs
// a folder that may be written to. Returns the descriptor, or -1 with the error recorded.
int OpenForWriting(const MappedPath& mapped, int access, uint32_t refused) {
  if (mapped.Exists ? !MayReplace(mapped, refused) : !MayWriteIn(mapped)) return -1;
  posix::WritePlace place;
  if (!posix::FindWritePlace(mapped.Linux, true, &place)) {
    posix::Fail(SysErrorAccessDenied);
    return -1;
  }
  const int fd = posix::RegularOnly(::openat(place.Folder(), place.Name().c_str(),
                                             access | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd < 0) posix::Fail(SysErrorAccessDenied);
  return fd;
}

// Notes for the power-loss model the `length` bytes that were just written where the file
// stands now (at its end for a file opened for appending).
void NoteWrittenBefore(int fd, size_t length) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(length)) posix::NoteWritten(fd, end - static_cast<off_t>(length), length);
}

bool WriteAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t done = ::write(fd, data, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    length -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

bool posix::MatchesPattern(const char* pattern, const char* name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (MatchesPattern(pattern + 1, rest)) return true;
      if (*rest == 0) return false;
    }
  }
  if (*name == 0) return false;
  const char a[2] = {*pattern, 0};
  const char b[2] = {*name, 0};
  return (*pattern == '?' || SameName(a, b)) && MatchesPattern(pattern + 1, name + 1);
}

bool posix::IsHeldWithoutSharing(const std::string& linuxPath) {
  // A shared lock does not conflict with the probe.
  const int fd = ::open(linuxPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

struct SysSearchTag {
  std::vector<SysFindData> Matches;
};

uint32_t SysGetFileAttributes(const char* path) {
  const posix::Fault fault = posix::Inject("GetFileAttributes");
  posix::Trace("GetFileAttributes %s", path);
  if (fault != posix::Fault::None) return SysInvalidAttributes;
  MappedPath mapped;
  struct stat info;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) {
    posix::FailToMap(result);
    return SysInvalidAttributes;
  }
  if (!mapped.Exists || ::stat(mapped.Linux.c_str(), &info) != 0) {
    posix::FailMissing(mapped);
    return SysInvalidAttributes;
  }
  return posix::AttributesOf(mapped.Linux, info);
}

SysSearch SysFindFirstFile(const char* pattern, SysFindData* found) {
  if (posix::Inject("FindFirstFile") != posix::Fault::None) return nullptr;
  MappedPath mapped;
  const MapResult result = MapPath(pattern, &mapped, true);
  if (result != MapResult::Ok) return NullAfter(posix::FailToMap(result));
  if (!mapped.ParentExists) return NullAfter(posix::Fail(SysErrorPathNotFound));
  const std::string folder = ParentOf(mapped.Linux);
  const std::string wanted = mapped.Linux.substr(folder.size() + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return NullAfter(posix::Fail(SysErrorPathNotFound));
  SysSearchTag* search = new SysSearchTag;
  while (struct dirent* entry = ::readdir(dir)) {
    if (!posix::MatchesPattern(wanted.c_str(), entry->d_name)) continue;
    std::string full = folder + "/" + entry->d_name;
    struct stat info;
    if (::stat(full.c_str(), &info) != 0 || std::strlen(entry->d_name) > MaxPathLength) continue;
    SysFindData data;
    data.Attributes = posix::AttributesOf(full, info);
    std::snprintf(data.Name, sizeof data.Name, "%s", entry->d_name);
    search->Matches.push_back(data);
  }
  ::closedir(dir);
  if (search->Matches.empty()) {
    delete search;
    posix::Fail(SysErrorFileNotFound);
    return nullptr;
  }
  // NTFS lists a folder in name order; readdir has no order.
  std::sort(search->Matches.begin(), search->Matches.end(),
            [](const SysFindData& a, const SysFindData& b) { return strcasecmp(a.Name, b.Name) < 0; });
  *found = search->Matches.front();
  return search;
}

void SysFindClose(SysSearch search) { delete search; }

SysFile SysCreateFile(const char* path, uint32_t access, uint32_t /*share: not taken (posix.h)*/) {
  if (posix::Inject("CreateFile") != posix::Fault::None) return nullptr;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return NullAfter(posix::FailToMap(result));
  const int fd = OpenForWriting(mapped, access == SysAccessReadWrite ? O_RDWR : O_WRONLY,
                                SysAttributeHidden | SysAttributeSystem);
  return fd < 0 ? nullptr : HandleOf(fd);
}

SysFile SysCreateNewFile(const char* path, uint32_t access, uint32_t /*share: not taken (posix.h)*/) {
  if (posix::Inject("CreateFile") != posix::Fault::None) return nullptr;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return NullAfter(posix::FailToMap(result));
  if (mapped.Exists) return NullAfter(posix::Fail(SysErrorFileExists));
  if (!MayWriteIn(mapped)) return nullptr;
  posix::WritePlace place;
  if (!posix::FindWritePlace(mapped.Linux, false, &place)) return NullAfter(posix::Fail(SysErrorAccessDenied));
  // A name taken meanwhile (by a file, a folder or a link) is not opened.
  const int fd = posix::CreateExclusively(place.Folder(), place.Name().c_str(),
                                          access == SysAccessReadWrite ? O_RDWR : O_WRONLY, 0666);
  return fd < 0 ? NullAfter(posix::FailWithErrno(errno)) : HandleOf(fd);
}

SysFile SysOpenForReading(const char* path) {
  const posix::Fault fault = posix::Inject("CreateFile");
  posix::Trace("OpenForReading %s", path);
  if (fault != posix::Fault::None) return nullptr;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return NullAfter(posix::FailToMap(result));
  if (!mapped.Exists) return NullAfter(posix::FailMissing(mapped));
  if (posix::IsHeldWithoutSharing(mapped.Linux)) return NullAfter(posix::Fail(SysErrorSharingViolation));
  const int fd = posix::OpenRegularForReading(mapped.Linux);
  // A folder, a FIFO or a device is refused as Windows refuses to read a folder.
  return fd < 0 ? NullAfter(posix::Fail(SysErrorAccessDenied)) : HandleOf(fd);
}

int32_t SysReadFile(SysFile file, void* buffer, uint32_t length) {
  if (posix::Inject("ReadFile") != posix::Fault::None) return -1;
  if (file == nullptr) {
    posix::Fail(SysErrorInvalidParameter);
    return -1;
  }
  for (;;) {
    const ssize_t got = ::read(DescriptorOf(file), buffer, length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      posix::FailWithErrno(errno);
      return -1;
    }
    return static_cast<int32_t>(got);
  }
}

namespace {

// Every append locks this one byte, far beyond the end of any log, for the time it takes (an open
// file description's lock, fcntl(2): it neither meets the flock(2) locks of posix.h nor keeps
// anybody from the file's bytes), so that appends by several processes follow one another.
constexpr off_t kAppendLockOffset = off_t{1} << 62;

// Writes `bytes` at `offset`; false (the error recorded) when not all of them could be written.
bool WriteAllAt(int fd, const std::string& bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return posix::FailWithErrno(errno);
    if (wrote == 0) return posix::Fail(SysErrorDiskFull);
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool SysAppendLines(const char* path, const char* text, uint32_t length) {
  // Counted as the calls that make it on Windows: opening the file, reading its last byte when it
  // has one, and the write.
  if (posix::Inject("CreateFile") != posix::Fault::None) return false;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (mapped.Exists) {
    // Windows appends to hidden and system files, also in a folder that takes no new entries;
    // only read-only files and folders are refused (and here anything else that is not a plain
    // file), and a file held without sharing.
    struct stat info;
    if (posix::IsHeldWithoutSharing(mapped.Linux)) return posix::Fail(SysErrorSharingViolation);
    if (::stat(mapped.Linux.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !posix::MayWrite(info)) {
      return posix::Fail(SysErrorAccessDenied);
    }
  } else if (!MayWriteIn(mapped)) {
    return false;
  }
  posix::WritePlace place;
  if (!posix::FindWritePlace(mapped.Linux, true, &place)) return posix::Fail(SysErrorAccessDenied);
  const int fd = posix::RegularOnly(
      ::openat(place.Folder(), place.Name().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd < 0) return posix::Fail(SysErrorAccessDenied);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kAppendLockOffset;
  lock.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
  struct stat info;
  ::fstat(fd, &info);
  char last = '\n';
  if (info.st_size > 0 && (posix::Inject("ReadFile") != posix::Fault::None || ::pread(fd, &last, 1, info.st_size - 1) != 1)) {
    last = '\n';
  }
  std::string bytes = last == '\n' ? std::string(text + 2, length - 2) : std::string(text, length);
  const posix::Fault fault = posix::Inject("WriteFile");
  bool written;
  if (fault == posix::Fault::Error) {
    written = false;
  } else if (fault != posix::Fault::None) {
    // Half of the bytes get written before the write stops, as on a disk that has just become full.
    WriteAllAt(fd, bytes.substr(0, bytes.size() / 2), info.st_size);
    written = posix::Fail(SysErrorDiskFull);
  } else {
    written = WriteAllAt(fd, bytes, info.st_size);
  }
  if (!written) {
    // What was written is taken back: the text is there whole or not at all.
    const uint32_t error = SysGetLastError();
    while (::ftruncate(fd, info.st_size) != 0 && errno == EINTR) {
    }
    posix::Fail(error);
  }
  ::close(fd);
  return written;
}

int32_t SysWriteFile(SysFile file, const void* data, uint32_t length) {
  posix::Trace("WriteFile %u", length);
  const posix::Fault fault = posix::Inject("WriteFile");
  if (fault == posix::Fault::Error) return -1;
  if (file == nullptr) {
    posix::Fail(SysErrorInvalidHandle);
    return -1;
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (fault != posix::Fault::None) {
    // Half of the bytes get written; a short write says so, a full disk fails after them.
    const uint32_t half = length / 2;
    const bool written = WriteAll(DescriptorOf(file), bytes, half);
    NoteWrittenBefore(DescriptorOf(file), written ? half : 0);
    if (written && fault == posix::Fault::Short) return static_cast<int32_t>(half);
    if (fault != posix::Fault::Full) posix::FailWithErrno(errno);
    return -1;
  }
  if (!WriteAll(DescriptorOf(file), bytes, length)) {
    posix::FailWithErrno(errno);
    return -1;
  }
  NoteWrittenBefore(DescriptorOf(file), length);
  posix::NoteWrittenOut(bytes, length);
  return static_cast<int32_t>(length);
}

bool SysSetFileTimeFromDos(SysFile file, uint16_t dosDate, uint16_t dosTime) {
  if (posix::Inject("SetFileTime") != posix::Fault::None) return false;
  if (file == nullptr) return posix::Fail(SysErrorInvalidHandle);
  struct tm fields = {};
  fields.tm_year = 80 + (dosDate >> 9);
  fields.tm_mon = ((dosDate >> 5) & 15) - 1;
  fields.tm_mday = dosDate & 31;
  fields.tm_hour = dosTime >> 11;
  fields.tm_min = (dosTime >> 5) & 63;
  fields.tm_sec = (dosTime & 31) * 2;
  static const int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = 1900 + fields.tm_year;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 ||
      fields.tm_mday > kDaysInMonth[fields.tm_mon] || (fields.tm_mon == 1 && !leap && fields.tm_mday > 28) ||
      fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 59) {
    return posix::Fail(SysErrorInvalidParameter);
  }
  // The local time as if it were UTC, less the offset in force now.
  time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = ::timegm(&fields) - local.tm_gmtoff;
  times[1].tv_nsec = 0;
  return ::futimens(DescriptorOf(file), times) == 0 || posix::FailWithErrno(errno);
}

void SysCloseFile(SysFile file) {
  if (file != nullptr) ::close(DescriptorOf(file));
}

namespace {

// Forces the names in a folder (a descriptor from a WritePlace, opened O_PATH) onto the disk.
bool SyncFolder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return synced || posix::FailWithErrno(errno);
}

// Moves the file `from` to `to`; an entry at `to` is replaced only when `replace` allows it.
bool Move(const char* from, const char* to, bool replace) {
  if (posix::Inject("MoveFileEx") != posix::Fault::None) return false;
  MappedPath source, target;
  MapResult result = MapPath(from, &source);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (!source.Exists) return posix::FailMissing(source);
  if (!IsFile(source)) return posix::Fail(SysErrorAccessDenied);
  if (posix::IsHeldWithoutSharing(source.Linux)) return posix::Fail(SysErrorSharingViolation);
  if (!MayWriteIn(source)) return false;
  result = MapPath(to, &target);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (target.Exists && !replace) return posix::Fail(SysErrorAlreadyExists);
  if (target.Exists ? !MayReplace(target, 0) : !MayWriteIn(target)) return false;
  // A move acts on the entries themselves: a link is moved or replaced, not its target.
  posix::WritePlace sourcePlace, targetPlace;
  if (!posix::FindWritePlace(source.Linux, false, &sourcePlace) ||
      !posix::FindWritePlace(target.Linux, false, &targetPlace)) {
    return posix::Fail(SysErrorAccessDenied);
  }
  // An entry that appeared at `to` since it was looked at is not replaced either.
  if (::renameat2(sourcePlace.Folder(), sourcePlace.Name().c_str(), targetPlace.Folder(),
                  targetPlace.Name().c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
    return errno == EEXIST ? posix::Fail(SysErrorAlreadyExists) : posix::FailWithErrno(errno);
  }
  // Written through, as MOVEFILE_WRITE_THROUGH does on Windows: the folders' new names reach the
  // disk before the move is reported.
  return !kFlushes || !posix::DiskFlushes() || (SyncFolder(targetPlace.Folder()) && SyncFolder(sourcePlace.Folder()));
}

}  // namespace

bool SysMoveFileReplace(const char* from, const char* to) { return Move(from, to, true); }

bool SysMoveFileNoReplace(const char* from, const char* to) { return Move(from, to, false); }

bool SysFlushFile(SysFile file) {
  if (!kFlushes) return true;
  if (posix::Inject("FlushFileBuffers") != posix::Fault::None) return false;
  if (file == nullptr) return posix::Fail(SysErrorInvalidHandle);
  if (posix::DiskFlushes() && ::fdatasync(DescriptorOf(file)) != 0) return posix::FailWithErrno(errno);
  posix::NoteFlushed(DescriptorOf(file));
  return true;
}

bool SysFlushFileByPath(const char* path) {
  if (!kFlushes) return true;
  // Two operations, as on Windows: the file is opened for writing, then flushed.
  if (posix::Inject("CreateFile") != posix::Fault::None) return false;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (!mapped.Exists) return posix::FailMissing(mapped);
  if (posix::IsHeldWithoutSharing(mapped.Linux)) return posix::Fail(SysErrorSharingViolation);
  struct stat info;
  if (::stat(mapped.Linux.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !posix::MayWrite(info)) {
    return posix::Fail(SysErrorAccessDenied);
  }
  const int fd = posix::RegularOnly(::open(mapped.Linux.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) return posix::Fail(SysErrorAccessDenied);
  if (posix::Inject("FlushFileBuffers") != posix::Fault::None) {
    ::close(fd);
    return false;
  }
  const bool flushed = !posix::DiskFlushes() || ::fdatasync(fd) == 0 || posix::FailWithErrno(errno);
  if (flushed) posix::NoteFlushed(fd);
  ::close(fd);
  return flushed;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies `text` into `buffer` as the "A" functions do: its length, or the size needed (NUL
// included) when it does not fit.
uint32_t CopyOut(const std::string& text, char* buffer, uint32_t size) {
  if (text.size() >= size) return static_cast<uint32_t>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size());
}

// SysGetFullPathName's work, which the temporary folder uses too: Windows makes that one full
// inside the system, not through a call of the program's own.
uint32_t MakeFullPath(const char* path, char* buffer, uint32_t size);

}  // namespace

uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t size) {
  if (posix::Inject("GetFullPathName") != posix::Fault::None) return 0;
  return MakeFullPath(path, buffer, size);
}

namespace {

uint32_t MakeFullPath(const char* path, char* buffer, uint32_t size) {
  // An empty path, and UNC and device paths, which this layer does not provide.
  if (path[0] == 0 || (IsSeparator(path[0]) && IsSeparator(path[1]))) {
    posix::Fail(SysErrorInvalidName);
    return 0;
  }
  // The current folder of every drive is its root, and C is the current drive.
  std::string drive = "C";
  const char* rest = path;
  if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') {
    drive.assign(path, 1);
    rest = path + 2;
  }
  std::vector<std::string> parts;
  bool trailing = false;
  for (const char* c = rest; *c != 0;) {
    const char* end = c;
    while (*end != 0 && !IsSeparator(*end)) ++end;
    const std::string part(c, static_cast<size_t>(end - c));
    trailing = *end != 0;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (part == "." || part == "..") trailing = false;
    c = *end != 0 ? end + 1 : end;
  }
  // Trailing dots and blanks of the last part go; a part of nothing else leaves its separator.
  if (!trailing && !parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) {
      parts.pop_back();
      trailing = true;
    }
  }
  std::string full = drive + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) full += (i == 0 ? "" : "\\") + parts[i];
  if (trailing && !parts.empty()) full += "\\";
  return CopyOut(full, buffer, size);
}

}  // namespace

uint32_t SysGetTempPath(char* buffer, uint32_t size) {
  // TMP or TEMP when it names a Windows path (a Linux one, "/tmp", means nothing on the drives);
  // otherwise the user's own folder, as a Wine prefix has it.
  std::string folder;
  for (const char* name : {"TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == 0 || value[1] != ':') continue;
    char full[PathBufferSize];
    const uint32_t length = MakeFullPath(value, full, sizeof full);
    if (length == 0 || length >= sizeof full) continue;
    folder = full;
    break;
  }
  if (folder.empty()) {
    const struct passwd* user = ::getpwuid(::geteuid());
    folder = std::string("C:\\users\\") + (user != nullptr ? user->pw_name : "user") + "\\Temp";
  }
  if (folder.back() != '\\') folder += "\\";
  return CopyOut(folder, buffer, size);
}

bool SysDeleteFile(const char* path) {
  const posix::Fault fault = posix::Inject("DeleteFile");
  posix::Trace("DeleteFile %s", path);
  if (fault != posix::Fault::None) return false;
  MappedPath mapped;
  const MapResult result = MapPath(path, &mapped);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (!mapped.Exists) return posix::FailMissing(mapped);
  if (!IsFile(mapped)) return posix::Fail(SysErrorAccessDenied);
  if (!MayReplace(mapped, 0)) return false;
  posix::WritePlace place;
  if (!posix::FindWritePlace(mapped.Linux, false, &place)) return posix::Fail(SysErrorAccessDenied);
  return ::unlinkat(place.Folder(), place.Name().c_str(), 0) == 0 || posix::FailWithErrno(errno);
}

bool SysCopyFile(const char* from, const char* to, bool failIfExists) {
  if (posix::Inject("CopyFile") != posix::Fault::None) return false;
  MappedPath source, target;
  MapResult result = MapPath(from, &source);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (!source.Exists) return posix::FailMissing(source);
  result = MapPath(to, &target);
  if (result != MapResult::Ok) return posix::FailToMap(result);
  if (target.Exists && failIfExists) return posix::Fail(SysErrorFileExists);
  int in = posix::OpenRegularForReading(source.Linux);
  if (in < 0) return posix::Fail(SysErrorAccessDenied);
  struct stat info;
  ::fstat(in, &info);
  int out = OpenForWriting(target, O_WRONLY, SysAttributeHidden);
  bool copied = out >= 0;
  unsigned char buffer[65536];
  while (copied) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0 || posix::FailWithErrno(errno);
      break;
    }
    copied = WriteAll(out, buffer, static_cast<size_t>(got)) || posix::FailWithErrno(errno);
  }
  if (out >= 0) {
    NoteWrittenBefore(out, static_cast<size_t>(::lseek(out, 0, SEEK_CUR)));
    struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, info.st_mode & 07777);
    copied = ::close(out) == 0 && copied;
  }
  ::close(in);
  return copied;
}
