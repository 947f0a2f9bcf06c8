// CRC-32 as zip and PNG compute it: the reflected polynomial 0xEDB88320, the register started at
// all ones and complemented at the end. payload-pack stores it for every payload file, and the
// installer computes it again while it writes the file.
//
// The update takes and returns the finished value, so that a CRC can be carried from one chunk
// to the next: Crc32Update(Crc32Update(0, a), b) is the CRC of a followed by b.
//
// The computation goes bit by bit, without a table: a table would add 1 KiB to the installer,
// and the payload (about half a megabyte) takes a few milliseconds this way.
#pragma once

#include <cstdint>

// The CRC of no bytes at all, where a computation starts.
constexpr uint32_t Crc32Empty = 0;
constexpr uint32_t Crc32Polynomial = 0xEDB88320u;

inline uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint32_t count) {
  crc = ~crc;
  for (uint32_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (Crc32Polynomial & (0u - (crc & 1u)));
  }
  return ~crc;
}
