// What the platform conformance rows need beyond platform.h, given by each backend's test support:
// making and removing folders, reading a file back, marking it read-only, reading its date,
// holding it open as another program would.
#pragma once

#include <cstdint>
#include <string>

namespace conformance {

// The Windows path of an empty scratch folder for one test, made fresh.
std::string FreshFolder(const std::string& name);
void MakeFolder(const std::string& path);
// The bytes of a file, or "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);
// The last-write time of a file in seconds since 1970 UTC, or -1.
int64_t LastWrite(const std::string& path);
// Sets the last-write time of a file, seconds since 1970 UTC.
void SetLastWrite(const std::string& path, int64_t seconds);
// Opens a file as another program that holds it open without sharing it; null when it cannot.
// The file stays held until Release.
void* HoldWithoutSharing(const std::string& path);
void Release(void* held);
// Whether the backend under test is the real Windows API.
bool IsWindows();

// Opens a hidden top-level window with this title, where the backend looks for windows (the X
// display natively, Wine's windows under Wine), and closes it again (windows_*.cpp).
void OpenWindow(const std::string& title);
void CloseWindow();
// Keeps opening and closing top-level windows, as another program might, from another process
// natively and another thread under Windows, until StopWindowChurn.
void StartWindowChurn();
void StopWindowChurn();

}  // namespace conformance
