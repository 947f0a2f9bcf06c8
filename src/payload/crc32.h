// CRC-32 as zip and PNG compute it: the reflected polynomial 0xEDB88320, the register started at
// all ones and complemented at the end. payload-pack stores it for every payload file, and the
// installer computes it again while it writes the file.
//
// The update takes and returns the finished value, so that a CRC can be carried from one chunk
// to the next: Crc32Update(Crc32Update(0, a), b) is the CRC of a followed by b.
//
// The computation takes eight bytes at a time through eight tables of 256 values ("slicing by
// eight"), which are made the first time they are needed: in zeroed memory they cost the
// installer's file nothing (tables written out would add 8 KiB), and a payload of any size is
// summed at a small fraction of the cost of writing it.
#pragma once

#include <cstdint>

// The CRC of no bytes at all, where a computation starts.
constexpr uint32_t Crc32Empty = 0;
constexpr uint32_t Crc32Polynomial = 0xEDB88320u;

// All zero until made; Crc32Tables[0][1] is not 0 once made. (Each file that sums has its own:
// tables shared through an inline function would be placed among the initialised data, in the
// installer's file.)
static uint32_t Crc32Tables[8][256];

static inline uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t count) {
  uint32_t(*const table)[256] = Crc32Tables;
  if (table[0][1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t value = n;
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (Crc32Polynomial & (0u - (value & 1u)));
      table[0][n] = value;
    }
    // table[k][n]: the CRC of byte n followed by k zero bytes.
    for (uint32_t k = 1; k < 8; ++k) {
      for (uint32_t n = 0; n < 256; ++n) table[k][n] = (table[k - 1][n] >> 8) ^ table[0][table[k - 1][n] & 0xFF];
    }
  }
  crc = ~crc;
  for (; count >= 8; count -= 8, bytes += 8) {
    const uint32_t low = crc ^ (static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
          table[3][bytes[4]] ^ table[2][bytes[5]] ^ table[1][bytes[6]] ^ table[0][bytes[7]];
  }
  for (; count > 0; --count, ++bytes) crc = table[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
