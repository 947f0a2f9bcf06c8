// The payload: the files that travel inside the installer as numbered raw-data resources. Their
// resources are read, and the files written into the host folder, by extract.cpp; they are taken
// away again by remove.cpp.
//
// Resources: "FILES" (first byte: the number of files N), and for each number nnn from 001 to
// N: "NAME"nnn (the file name, NUL-terminated), "TIME"nnn (4 bytes: a DOS date-time in local
// time, date in the high 16 bits), "SIZE"nnn (4 bytes: the signed byte count), "DATA"nnn (the
// bytes) and "SUM"nnn (4 bytes: the CRC-32 of crc32.h over the first SIZE bytes of DATA). Numbers
// are little-endian.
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

// Writes every payload file into `folder` with its stored date.
void ExtractPayload(const char* folder);

// Deletes the file at `path`, trying once more when the first try fails (a scanner that has just
// opened a new file may hold it for a moment); returns whether it is gone.
bool DeletePayloadFile(const char* path);

// Deletes every payload file in `folder` whose bytes are still exactly what this installer
// carries (its size and CRC-32); one that differs, or that cannot be deleted, is kept, counted and
// named. A missing one counts for nothing.
void RemovePayload(const char* folder, RemovalCount* count);
