// Loads the import hook (hook.cpp) into a process that was started suspended, before its first
// instruction runs:
//
//   hook-inject.exe <process id> <hook DLL>
//
// It must have the width of the process: the thread that it starts there runs LoadLibraryA, whose
// address it takes from its own kernel32, which Windows (and Wine) maps at the same place in every
// process of one width. The UI driver is 64-bit and plays the 32-bit installer too, so it starts
// the injector of the installer's width (tests/wine/uidriver.cpp, "hook"). Exits with 0 once the
// DLL is loaded; with 1, saying why on standard error, when it could not be loaded (the DLL
// refuses to load when its channel or plan is missing or wrong, see hook.cpp).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest wait for the DLL to be loaded: the hook's start (reading the plan, opening its
// channel) and the loader, about 0.1 s under the emulation; much more means that the process hangs.
constexpr DWORD kLoadWaitMs = 20000;

int Fail(const char* what, DWORD error) {
  std::fprintf(stderr, "hook-inject: %s (error %lu)\n", what, error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hook-inject.exe <process id> <hook DLL>\n");
    return 2;
  }
  const DWORD id = std::strtoul(argv[1], nullptr, 10);
  const char* dll = argv[2];
  const SIZE_T size = std::strlen(dll) + 1;

  const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                         PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                                     FALSE, id);
  if (process == nullptr) return Fail("cannot open the process", GetLastError());
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return Fail("cannot allocate memory in the process", GetLastError());
  if (!WriteProcessMemory(process, remote, dll, size, nullptr)) {
    return Fail("cannot write the DLL's path into the process", GetLastError());
  }
  const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr);
  if (thread == nullptr) return Fail("cannot start a thread in the process", GetLastError());
  if (WaitForSingleObject(thread, kLoadWaitMs) != WAIT_OBJECT_0) return Fail("the DLL took too long to load", 0);
  // The thread's exit code is LoadLibraryA's result, cut to 32 bits: 0 when the DLL was not loaded.
  // (A module is never mapped at a multiple of 4 GiB here: the DLL is linked at a base below that.)
  DWORD loaded = 0;
  GetExitCodeThread(thread, &loaded);
  CloseHandle(thread);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (loaded == 0) return Fail("the DLL was not loaded; its channel says why", 0);
  return 0;
}
