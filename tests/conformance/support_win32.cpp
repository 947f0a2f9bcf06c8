// Conformance support for the real Windows API (run under Wine): scratch folders on drive C.

#include <windows.h>

#include <string>

#include "support.h"

namespace conformance {
namespace {

// FILETIME counts 100-ns steps from 1601; Unix time counts seconds from 1970.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

// Deletes a folder and everything in it, depth first. Each entry's attributes are reset to normal
// before it is removed, so read-only files and folders go too. A missing path finds nothing, and
// the last RemoveDirectoryA simply fails without any report.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Recursing into "." or ".." would walk the folder itself or its parent.
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(path.c_str());
}

}  // namespace

std::string FreshFolder(const std::string& name) {
  const std::string path = "C:\\conformance\\" + name;
  // After RemoveTree and then MakeFolder, the folder exists and is empty, whatever an earlier run
  // left in it.
  RemoveTree(path);
  MakeFolder(path);
  return path;
}

void MakeFolder(const std::string& path) {
  // Makes each parent in turn. The search starts at index 3, past the backslash of "C:\", so
  // "C:\conformance\a" makes "C:\conformance" first, then the whole path. A failure for a folder
  // that already exists is ignored.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // "<missing>" is the same answer the posix side gives for an absent file.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(path.c_str(), attributes);
}

int64_t LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  // Turns 100-ns ticks since 1601 into whole seconds since 1970. For example, kUnixEpochIn100ns +
  // 10,000,000 ticks gives 1.
  return (ticks - kUnixEpochIn100ns) / 10000000;
}

void SetLastWrite(const std::string& path, int64_t seconds) {
  // FILE_FLAG_BACKUP_SEMANTICS lets this open a folder as well as a file. Only the last-write time
  // is set; the creation and access times are passed as null and stay as they are.
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const int64_t ticks = seconds * 10000000 + kUnixEpochIn100ns;
  FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

void* HoldWithoutSharing(const std::string& path) {
  // With share mode 0, every other open of the file fails while this handle is open. The HANDLE
  // itself is the token that Release closes.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void Release(void* held) {
  if (held != nullptr) CloseHandle(held);
}

bool IsWindows() { return true; }

void EnterRootOfC() { SetCurrentDirectoryA("C:\\"); }

// A null value deletes the variable, as on the posix side.
void SetEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

bool ClaimSeenMachineWide(const std::string& name) {
  // Only checks that a mutex of that name exists in the Global namespace; if it cannot be opened,
  // the claim counts as not seen.
  const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, ("Global\\" + name).c_str());
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

}  // namespace conformance
