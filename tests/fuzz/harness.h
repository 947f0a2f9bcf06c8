// What every fuzz target shares: a run of the installer's own code that gets control back where
// the installer would end the process, a clock that stands still, a drive root of its own on a
// memory file system, and the checks that fail loudly.
//
// Each target is one file with LLVMFuzzerTestOneInput. The fuzz build (preset "fuzz", clang)
// links it with libFuzzer; every other build links it with replay_main.cpp, which runs the corpus
// beside it once, so that CTest replays the corpus on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "setup/setup.h"

namespace fuzz {

// How a piece of the installer's code ended.
struct RunResult {
  bool Ended;       // it ended the run (SysExitProcess was called), instead of returning
  uint32_t Status;  // the exit status then
};

// Runs `step` from an all-zero installation record, as a new process starts. Afterwards the
// record stays as the run left it, but for its texts, which are freed.
RunResult Run(const std::function<void()>& step);

// The drive root of this process: a folder on a memory file system with the folders of drive C
// and its Windows folder, named in LEXORIN_ROOT. Made on first use, removed when the process ends.
const std::string& Root();
// The Linux path of a path on drive C, relative to it ("TARN/quorlin.ini").
std::string OnDriveC(const std::string& relative);
// Removes everything under the drive C folder but its Windows folder, and WIN.INI.
void ClearDriveC();
// Removes everything under the drive C folder, read-only files and folders too.
void EmptyDriveC();

// On the first call, empties drive C and makes the host folder C:\HOST and `folders` (relative to
// drive C), and takes the display away, so that the window search finds no host window at once.
// The Linux path of the host's quorlin.ini.
const std::string& HostIni(std::initializer_list<const char*> folders = {});

// Writes `bytes` into the Linux file `path`, replacing it; reads one whole.
void WriteLinuxFile(const std::string& path, const std::string& bytes);
bool ReadLinuxFile(const std::string& path, std::string* bytes);

// Stops the process with a message on standard error when `holds` is false: what must always
// hold did not. libFuzzer keeps the input that made it so.
void Check(bool holds, const char* what);

}  // namespace fuzz
