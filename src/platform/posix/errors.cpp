// Implements the error codes and their texts of platform.h for the posix backend: each failing
// operation of the layer records the code that Windows gives for the case (posix.h).

#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"

namespace {

thread_local uint32_t LastError = 0;

// Windows' own texts (US English) for the codes that the layer gives.
struct ErrorText {
  uint32_t Code;
  const char* Text;
};
constexpr ErrorText kTexts[] = {
    {SysErrorFileNotFound, "The system cannot find the file specified."},
    {SysErrorPathNotFound, "The system cannot find the path specified."},
    {SysErrorAccessDenied, "Access is denied."},
    {SysErrorInvalidHandle, "The handle is invalid."},
    {SysErrorNotReady, "The device is not ready."},
    {SysErrorSharingViolation, "The process cannot access the file because it is being used by another process."},
    {SysErrorFileExists, "The file exists."},
    {SysErrorInvalidParameter, "The parameter is incorrect."},
    {SysErrorDiskFull, "There is not enough space on the disk."},
    {SysErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {SysErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {SysErrorNameTooLong, "The filename or extension is too long."},
    {SysErrorNoUnicodeTranslation,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {SysErrorResourceNameNotFound, "The specified resource name cannot be found in the image file."},
};

// The code that Windows gives for the cases that Linux reports with these errno values.
struct ErrnoCode {
  int Errno;
  uint32_t Code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, SysErrorFileNotFound},
    {ENOTDIR, SysErrorPathNotFound},
    {EEXIST, SysErrorFileExists},
    {ENOSPC, SysErrorDiskFull},
    {EDQUOT, SysErrorDiskFull},
    {EFBIG, SysErrorDiskFull},
    {ENAMETOOLONG, SysErrorNameTooLong},
    {EWOULDBLOCK, SysErrorSharingViolation},
    {EBADF, SysErrorInvalidHandle},
    {EINVAL, SysErrorInvalidParameter},
};

}  // namespace

uint32_t SysGetLastError() { return LastError; }

void SysFormatError(uint32_t code, char* buffer, uint32_t size) {
  if (size == 0) return;
  const char* text = "";
  for (const ErrorText& known : kTexts) {
    if (known.Code == code) text = known.Text;
  }
  const size_t length = std::strlen(text) < size - 1 ? std::strlen(text) : size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

bool posix::Fail(uint32_t code) {
  LastError = code;
  return false;
}

bool posix::FailWithErrno(int error) {
  for (const ErrnoCode& known : kErrnoCodes) {
    if (known.Errno == error) return Fail(known.Code);
  }
  // EACCES, EPERM, EROFS, EISDIR, ELOOP, EXDEV and the rest: the system refused.
  return Fail(SysErrorAccessDenied);
}

bool posix::FailMissing(const MappedPath& mapped) {
  return Fail(mapped.ParentExists ? SysErrorFileNotFound : SysErrorPathNotFound);
}

bool posix::FailToMap(MapResult result) {
  switch (result) {
    case MapResult::Invalid:
      return Fail(SysErrorInvalidName);
    case MapResult::TooLong:
      return Fail(SysErrorNameTooLong);
    default:  // no such drive
      return Fail(SysErrorPathNotFound);
  }
}
