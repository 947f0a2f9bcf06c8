// Implements the error codes and their texts of platform.h with the Windows API.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/copy.h"

static_assert(SysErrorFileNotFound == ERROR_FILE_NOT_FOUND && SysErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
                  SysErrorAccessDenied == ERROR_ACCESS_DENIED && SysErrorInvalidHandle == ERROR_INVALID_HANDLE && SysErrorSharingViolation == ERROR_SHARING_VIOLATION &&
                  SysErrorFileExists == ERROR_FILE_EXISTS && SysErrorInvalidParameter == ERROR_INVALID_PARAMETER &&
                  SysErrorDiskFull == ERROR_DISK_FULL && SysErrorInvalidName == ERROR_INVALID_NAME &&
                  SysErrorResourceNameNotFound == ERROR_RESOURCE_NAME_NOT_FOUND,
              "error codes are Windows' own");

uint32_t SysGetLastError() { return GetLastError(); }

void SysFormatError(uint32_t code, char* buffer, uint32_t size) {
  if (size == 0) return;
  // FormatMessage fails outright when the text does not fit, so it fills a buffer that any
  // system text fits and the text is cut from there. No inserts: a text with "%1" keeps it.
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  // The text ends in a line break (and sometimes a blank); a log line carries it without.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  text[length] = 0;
  CopyCut(buffer, text, size);
}

char* CopyCut(char* to, const char* from, uint32_t room) {
  for (; room > 1 && *from != 0; --room) *to++ = *from++;
  *to = 0;
  return to;
}
