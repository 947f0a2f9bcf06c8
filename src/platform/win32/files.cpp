// Implements the files and folders of platform.h with the Windows API.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/copy.h"

static_assert(SysAttributeReadOnly == FILE_ATTRIBUTE_READONLY && SysAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
                  SysAttributeSystem == FILE_ATTRIBUTE_SYSTEM && SysAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY &&
                  SysAttributeArchive == FILE_ATTRIBUTE_ARCHIVE && SysAttributeNormal == FILE_ATTRIBUTE_NORMAL &&
                  SysInvalidAttributes == INVALID_FILE_ATTRIBUTES,
              "attributes are Windows' own");
static_assert(PathBufferSize == MAX_PATH, "a path buffer holds MAX_PATH characters");

namespace {

// A benchmark-only build (CMakeLists.txt) measures the installer without its flushes.
#ifdef LEXORIN_BENCH_NO_FLUSH
constexpr bool kFlushes = false;
#else
constexpr bool kFlushes = true;
#endif

SysFile FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<SysFile>(handle);
}

HANDLE ToHandle(SysFile file) {
  return file == nullptr ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(file);
}

}  // namespace

uint32_t SysGetFileAttributes(const char* path) { return GetFileAttributesA(path); }

SysSearch SysFindFirstFile(const char* pattern, SysFindData* found) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  found->Attributes = data.dwFileAttributes;
  CopyCut(found->Name, data.cFileName, sizeof found->Name);
  return reinterpret_cast<SysSearch>(search);
}

void SysFindClose(SysSearch search) {
  if (search != nullptr) FindClose(reinterpret_cast<HANDLE>(search));
}

namespace {

// Creates a file with normal attributes; `disposition` says what becomes of one that is there.
SysFile Create(const char* path, uint32_t access, uint32_t share, DWORD disposition) {
  const DWORD desired = access == SysAccessReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  const DWORD sharing = share == SysShareRead ? FILE_SHARE_READ : 0;
  return FromHandle(CreateFileA(path, desired, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

SysFile SysCreateFile(const char* path, uint32_t access, uint32_t share) {
  return Create(path, access, share, CREATE_ALWAYS);
}

SysFile SysCreateNewFile(const char* path, uint32_t access, uint32_t share) {
  return Create(path, access, share, CREATE_NEW);
}

bool SysAppendLines(const char* path, const char* text, uint32_t length) {
  const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The last byte, where there is one (a step back from the end of an empty file fails).
  LARGE_INTEGER size = {};
  LARGE_INTEGER back;
  back.QuadPart = -1;
  char last = '\n';
  DWORD done = 0;
  if (SetFilePointerEx(file, back, &size, FILE_END)) {
    ReadFile(file, &last, 1, &done, nullptr);
    ++size.QuadPart;
  }
  if (last == '\n') {
    text += 2;
    length -= 2;
  }
  // Written at the end of the file as it is then, as by a handle opened for appending alone: two
  // processes appending at once follow one another. A write that stops short without failing has
  // met a full disk.
  OVERLAPPED atEnd = {};
  atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
  const DWORD error = !WriteFile(file, text, length, &done, &atEnd) ? GetLastError()
                      : done != length                               ? ERROR_DISK_FULL
                                                                     : ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    // What was written of the text is taken back: it is there whole or not at all.
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  CloseHandle(file);
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

SysFile SysOpenForReading(const char* path) {
  return FromHandle(
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int32_t SysReadFile(SysFile file, void* buffer, uint32_t length) {
  DWORD read = 0;
  if (!ReadFile(ToHandle(file), buffer, length, &read, nullptr)) return -1;
  return static_cast<int32_t>(read);
}

int32_t SysWriteFile(SysFile file, const void* data, uint32_t length) {
  DWORD written = 0;
  if (!WriteFile(ToHandle(file), data, length, &written, nullptr)) return -1;
  return static_cast<int32_t>(written);
}

bool SysSetFileTimeFromDos(SysFile file, uint16_t dosDate, uint16_t dosTime) {
  FILETIME local, utc;
  return DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc) &&
         SetFileTime(ToHandle(file), nullptr, nullptr, &utc);
}

void SysCloseFile(SysFile file) {
  if (file != nullptr) CloseHandle(ToHandle(file));
}

bool SysFlushFile(SysFile file) { return !kFlushes || FlushFileBuffers(ToHandle(file)) != FALSE; }

bool SysFlushFileByPath(const char* path) {
  if (!kFlushes) return true;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
  SysCloseFile(FromHandle(file));
  return flushed;
}

bool SysMoveFileReplace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool SysMoveFileNoReplace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t size) {
  return GetFullPathNameA(path, size, buffer, nullptr);
}

uint32_t SysGetTempPath(char* buffer, uint32_t size) { return GetTempPathA(size, buffer); }

bool SysDeleteFile(const char* path) { return DeleteFileA(path) != FALSE; }

bool SysCopyFile(const char* from, const char* to, bool failIfExists) {
  return CopyFileA(from, to, failIfExists ? TRUE : FALSE) != FALSE;
}
