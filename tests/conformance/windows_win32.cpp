// Conformance support for windows under the real Windows API: a hidden top-level window of the
// test program itself.

#include <windows.h>

#include "support.h"

namespace conformance {
namespace {

HWND held = nullptr;

}  // namespace

void OpenWindow(const std::string& title) {
  CloseWindow();
  held = CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void CloseWindow() {
  if (held != nullptr) DestroyWindow(held);
  held = nullptr;
}

namespace {

HANDLE churn = nullptr;
volatile LONG churning = 0;

// Windows opened and closed at once by each round of the churn.
constexpr int kChurnWindows = 16;

DWORD WINAPI Churn(void*) {
  while (churning != 0) {
    HWND made[kChurnWindows];
    for (HWND& window : made) {
      window = CreateWindowExA(0, "STATIC", "Lexorin Churn", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    for (HWND window : made) {
      if (window != nullptr) DestroyWindow(window);
    }
  }
  return 0;
}

}  // namespace

void StartWindowChurn() {
  StopWindowChurn();
  churning = 1;
  churn = CreateThread(nullptr, 0, Churn, nullptr, 0, nullptr);
}

void StopWindowChurn() {
  if (churn == nullptr) return;
  churning = 0;
  WaitForSingleObject(churn, INFINITE);
  CloseHandle(churn);
  churn = nullptr;
}

}  // namespace conformance
