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

}  // namespace conformance
