// Implements the window search of platform.h with the Windows API.

#include <windows.h>

#include "platform/platform.h"

bool SysFindTopLevelWindow(const char* title) { return FindWindowExA(nullptr, nullptr, nullptr, title) != nullptr; }
