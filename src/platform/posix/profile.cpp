// Implements the profile strings of platform.h for the posix backend: an INI file read under a
// shared lock, and its new text (ini_text.cpp makes both the reads and the edits of the text)
// written under an exclusive lock so that a write never reaches outside the drive folders, never
// loses another process's edit, and keeps the file's identity.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace {

constexpr const char* kWinIni = "C:\\WINDOWS\\win.ini";
// The new file that an edit writes before it replaces the old one, in the same folder.
constexpr char kTempPrefix[] = ".lexorin-ini-";

bool ReadAll(int fd, std::string* content) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    content->append(buffer, static_cast<size_t>(got));
  }
}

// The text of an INI file for reading; a file that is missing, unreadable or not a regular file
// reads as empty. Edits hold the file locked while they rewrite it, so a read waits for them.
std::string Load(const char* file) {
  posix::MappedPath mapped;
  std::string content;
  if (posix::MapPath(file, &mapped) != posix::MapResult::Ok || !mapped.Exists) return content;
  const int fd = posix::OpenRegularForReading(mapped.Linux);
  if (fd < 0) return content;
  ::flock(fd, LOCK_SH);
  if (!ReadAll(fd, &content)) content.clear();
  ::close(fd);
  return content;
}

bool WriteAllAt(int fd, const std::string& bytes, size_t from, size_t to) {
  while (from < to) {
    const ssize_t done = ::pwrite(fd, bytes.data() + from, to - from, static_cast<off_t>(from));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    from += static_cast<size_t>(done);
  }
  return true;
}

// Gives `to` the permissions, owner and extended attributes (hidden and system among them) of
// `from`. False when one of them cannot be given.
bool CopyIdentity(int from, int to, const struct stat& info) {
  if (::fchmod(to, info.st_mode & 07777) != 0) return false;
  if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) && ::fchown(to, info.st_uid, info.st_gid) != 0) {
    return false;
  }
  const ssize_t length = ::flistxattr(from, nullptr, 0);
  if (length < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<size_t>(length) + 1);
  if (::flistxattr(from, names.data(), names.size()) != length) return false;
  for (size_t at = 0; at < static_cast<size_t>(length); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<size_t>(size) + 1);
    if (::fgetxattr(from, name, value.data(), value.size()) != size ||
        ::fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
}

enum class Replacement { Done, Failed, InPlaceInstead };

// Replaces the file by a new one: the text goes into a new file of a unique name in the same
// folder, which takes the old file's permissions, owner and attributes and then replaces it by a
// rename. This is atomic: a reader sees the old text or the new, never part of either, and a
// failed write (a full disk) or a crash before the rename leaves the old file as it was. The
// file's identity cannot be kept this way when it has other hard links or its owner and
// attributes cannot be copied; the edit is then made in place.
Replacement ReplaceByRename(const posix::WritePlace& place, int old, const struct stat& info, const std::string& text) {
  std::string name;
  const int fd = posix::CreateUniqueFile(place.Folder(), kTempPrefix, 0600, &name);
  if (fd < 0) return Replacement::InPlaceInstead;
  Replacement replaced = Replacement::Done;
  if (!CopyIdentity(old, fd, info)) {
    replaced = Replacement::InPlaceInstead;
  } else if (!WriteAllAt(fd, text, 0, text.size()) || ::fdatasync(fd) != 0 ||
             ::renameat(place.Folder(), name.c_str(), place.Folder(), place.Name().c_str()) != 0) {
    replaced = Replacement::Failed;
  }
  ::close(fd);
  if (replaced != Replacement::Done) ::unlinkat(place.Folder(), name.c_str(), 0);
  return replaced;
}

// Rewrites the file in place, which keeps its identity (hard links, owner, attributes). The room
// for a longer text is taken first, by writing its tail past the old end; when that fails (a full
// disk) the file is cut back and keeps its old text. Not atomic: a crash while the head is being
// overwritten leaves old and new text mixed, and only the lock keeps this layer's readers from
// seeing that state.
bool RewriteInPlace(int fd, const struct stat& info, const std::string& text) {
  const size_t oldSize = static_cast<size_t>(info.st_size);
  if (text.size() > oldSize && !WriteAllAt(fd, text, oldSize, text.size())) {
    // Back to the old length; the write has failed whether or not that works.
    static_cast<void>(::ftruncate(fd, static_cast<off_t>(oldSize)));
    return false;
  }
  if (!WriteAllAt(fd, text, 0, text.size() < oldSize ? text.size() : oldSize)) return false;
  if (text.size() < oldSize && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) return false;
  return ::fdatasync(fd) == 0;
}

// Makes a file that does not exist yet: its text goes into a new file that then takes the name,
// unless another process made a file of that name meanwhile (then Conflict).
enum class Created { Done, Failed, Conflict };
Created CreateNew(const posix::WritePlace& place, const std::string& text) {
  struct stat folder;
  if (::fstat(place.Folder(), &folder) != 0 || !posix::MayWrite(folder)) return Created::Failed;
  std::string name;
  const int fd = posix::CreateUniqueFile(place.Folder(), kTempPrefix, 0666, &name);
  if (fd < 0) return Created::Failed;
  Created created = Created::Done;
  if (!WriteAllAt(fd, text, 0, text.size()) || ::fdatasync(fd) != 0) {
    created = Created::Failed;
  } else if (::renameat2(place.Folder(), name.c_str(), place.Folder(), place.Name().c_str(), RENAME_NOREPLACE) != 0) {
    created = errno == EEXIST ? Created::Conflict : Created::Failed;
  }
  ::close(fd);
  if (created != Created::Done) ::unlinkat(place.Folder(), name.c_str(), 0);
  return created;
}

}  // namespace

uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* fallback,
                                    char* buffer, uint32_t size, const char* file) {
  if (size == 0) return 0;
  // A read that fails finds nothing: the default is copied, as for a missing file.
  const std::string content = posix::Inject("GetPrivateProfileString") != posix::Fault::None ? "" : Load(file);
  return posix::ReadProfileString(content, section, key, fallback, buffer, size);
}

bool SysWritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file) {
  if (posix::Inject("WritePrivateProfileString") != posix::Fault::None) return false;
  if (section == nullptr) return posix::Fail(SysErrorInvalidParameter);
  posix::MappedPath mapped;
  posix::WritePlace place;
  const posix::MapResult result = posix::MapPath(file, &mapped);
  if (result != posix::MapResult::Ok) return posix::FailToMap(result);
  if (!posix::FindWritePlace(mapped.Linux, true, &place)) return posix::Fail(SysErrorPathNotFound);
  // Every edit of a file holds it locked from reading it to writing it, so that edits by several
  // processes follow one another and none is lost (Windows serialises profile writes too). A file
  // that was replaced while this process waited for the lock is opened again.
  for (;;) {
    struct stat info;
    if (::fstatat(place.Folder(), place.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return posix::FailWithErrno(errno);
      std::string text;
      if (!posix::EditProfileText(std::string(), section, key, value, &text)) return true;
      const Created created = CreateNew(place, text);
      if (created == Created::Conflict) continue;
      return created == Created::Done || posix::Fail(SysErrorAccessDenied);
    }
    // Only regular files are opened: a FIFO, socket or device is refused at once.
    if (!S_ISREG(info.st_mode) || !posix::MayWrite(info)) return posix::Fail(SysErrorAccessDenied);
    const int fd = posix::RegularOnly(
        ::openat(place.Folder(), place.Name().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) return posix::Fail(SysErrorAccessDenied);
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat now;
    if (locked != 0 || ::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      return posix::FailWithErrno(error);
    }
    if (::fstatat(place.Folder(), place.Name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
      ::close(fd);
      continue;
    }
    std::string content, text;
    bool written = ReadAll(fd, &content);
    if (written && posix::EditProfileText(content, section, key, value, &text)) {
      struct stat folder;
      Replacement replaced = Replacement::InPlaceInstead;
      if (info.st_nlink == 1 && ::fstat(place.Folder(), &folder) == 0 && posix::MayWrite(folder)) {
        replaced = ReplaceByRename(place, fd, info, text);
      }
      written = replaced == Replacement::Done ||
                (replaced == Replacement::InPlaceInstead && RewriteInPlace(fd, info, text));
      // The edits fail on a full disk above all (a folder that takes no new entries is edited in place).
      if (!written) posix::FailWithErrno(errno);
    }
    ::close(fd);
    return written;
  }
}

uint32_t SysGetProfileString(const char* section, const char* key, const char* fallback,
                             char* buffer, uint32_t size) {
  return SysGetPrivateProfileString(section, key, fallback, buffer, size, kWinIni);
}

bool SysWriteProfileString(const char* section, const char* key, const char* value) {
  return SysWritePrivateProfileString(section, key, value, kWinIni);
}
