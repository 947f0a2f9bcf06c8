// CRC-32 as zip and PNG compute it: the reflected polynomial 0xEDB88320, the register started at
// all ones and complemented at the end. payload-pack stores it for every payload file, and the
// installer computes it again while it writes the file.
//
// The update takes and returns the finished value, so that a CRC can be carried from one chunk
// to the next: Crc32Update(Crc32Update(0, a), b) is the CRC of a followed by b.
//
// The computation goes a byte at a time through a table of 256 values, which is made the first
// time it is needed: in zeroed memory it costs the installer's file nothing (a table written out
// would add 1 KiB), and the payload of any size is summed at the speed of its writes.
#pragma once

#include <cstdint>

// The CRC of no bytes at all, where a computation starts.
constexpr uint32_t Crc32Empty = 0;
constexpr uint32_t Crc32Polynomial = 0xEDB88320u;

// All zero until made; no entry but the first is 0 once made. (Each file that sums has its own:
// a table shared through an inline function would be placed among the initialised data, in the
// installer's file.)
static uint32_t Crc32Table[256];

static inline uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t count) {
  uint32_t* const table = Crc32Table;
  if (table[1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t value = n;
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (Crc32Polynomial & (0u - (value & 1u)));
      table[n] = value;
    }
  }
  crc = ~crc;
  for (uint32_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
