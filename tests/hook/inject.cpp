// Loads the import hook (hook.cpp) into processes that were started suspended, before their first
// instruction runs:
//
//   hook-inject.exe <process id> <hook DLL>    loads it into one process; exits with 0 once it
//                                              is loaded, with 1 (saying why on standard error)
//                                              when it could not be
//   hook-inject.exe serve <hook DLL>           loads it into each process whose id comes as a
//                                              line on standard input, answering each with the
//                                              line "loaded" or "failed: <why>", until the input
//                                              ends
//
// "serve" is for the UI driver, which plays hundreds of hooked runs in a walk: a process start
// costs about 0.6 s under the emulation, more than the rest of a run's hooking.
//
// The injector must have the width of the process: the thread that it starts there runs
// LoadLibraryA, whose address it takes from its own kernel32, which Windows (and Wine) maps at the
// same place in every process of one width. The DLL refuses to load when its channel or plan is
// missing or wrong; its channel then says why.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest wait for the DLL to be loaded: the hook's start (reading the plan, opening its
// channel) and the loader, about 0.1 s under the emulation; much more means that the process hangs.
constexpr DWORD kLoadWaitMs = 20000;
constexpr int kLineCapacity = 64;  // a request: a process id

// Loads `dll` into the process `id`; returns "" or why it failed.
const char* Inject(DWORD id, const char* dll) {
  static char why[256];
  const SIZE_T size = std::strlen(dll) + 1;
  const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                         PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                                     FALSE, id);
  if (process == nullptr) {
    std::snprintf(why, sizeof why, "cannot open the process %lu (error %lu)", id, GetLastError());
    return why;
  }
  const char* failure = "";
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  HANDLE thread = nullptr;
  if (remote == nullptr) {
    std::snprintf(why, sizeof why, "cannot allocate memory in the process (error %lu)", GetLastError());
    failure = why;
  } else if (!WriteProcessMemory(process, remote, dll, size, nullptr)) {
    std::snprintf(why, sizeof why, "cannot write the DLL's path into the process (error %lu)", GetLastError());
    failure = why;
  } else {
    const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    thread = CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr);
    if (thread == nullptr) {
      std::snprintf(why, sizeof why, "cannot start a thread in the process (error %lu)", GetLastError());
      failure = why;
    }
  }
  if (thread != nullptr) {
    // The thread's exit code is LoadLibraryA's result cut to 32 bits: 0 when the DLL was not loaded
    // (it is linked at a base below 4 GiB, so that a loaded one never gives 0).
    DWORD loaded = 0;
    if (WaitForSingleObject(thread, kLoadWaitMs) != WAIT_OBJECT_0) {
      failure = "the DLL took too long to load";
    } else if (GetExitCodeThread(thread, &loaded) && loaded == 0) {
      failure = "the DLL was not loaded; its channel says why";
    }
    CloseHandle(thread);
  }
  if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return failure;
}

int Serve(const char* dll) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
  char line[kLineCapacity];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const char* why = Inject(std::strtoul(line, nullptr, 10), dll);
    std::printf(*why == 0 ? "loaded\n" : "failed: %s\n", why);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hook-inject.exe <process id> <hook DLL> | serve <hook DLL>\n");
    return 2;
  }
  if (std::strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
  const char* why = Inject(std::strtoul(argv[1], nullptr, 10), argv[2]);
  if (*why == 0) return 0;
  std::fprintf(stderr, "hook-inject: %s\n", why);
  return 1;
}
