// Implements start-up, the end of the process, the command line, the instance claim and time of
// platform.h with the Windows API.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/copy.h"

void SysStartUp() {
  // Don't load DLLs from the installer's own folder: it is often a downloads folder where
  // anything may lie. SetDefaultDllDirectories exists from Windows 8 (and Windows 7 with
  // KB2533623); look it up so that older systems still run.
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefaultDllDirectories != nullptr) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  // The common controls and the theming code load these by routes that ignore the default
  // directories; once loaded from the system folder, those loads find them already in memory.
  static const char* const kPreloaded[] = {"\\uxtheme.dll", "\\msimg32.dll"};
  char path[MAX_PATH];
  const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
  if (folder == 0 || folder > MAX_PATH - 16) return;
  for (const char* name : kPreloaded) {
    CopyCut(path + folder, name, MAX_PATH - folder);
    LoadLibraryA(path);
  }
}

void SysExitProcess(uint32_t status) { ExitProcess(status); }

const char* SysGetCommandLine() { return GetCommandLineA(); }

bool SysClaimInstance(const char* name) {
  // The handle stays open until the process ends: that is the claim. The global namespace comes
  // first; a process that the system keeps out of it (an app container) claims in its session.
  static const char* const kNamespaces[] = {"Global\\", "Local\\"};
  for (const char* space : kNamespaces) {
    char full[MAX_PATH];
    char* const end = CopyCut(full, space, MAX_PATH);
    CopyCut(end, name, static_cast<uint32_t>(MAX_PATH - (end - full)));
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, full);
    const DWORD error = GetLastError();
    if (mutex != nullptr) return error != ERROR_ALREADY_EXISTS;
    if (error != ERROR_ACCESS_DENIED) return true;
    // Refused: either another copy made the mutex with more rights than this one has (an elevated
    // copy, a service), or this process may not make one there at all. Only a mutex that is not
    // there at all says the second.
    if (OpenMutexA(SYNCHRONIZE, FALSE, full) != nullptr || GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  }
  return true;
}

void SysSleep(uint32_t milliseconds) { Sleep(milliseconds); }

void SysGetLocalTime(SysTime* now) {
  SYSTEMTIME time;
  GetLocalTime(&time);
  *now = SysTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

bool SysIsLeadByte(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }
