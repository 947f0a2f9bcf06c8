// A string copy for the win32 layer's own buffers.

#pragma once

#include <cstdint>

// Copies `from` into `to`, a buffer of `room` bytes (at least one), cut to fit and always ended;
// returns where the copy ends (its terminating zero), where more may be appended. The layer's own
// loop rather than kernel32's lstrcpy family: one function instead of four imports.
char* CopyCut(char* to, const char* from, uint32_t room);
