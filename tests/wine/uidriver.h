// The UI driver's two parts (uidriver.cpp plays the dialogs, pictures.cpp looks at them on the
// screen) and what they share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

constexpr DWORD kPollMs = 20;              // how often the driver looks for a new dialog
constexpr DWORD kMessageTimeoutMs = 2000;  // the longest wait for one answer of another process's window
constexpr DWORD kAnswerWaitMs = 60000;     // the longest wait for an answer at all, asking again:
                                           // a loaded machine can keep an emulated program from
                                           // answering its first messages for several seconds
constexpr DWORD kReadyWaitMs = 1000;       // the longest wait for a dialog that shows to be complete:
                                           // a box's icon drawn, the file-name field made

// uidriver.cpp

// Writes to the driver's log, as printf does, each line after the prefix of the run being played.
void Write(const char* format, ...);
// Waits up to `ms` for `process` to end (or just waits, without one) while serving the driver's
// own windows; true when the process has ended.
bool Pause(DWORD ms, HANDLE process = nullptr);
// Sends `message` to a window of the played program and waits for its answer into `result`,
// asking again while the window is there and has not answered, up to kAnswerWaitMs; false (the
// log says so) when no answer came.
bool AskWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result);

// pictures.cpp

// Names the icon that a message box shows, from the control that holds it: "none", "error",
// "warning", "information", "question", or "other".
const char* IconName(HWND control);
// Saves a picture of a dialog, frame and caption included, as <folder>\dialog-<number>.bmp once it
// has been painted, and writes "picture: <file>" to the log (or a "problem: " line).
void SavePicture(HWND dialog, const std::string& folder, size_t number);
