// Implements the profile strings of platform.h for the posix backend: an INI file read under this
// layer's shared lock, and its new text (ini_text.cpp makes both the reads and the edits of the
// text) rewritten in place as Windows rewrites it, under this layer's exclusive lock, so that a
// write never reaches outside the drive folders, never loses another process's edit, and keeps the
// file's identity.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace {

constexpr const char* kWinIni = "C:\\WINDOWS\\win.ini";

bool ReadAll(int fd, std::string* content) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    content->append(buffer, static_cast<size_t>(got));
  }
}

// Takes (F_RDLCK, F_WRLCK) or gives back (F_UNLCK) this layer's own lock on a whole INI file,
// waiting for another process's. It is an open file description lock, not the flock() that
// stands for a file held without sharing (posix.h): edits and reads of this layer wait for one
// another, while a file that another program holds is refused at once, as Windows refuses it.
bool Lock(int fd, short type) {
  struct flock whole = {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  int done;
  while ((done = ::fcntl(fd, F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) {
  }
  return done == 0;
}

// Closes a descriptor that holds this layer's lock. The lock is given back first: another
// descriptor of the same open file (the power-loss model keeps one) would otherwise keep it.
void Close(int fd) {
  Lock(fd, F_UNLCK);
  ::close(fd);
}

// The text of an INI file for reading; a file that is missing, unreadable, held without sharing
// or not a regular file reads as empty. Edits hold the file locked while they rewrite it, so a
// read waits for them.
std::string Load(const char* file) {
  posix::MappedPath mapped;
  std::string content;
  if (posix::MapPath(file, &mapped) != posix::MapResult::Ok || !mapped.Exists ||
      posix::IsHeldWithoutSharing(mapped.Linux)) {
    return content;
  }
  const int fd = posix::OpenRegularForReading(mapped.Linux);
  if (fd < 0) return content;
  if (!Lock(fd, F_RDLCK) || !ReadAll(fd, &content)) content.clear();
  Close(fd);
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

// Rewrites the file in place, as Windows does, which keeps its identity (links, hard links, owner,
// attributes). The room for a longer text is taken first, by writing its tail past the old end;
// when that fails (a full disk) the file is cut back and keeps its old text. Nothing is forced to
// disk: the bytes written are the power-loss model's until the installer flushes the file. Not
// atomic: a crash while the head is being overwritten leaves old and new text mixed, and only the
// lock keeps this layer's readers from seeing that state.
bool RewriteInPlace(int fd, const struct stat& info, const std::string& text) {
  const size_t oldSize = static_cast<size_t>(info.st_size);
  if (text.size() > oldSize && !WriteAllAt(fd, text, oldSize, text.size())) {
    // Back to the old length; the write has failed whether or not that works.
    static_cast<void>(::ftruncate(fd, static_cast<off_t>(oldSize)));
    return false;
  }
  posix::NoteWritten(fd, 0, text.size());
  if (!WriteAllAt(fd, text, 0, text.size() < oldSize ? text.size() : oldSize)) return false;
  return text.size() >= oldSize || ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace

uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* fallback,
                                    char* buffer, uint32_t size, const char* file) {
  if (size == 0) return 0;
  // A read that fails finds nothing: the default is copied, as for a missing file.
  const std::string content = posix::Inject("GetPrivateProfileString") != posix::Fault::None ? "" : Load(file);
  return posix::ReadProfileFile(content, section, key, fallback, buffer, size);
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
    int fd = -1;
    if (::fstatat(place.Folder(), place.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return posix::FailWithErrno(errno);
      // A missing file is made (empty, then edited as any other) only for a write that adds
      // something; another process may make it meanwhile.
      std::string text;
      if (!posix::EditProfileText(std::string(), section, key, value, &text)) return true;
      struct stat folder;
      if (::fstat(place.Folder(), &folder) != 0 || !posix::MayWrite(folder)) return posix::Fail(SysErrorAccessDenied);
      fd = posix::CreateExclusively(place.Folder(), place.Name().c_str(), O_RDWR, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return posix::FailWithErrno(errno);
    } else {
      // Only regular files are opened: a FIFO, socket or device is refused at once, and so is a
      // file that another program holds without sharing (a sharing violation on Windows).
      if (!S_ISREG(info.st_mode) || !posix::MayWrite(info)) return posix::Fail(SysErrorAccessDenied);
      if (posix::IsHeldWithoutSharing(mapped.Linux)) return posix::Fail(SysErrorSharingViolation);
      fd = posix::RegularOnly(
          ::openat(place.Folder(), place.Name().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (fd < 0) return posix::Fail(SysErrorAccessDenied);
    }
    struct stat now;
    if (!Lock(fd, F_WRLCK) || ::fstat(fd, &info) != 0) {
      const int error = errno;
      Close(fd);
      return posix::FailWithErrno(error);
    }
    if (::fstatat(place.Folder(), place.Name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
      Close(fd);
      continue;
    }
    std::string content, text;
    bool written = ReadAll(fd, &content);
    const posix::FileEdit edit =
        written ? posix::EditProfileFile(content, section, key, value, &text) : posix::FileEdit::None;
    if (edit == posix::FileEdit::Untranslatable) {
      written = posix::Fail(SysErrorNoUnicodeTranslation);
    } else if (edit == posix::FileEdit::Made) {
      written = RewriteInPlace(fd, info, text);
      // The edits fail on a full disk above all.
      if (!written) posix::FailWithErrno(errno);
    }
    Close(fd);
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

void SysGetWinIniPath(char* path) { std::snprintf(path, PathBufferSize, "%s", kWinIni); }
