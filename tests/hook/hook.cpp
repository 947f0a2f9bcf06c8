// The import hook: a DLL of the tests that the UI driver loads into the installer before its
// first instruction runs (see inject.cpp). It changes nothing of the installer's file: it rewrites,
// in the process's memory only, the installer's import table entries for every function of
// kernel32 and user32 that can fail, and hands out its own GetOpenFileNameA when the installer
// looks that function up in comdlg32 (which it loads itself, with LoadLibraryA). Each of those
// calls is counted, written down on the channel (one line each, see below), and either made, or
// failed as Windows fails it, as the fault plan in LEXORIN_FAULT says (plan.h).
//
// Imports left alone, since they cannot fail: ExitProcess, FreeResource (it always returns FALSE
// on Win32), GetCommandLineA, GetLastError, GetLocalTime, IsDBCSLeadByte (FALSE is an answer, not
// a failure), Sleep, the lstr* string functions, and the C library's memory and string functions.
//
// The channel is the file that LEXORIN_HOOK_LOG names; every line is appended at once, so that
// the lines up to a crash stay:
//
//   hook: ready, 30 imports hooked, plan "12:sharing"
//   hook: call 12 MoveFileExA C:\TARN\lxn001.tmp > C:\TARN\ssce.hlp
//   hook: fail 12 MoveFileExA error 32 (sharing)
//   hook: fail 40 WriteFile short: 8192 of 16384 bytes written
//   hook: fail 41 WriteFile full: 8192 of 16384 bytes written, error 112
//   hook: fail 57 CreateFileA crash
//
// A call line names what the call touches: a file or folder, the file of a handle (with the
// bytes asked for, for reads and writes), "<file> [section] key" for a profile string (WIN.INI's
// as "win.ini"), a resource's name, a box's caption, a window title, a function name, an error code
// (whose text is asked for), or "-".
//
// The DLL refuses to load (and the driver then reports that the hook could not be loaded) when
// LEXORIN_HOOK_LOG is missing, the plan cannot be read, or the installer's imports have not been
// bound yet.

#include <windows.h>
#include <commdlg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plan.h"

namespace {

// Windows' error codes for the ways a plan can fail a call.
constexpr DWORD kAccessDenied = ERROR_ACCESS_DENIED;          // 5
constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;  // 32
constexpr DWORD kPathNotFound = ERROR_PATH_NOT_FOUND;         // 3
constexpr DWORD kDiskFull = ERROR_DISK_FULL;                  // 112
constexpr DWORD kNoCode = 0;  // the function sets no error code when it fails (LockResource)

// The exit status of a process that a plan ends ("crash"): neither one of the installer's own
// statuses (0 to 6) nor an exception code, so that a test can tell it from both.
constexpr UINT kCrashStatus = 0xDEAD;

constexpr size_t kLineCapacity = 1024;   // the longest channel line; longer ones are cut
constexpr size_t kNameCapacity = MAX_PATH;
constexpr size_t kTagCapacity = 64;      // handles whose files are remembered at one time

hook::Plan ThePlan;
HANDLE Channel = INVALID_HANDLE_VALUE;
LONG Calls = 0;

// Appends one line to the channel.
void Say(const char* format, ...) {
  char line[kLineCapacity];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) > sizeof line - 2) length = static_cast<int>(sizeof line - 2);
  line[length++] = '\n';
  DWORD written = 0;
  WriteFile(Channel, line, static_cast<DWORD>(length), &written, nullptr);
}

// What a handle (a file, a search, a resource) stands for, so that later calls on it can be named.
struct Tag {
  const void* Key = nullptr;
  char Name[kNameCapacity] = "";
};
Tag Tags[kTagCapacity];
size_t NextTag = 0;

void Remember(const void* key, const char* name) {
  if (key == nullptr || key == INVALID_HANDLE_VALUE) return;
  Tag* free = nullptr;
  for (Tag& tag : Tags) {
    if (tag.Key == key || (free == nullptr && tag.Key == nullptr)) free = &tag;
  }
  // With every tag taken, the oldest goes: a name is only for the reader.
  if (free == nullptr) free = &Tags[NextTag++ % kTagCapacity];
  free->Key = key;
  lstrcpynA(free->Name, name, sizeof free->Name);
}

const char* NameOf(const void* key) {
  for (const Tag& tag : Tags) {
    if (tag.Key != nullptr && tag.Key == key) return tag.Name;
  }
  return "(unknown handle)";
}

void Forget(const void* key) {
  for (Tag& tag : Tags) {
    if (tag.Key == key) tag.Key = nullptr;
  }
}

const char* Text(const char* text, const char* none = "(none)") { return text == nullptr ? none : text; }

// A resource name as the installer passes it: text, or a number made into a pointer.
void ResourceName(LPCSTR name, char* out, size_t size) {
  if (IS_INTRESOURCE(name)) {
    std::snprintf(out, size, "#%u", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
  } else {
    lstrcpynA(out, name, static_cast<int>(size));
  }
}

// What becomes of one call.
struct Verdict {
  bool Fail = false;
  hook::How How = hook::How::Error;
  unsigned long Number = 0;
};

// Counts a call, writes it down and tells whether it fails. `subject` is what it touches. A plan
// that crashes here ends the process before the call is made.
Verdict Call(const char* function, const char* format, ...) {
  Verdict verdict;
  verdict.Number = static_cast<unsigned long>(InterlockedIncrement(&Calls));
  char subject[kLineCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(subject, sizeof subject, format, args);
  va_end(args);
  Say("hook: call %lu %s %s", verdict.Number, function, subject[0] == 0 ? "-" : subject);
  verdict.Fail = hook::Fails(ThePlan, verdict.Number, &verdict.How);
  if (verdict.Fail && verdict.How == hook::How::Crash) {
    Say("hook: fail %lu %s crash", verdict.Number, function);
    TerminateProcess(GetCurrentProcess(), kCrashStatus);
  }
  return verdict;
}

// The error code of a failing call: the one that the plan names, or the function's usual one.
DWORD CodeOf(const Verdict& verdict, DWORD usual) {
  switch (verdict.How) {
    case hook::How::Denied:
      return kAccessDenied;
    case hook::How::Sharing:
      return kSharingViolation;
    case hook::How::NotFound:
      return kPathNotFound;
    case hook::How::Full:
      return kDiskFull;
    default:
      return usual;
  }
}

// Says that the call fails and sets the error code; returns `result`, the function's failure.
template <typename T>
T Failed(const Verdict& verdict, const char* function, DWORD usual, T result) {
  const DWORD code = CodeOf(verdict, usual);
  if (code == kNoCode) {
    Say("hook: fail %lu %s (no error code)", verdict.Number, function);
  } else {
    Say("hook: fail %lu %s error %lu (%s)", verdict.Number, function, code, hook::NameOf(verdict.How));
    SetLastError(code);
  }
  return result;
}

// --- kernel32 -------------------------------------------------------------------------------------
// Each hook keeps the function that the import table held, and makes the call through it.

decltype(&CloseHandle) RealCloseHandle;
BOOL WINAPI HookCloseHandle(HANDLE handle) {
  const Verdict verdict = Call("CloseHandle", "%s", NameOf(handle));
  Forget(handle);
  // A close that reports a failure has closed the handle all the same.
  const BOOL closed = RealCloseHandle(handle);
  return verdict.Fail ? Failed(verdict, "CloseHandle", ERROR_INVALID_HANDLE, FALSE) : closed;
}

decltype(&CopyFileA) RealCopyFileA;
BOOL WINAPI HookCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  const Verdict verdict = Call("CopyFileA", "%s > %s", Text(from), Text(to));
  if (verdict.Fail) return Failed(verdict, "CopyFileA", kAccessDenied, FALSE);
  return RealCopyFileA(from, to, failIfExists);
}

decltype(&CreateFileA) RealCreateFileA;
HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
  const Verdict verdict = Call("CreateFileA", "%s", Text(path));
  if (verdict.Fail) return Failed(verdict, "CreateFileA", kAccessDenied, INVALID_HANDLE_VALUE);
  const HANDLE file = RealCreateFileA(path, access, share, security, disposition, flags, model);
  if (path != nullptr) Remember(file, path);
  return file;
}

decltype(&CreateMutexA) RealCreateMutexA;
HANDLE WINAPI HookCreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name) {
  const Verdict verdict = Call("CreateMutexA", "%s", Text(name));
  // The name taken by an object of another kind.
  if (verdict.Fail) return Failed(verdict, "CreateMutexA", ERROR_INVALID_HANDLE, static_cast<HANDLE>(nullptr));
  return RealCreateMutexA(security, owned, name);
}

decltype(&DeleteFileA) RealDeleteFileA;
BOOL WINAPI HookDeleteFileA(LPCSTR path) {
  const Verdict verdict = Call("DeleteFileA", "%s", Text(path));
  if (verdict.Fail) return Failed(verdict, "DeleteFileA", kAccessDenied, FALSE);
  return RealDeleteFileA(path);
}

decltype(&DosDateTimeToFileTime) RealDosDateTimeToFileTime;
BOOL WINAPI HookDosDateTimeToFileTime(WORD date, WORD time, LPFILETIME out) {
  const Verdict verdict = Call("DosDateTimeToFileTime", "%04x %04x", date, time);
  if (verdict.Fail) return Failed(verdict, "DosDateTimeToFileTime", ERROR_INVALID_PARAMETER, FALSE);
  return RealDosDateTimeToFileTime(date, time, out);
}

decltype(&FindClose) RealFindClose;
BOOL WINAPI HookFindClose(HANDLE search) {
  const Verdict verdict = Call("FindClose", "%s", NameOf(search));
  Forget(search);
  const BOOL closed = RealFindClose(search);
  return verdict.Fail ? Failed(verdict, "FindClose", ERROR_INVALID_HANDLE, FALSE) : closed;
}

decltype(&FindFirstFileA) RealFindFirstFileA;
HANDLE WINAPI HookFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  const Verdict verdict = Call("FindFirstFileA", "%s", Text(pattern));
  if (verdict.Fail) return Failed(verdict, "FindFirstFileA", kPathNotFound, INVALID_HANDLE_VALUE);
  const HANDLE search = RealFindFirstFileA(pattern, found);
  if (pattern != nullptr) Remember(search, pattern);
  return search;
}

decltype(&FindResourceA) RealFindResourceA;
HRSRC WINAPI HookFindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  char shown[kNameCapacity];
  ResourceName(name, shown, sizeof shown);
  const Verdict verdict = Call("FindResourceA", "%s", shown);
  if (verdict.Fail) return Failed(verdict, "FindResourceA", ERROR_RESOURCE_NAME_NOT_FOUND, static_cast<HRSRC>(nullptr));
  const HRSRC found = RealFindResourceA(module, name, type);
  Remember(found, shown);
  return found;
}

decltype(&FormatMessageA) RealFormatMessageA;
DWORD WINAPI HookFormatMessageA(DWORD flags, LPCVOID source, DWORD message, DWORD language, LPSTR buffer, DWORD size,
                                va_list* inserts) {
  const Verdict verdict = Call("FormatMessageA", "%lu", message);
  // The system has no text for the code.
  if (verdict.Fail) return Failed(verdict, "FormatMessageA", ERROR_MR_MID_NOT_FOUND, 0ul);
  return RealFormatMessageA(flags, source, message, language, buffer, size, inserts);
}

decltype(&FlushFileBuffers) RealFlushFileBuffers;
BOOL WINAPI HookFlushFileBuffers(HANDLE file) {
  const Verdict verdict = Call("FlushFileBuffers", "%s", NameOf(file));
  if (verdict.Fail) return Failed(verdict, "FlushFileBuffers", kAccessDenied, FALSE);
  return RealFlushFileBuffers(file);
}

decltype(&GetFileAttributesA) RealGetFileAttributesA;
DWORD WINAPI HookGetFileAttributesA(LPCSTR path) {
  const Verdict verdict = Call("GetFileAttributesA", "%s", Text(path));
  if (verdict.Fail) return Failed(verdict, "GetFileAttributesA", kAccessDenied, INVALID_FILE_ATTRIBUTES);
  return RealGetFileAttributesA(path);
}

decltype(&GetFullPathNameA) RealGetFullPathNameA;
DWORD WINAPI HookGetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* name) {
  const Verdict verdict = Call("GetFullPathNameA", "%s", Text(path));
  if (verdict.Fail) return Failed(verdict, "GetFullPathNameA", ERROR_INVALID_NAME, 0ul);
  return RealGetFullPathNameA(path, size, buffer, name);
}

decltype(&GetModuleHandleA) RealGetModuleHandleA;
HMODULE WINAPI HookGetModuleHandleA(LPCSTR name) {
  const Verdict verdict = Call("GetModuleHandleA", "%s", Text(name, "(the program)"));
  if (verdict.Fail) return Failed(verdict, "GetModuleHandleA", ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
  return RealGetModuleHandleA(name);
}

// A profile read that fails gives the default, as for a file that cannot be read: the real
// function is asked to read a file that cannot exist (its folder name is not a valid one), so that
// the default is copied exactly as Windows copies it, with its blanks and its list form.
constexpr char kUnreadable[] = "C:\\<unreadable>\\none.ini";

decltype(&GetPrivateProfileStringA) RealGetPrivateProfileStringA;
DWORD WINAPI HookGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size,
                                          LPCSTR file) {
  const Verdict verdict = Call("GetPrivateProfileStringA", "%s [%s] %s", Text(file), Text(section, "(all)"),
                               Text(key, "(all)"));
  if (verdict.Fail) {
    const DWORD copied = GetPrivateProfileStringA(section, key, fallback, buffer, size, kUnreadable);
    return Failed(verdict, "GetPrivateProfileStringA", kSharingViolation, copied);
  }
  return RealGetPrivateProfileStringA(section, key, fallback, buffer, size, file);
}

decltype(&GetProfileStringA) RealGetProfileStringA;
DWORD WINAPI HookGetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size) {
  const Verdict verdict = Call("GetProfileStringA", "win.ini [%s] %s", Text(section, "(all)"), Text(key, "(all)"));
  if (verdict.Fail) {
    const DWORD copied = GetPrivateProfileStringA(section, key, fallback, buffer, size, kUnreadable);
    return Failed(verdict, "GetProfileStringA", kSharingViolation, copied);
  }
  return RealGetProfileStringA(section, key, fallback, buffer, size);
}

// Hands out the hooked GetOpenFileNameA; defined with the other DLLs' hooks below.
BOOL WINAPI HookGetOpenFileNameA(LPOPENFILENAMEA record);
decltype(&GetOpenFileNameA) RealGetOpenFileNameA;

decltype(&GetProcAddress) RealGetProcAddress;
FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name) {
  char shown[kNameCapacity];
  ResourceName(name, shown, sizeof shown);
  const Verdict verdict = Call("GetProcAddress", "%s", shown);
  if (verdict.Fail) return Failed(verdict, "GetProcAddress", ERROR_PROC_NOT_FOUND, static_cast<FARPROC>(nullptr));
  const FARPROC found = RealGetProcAddress(module, name);
  if (found == nullptr || IS_INTRESOURCE(name) || std::strcmp(name, "GetOpenFileNameA") != 0) return found;
  RealGetOpenFileNameA = reinterpret_cast<decltype(&GetOpenFileNameA)>(reinterpret_cast<void*>(found));
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&HookGetOpenFileNameA));
}

decltype(&GetSystemDirectoryA) RealGetSystemDirectoryA;
UINT WINAPI HookGetSystemDirectoryA(LPSTR buffer, UINT size) {
  const Verdict verdict = Call("GetSystemDirectoryA", "-");
  if (verdict.Fail) return Failed(verdict, "GetSystemDirectoryA", ERROR_NOT_ENOUGH_MEMORY, 0u);
  return RealGetSystemDirectoryA(buffer, size);
}

decltype(&LoadLibraryA) RealLoadLibraryA;
HMODULE WINAPI HookLoadLibraryA(LPCSTR name) {
  const Verdict verdict = Call("LoadLibraryA", "%s", Text(name));
  if (verdict.Fail) return Failed(verdict, "LoadLibraryA", ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
  return RealLoadLibraryA(name);
}

decltype(&LoadResource) RealLoadResource;
HGLOBAL WINAPI HookLoadResource(HMODULE module, HRSRC resource) {
  const Verdict verdict = Call("LoadResource", "%s", NameOf(resource));
  if (verdict.Fail) {
    return Failed(verdict, "LoadResource", ERROR_RESOURCE_DATA_NOT_FOUND, static_cast<HGLOBAL>(nullptr));
  }
  const HGLOBAL loaded = RealLoadResource(module, resource);
  Remember(loaded, NameOf(resource));
  return loaded;
}

decltype(&LocalFileTimeToFileTime) RealLocalFileTimeToFileTime;
BOOL WINAPI HookLocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  const Verdict verdict = Call("LocalFileTimeToFileTime", "-");
  if (verdict.Fail) return Failed(verdict, "LocalFileTimeToFileTime", ERROR_INVALID_PARAMETER, FALSE);
  return RealLocalFileTimeToFileTime(local, utc);
}

decltype(&LockResource) RealLockResource;
LPVOID WINAPI HookLockResource(HGLOBAL block) {
  const Verdict verdict = Call("LockResource", "%s", NameOf(block));
  if (verdict.Fail) return Failed(verdict, "LockResource", kNoCode, static_cast<LPVOID>(nullptr));
  return RealLockResource(block);
}

decltype(&MoveFileExA) RealMoveFileExA;
BOOL WINAPI HookMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  const Verdict verdict = Call("MoveFileExA", "%s > %s", Text(from), Text(to));
  if (verdict.Fail) return Failed(verdict, "MoveFileExA", kSharingViolation, FALSE);
  return RealMoveFileExA(from, to, flags);
}

decltype(&ReadFile) RealReadFile;
BOOL WINAPI HookReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED overlapped) {
  const Verdict verdict = Call("ReadFile", "%s %lu", NameOf(file), length);
  if (verdict.Fail) {
    if (read != nullptr) *read = 0;
    // Another program holds a lock on a part of the file.
    return Failed(verdict, "ReadFile", ERROR_LOCK_VIOLATION, FALSE);
  }
  return RealReadFile(file, buffer, length, read, overlapped);
}

decltype(&SetFileTime) RealSetFileTime;
BOOL WINAPI HookSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written) {
  const Verdict verdict = Call("SetFileTime", "%s", NameOf(file));
  if (verdict.Fail) return Failed(verdict, "SetFileTime", kAccessDenied, FALSE);
  return RealSetFileTime(file, created, accessed, written);
}

decltype(&SizeofResource) RealSizeofResource;
DWORD WINAPI HookSizeofResource(HMODULE module, HRSRC resource) {
  const Verdict verdict = Call("SizeofResource", "%s", NameOf(resource));
  if (verdict.Fail) return Failed(verdict, "SizeofResource", ERROR_RESOURCE_DATA_NOT_FOUND, 0ul);
  return RealSizeofResource(module, resource);
}

decltype(&WriteFile) RealWriteFile;
BOOL WINAPI HookWriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped) {
  const Verdict verdict = Call("WriteFile", "%s %lu", NameOf(file), length);
  if (!verdict.Fail) return RealWriteFile(file, data, length, written, overlapped);
  if (written != nullptr) *written = 0;
  if (verdict.How != hook::How::Short && verdict.How != hook::How::Full) {
    // A disk that was full before the write: nothing is written.
    return Failed(verdict, "WriteFile", kDiskFull, FALSE);
  }
  // Half of the bytes reach the file; a short write reports them, a full disk fails after them.
  DWORD half = 0;
  const BOOL wrote = RealWriteFile(file, data, length / 2, &half, overlapped);
  if (verdict.How == hook::How::Short) {
    Say("hook: fail %lu WriteFile short: %lu of %lu bytes written", verdict.Number, half, length);
    if (written != nullptr) *written = half;
    return wrote;
  }
  Say("hook: fail %lu WriteFile full: %lu of %lu bytes written, error %lu", verdict.Number, half, length, kDiskFull);
  SetLastError(kDiskFull);
  return FALSE;
}

decltype(&WritePrivateProfileStringA) RealWritePrivateProfileStringA;
BOOL WINAPI HookWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  const Verdict verdict = Call("WritePrivateProfileStringA", "%s [%s] %s", Text(file), Text(section),
                               Text(key, "(the section)"));
  if (verdict.Fail) return Failed(verdict, "WritePrivateProfileStringA", kAccessDenied, FALSE);
  return RealWritePrivateProfileStringA(section, key, value, file);
}

decltype(&WriteProfileStringA) RealWriteProfileStringA;
BOOL WINAPI HookWriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  const Verdict verdict = Call("WriteProfileStringA", "win.ini [%s] %s", Text(section), Text(key, "(the section)"));
  if (verdict.Fail) return Failed(verdict, "WriteProfileStringA", kAccessDenied, FALSE);
  return RealWriteProfileStringA(section, key, value);
}

// --- user32 ---------------------------------------------------------------------------------------

decltype(&FindWindowExA) RealFindWindowExA;
HWND WINAPI HookFindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR title) {
  const Verdict verdict = Call("FindWindowExA", "%s", Text(title));
  if (verdict.Fail) return Failed(verdict, "FindWindowExA", kAccessDenied, static_cast<HWND>(nullptr));
  return RealFindWindowExA(parent, after, className, title);
}

decltype(&MessageBoxA) RealMessageBoxA;
int WINAPI HookMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  const Verdict verdict = Call("MessageBoxA", "%s", Text(caption));
  // No room for the box's window.
  if (verdict.Fail) return Failed(verdict, "MessageBoxA", ERROR_NOT_ENOUGH_MEMORY, 0);
  return RealMessageBoxA(owner, text, caption, style);
}

// --- comdlg32, reached through GetProcAddress -----------------------------------------------------

BOOL WINAPI HookGetOpenFileNameA(LPOPENFILENAMEA record) {
  const Verdict verdict = Call("GetOpenFileNameA", "%s", Text(record == nullptr ? nullptr : record->lpstrTitle));
  // The dialog's own errors are told by CommDlgExtendedError, which the hook cannot set.
  if (verdict.Fail) return Failed(verdict, "GetOpenFileNameA", kNoCode, FALSE);
  return RealGetOpenFileNameA(record);
}

// --- The import table -----------------------------------------------------------------------------

struct Hook {
  const char* Module;    // the DLL that the installer imports the function from
  const char* Function;
  void* Replacement;
  void** Real;
};

#define LEXORIN_HOOK(module, function) \
  { module, #function, reinterpret_cast<void*>(&Hook##function), reinterpret_cast<void**>(&Real##function) }

const Hook kHooks[] = {
    LEXORIN_HOOK("kernel32.dll", CloseHandle),
    LEXORIN_HOOK("kernel32.dll", CopyFileA),
    LEXORIN_HOOK("kernel32.dll", CreateFileA),
    LEXORIN_HOOK("kernel32.dll", CreateMutexA),
    LEXORIN_HOOK("kernel32.dll", DeleteFileA),
    LEXORIN_HOOK("kernel32.dll", DosDateTimeToFileTime),
    LEXORIN_HOOK("kernel32.dll", FindClose),
    LEXORIN_HOOK("kernel32.dll", FindFirstFileA),
    LEXORIN_HOOK("kernel32.dll", FindResourceA),
    LEXORIN_HOOK("kernel32.dll", FlushFileBuffers),
    LEXORIN_HOOK("kernel32.dll", FormatMessageA),
    LEXORIN_HOOK("kernel32.dll", GetFileAttributesA),
    LEXORIN_HOOK("kernel32.dll", GetFullPathNameA),
    LEXORIN_HOOK("kernel32.dll", GetModuleHandleA),
    LEXORIN_HOOK("kernel32.dll", GetPrivateProfileStringA),
    LEXORIN_HOOK("kernel32.dll", GetProcAddress),
    LEXORIN_HOOK("kernel32.dll", GetProfileStringA),
    LEXORIN_HOOK("kernel32.dll", GetSystemDirectoryA),
    LEXORIN_HOOK("kernel32.dll", LoadLibraryA),
    LEXORIN_HOOK("kernel32.dll", LoadResource),
    LEXORIN_HOOK("kernel32.dll", LocalFileTimeToFileTime),
    LEXORIN_HOOK("kernel32.dll", LockResource),
    LEXORIN_HOOK("kernel32.dll", MoveFileExA),
    LEXORIN_HOOK("kernel32.dll", ReadFile),
    LEXORIN_HOOK("kernel32.dll", SetFileTime),
    LEXORIN_HOOK("kernel32.dll", SizeofResource),
    LEXORIN_HOOK("kernel32.dll", WriteFile),
    LEXORIN_HOOK("kernel32.dll", WritePrivateProfileStringA),
    LEXORIN_HOOK("kernel32.dll", WriteProfileStringA),
    LEXORIN_HOOK("user32.dll", FindWindowExA),
    LEXORIN_HOOK("user32.dll", MessageBoxA),
};

#undef LEXORIN_HOOK

const Hook* HookOf(const char* module, const char* function) {
  for (const Hook& hook : kHooks) {
    if (lstrcmpiA(hook.Module, module) == 0 && std::strcmp(hook.Function, function) == 0) return &hook;
  }
  return nullptr;
}

// Points the installer's import table entries at the hooks. Returns the number of entries
// changed, or -1 when the imports have not been bound yet (an entry still holds the name that
// it is to be bound by): the hook would then be undone by the loader.
int HookImports() {
  BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return 0;
  int hooked = 0;
  for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    if (module->OriginalFirstThunk == 0) continue;  // without names the entries cannot be told apart
    const char* moduleName = reinterpret_cast<const char*>(base + module->Name);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const Hook* hook = HookOf(moduleName, reinterpret_cast<const char*>(byName->Name));
      if (hook == nullptr) continue;
      if (entries->u1.Function == names->u1.AddressOfData) return -1;
      *hook->Real = reinterpret_cast<void*>(entries->u1.Function);
      DWORD protection = 0;
      if (!VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &protection)) return -1;
      entries->u1.Function = reinterpret_cast<ULONG_PTR>(hook->Replacement);
      VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, protection, &protection);
      ++hooked;
    }
  }
  return hooked;
}

// Reads the plan, opens the channel and hooks the imports; false when the hook cannot work.
bool Start() {
  char channel[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("LEXORIN_HOOK_LOG", channel, sizeof channel);
  if (length == 0 || length >= sizeof channel) return false;
  Channel = CreateFileA(channel, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Channel == INVALID_HANDLE_VALUE) return false;
  char plan[kLineCapacity] = "";
  const DWORD planLength = GetEnvironmentVariableA("LEXORIN_FAULT", plan, sizeof plan);
  if (planLength >= sizeof plan || !hook::ReadPlan(plan, &ThePlan)) {
    Say("hook: the plan \"%s\" cannot be read", plan);
    return false;
  }
  const int hooked = HookImports();
  if (hooked < 0) {
    Say("hook: the program's imports are not bound yet; nothing was hooked");
    return false;
  }
  Say("hook: ready, %d imports hooked, plan \"%s\"", hooked, plan);
  return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  if (Start()) return TRUE;
  if (Channel != INVALID_HANDLE_VALUE) CloseHandle(Channel);
  Channel = INVALID_HANDLE_VALUE;
  return FALSE;
}
