// The payload: the files that travel inside the installer as numbered raw-data resources. Their
// resources are read, and the files written into the host folder, by extract.cpp; they are taken
// away again by remove.cpp; what an interrupted extraction left is put back or removed by
// leftovers.cpp.
//
// Resources: "FILES" (first byte: the number of files N), and for each number nnn from 001 to
// N: "NAME"nnn (the file name, NUL-terminated), "TIME"nnn (4 bytes: a DOS date-time in local
// time, date in the high 16 bits), "SIZE"nnn (4 bytes: the signed byte count), "DATA"nnn (the
// bytes) and "SUM"nnn (4 bytes: the CRC-32 of crc32.h over the first SIZE bytes of DATA); and
// "LAYOUT" (4 bytes: the CRC-32 of FILES and of every NAME, TIME, SIZE and SUM resource, file by
// file in that order, those that are missing left out). Numbers are little-endian.
#pragma once

#include <cstdint>

#include "setup/setup.h"

// Payload files are written, and read again to be summed, this many bytes at a time.
constexpr uint32_t ChunkSize = 16384;
// A resource name has at most this many characters.
constexpr uint32_t ResourceNameLength = 20;
// A payload file name may be at most this long, so that every message naming it fits.
constexpr uint32_t MaxPayloadNameLength = 200;

// One loaded resource.
struct PayloadResource {
  SysResource Handle;      // found by name
  const void* Block;       // the loaded block
  const uint8_t* Data;     // its bytes
  uint32_t Size;           // their count, for checking the resource before reading it
};

// What is known of the file being written.
struct PayloadEntry {
  uint32_t Stamp;                       // DOS date-time
  int32_t Size;                         // bytes to write
  bool HasSum;                          // whether SUM was found
  uint32_t Sum;                         // the CRC-32 that the bytes written must have
  char Name[MaxPayloadNameLength + 1];  // file name without folder
};

// Finds and loads the resource `name`; a missing one ends the run with an "Internal error" box.
void LoadPayloadResource(const char* name, PayloadResource* resource);
// The same, but a missing resource only makes the result false (and nothing is loaded).
bool FindPayloadResource(const char* name, PayloadResource* resource);
void ReleasePayloadResource(PayloadResource* resource);

// The number of payload files (FILES).
uint32_t PayloadFileCount();
// Reads NAME, TIME, SIZE and SUM of the file numbered `number` ("001") into `entry`, one resource
// at a time; a missing or damaged one ends the run with an "Internal error" box.
void ReadPayloadEntry(const char* number, PayloadEntry* entry);

// Checks the payload before anything changes: LAYOUT against the resources that it sums, then
// every entry as ReadPayloadEntry reads it. A missing or damaged resource ends the run with an
// "Internal error" box.
void CheckPayload();

// Writes every payload file into `folder` with its stored date.
void ExtractPayload(const char* folder);

// The files that an extraction makes in the folder, named so that the next run can tell what an
// interrupted one left: "lxn001.tmp" holds the new bytes of payload file 001 while they are
// staged, "lxo001.tmp" the old file that stood at its target while the new one is moved in. Both
// names are 10 characters, within the room that the host folder leaves for a file name.
constexpr char StagedFilePrefix[] = "lxn";
constexpr char OldFilePrefix[] = "lxo";
// Composes `folder` + "\" + `prefix` + `number` + ".tmp" into `path` (PathBufferSize bytes);
// false when it does not fit.
bool ComposeWorkFilePath(char* path, const char* folder, const char* prefix, const char* number);

// Puts back or removes the payload files that an interrupted run of this installer left in the
// host folder (leftovers.cpp): each old file goes back to its target where the target is missing
// or holds the new bytes of this payload, and staged files go; anything that cannot be put back
// or removed ends the run (FailLeftover). The first step of both sequences that changes the host
// once it is closed (the INI files were repaired as the host was found, by FindHost).
void RepairInterruptedRun();

// Whether the file at `path` holds exactly the bytes of `entry` (its size and CRC-32).
bool HoldsPayloadBytes(const char* path, const PayloadEntry* entry);


// Deletes every payload file in `folder` whose bytes are still exactly what this installer
// carries (its size and CRC-32); one that differs, or that cannot be deleted, is kept, counted and
// named. A missing one counts for nothing. With `keep`, every file that is there is kept, counted
// and named.
void RemovePayload(const char* folder, RemovalCount* count, bool keep);
