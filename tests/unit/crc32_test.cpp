// The CRC-32 that payload-pack stores and the installer checks: the values that zip and PNG
// give, and the same value whether the bytes come in one piece or in chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "payload/crc32.h"

namespace {

uint32_t Crc(const std::string& text, uint32_t start = Crc32Empty) {
  return Crc32Update(start, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

TEST(Crc32, GivesTheValuesOfZipAndPng) {
  const struct {
    const char* Comment;
    std::string Bytes;
    uint32_t Crc;
  } rows[] = {
      {"no bytes", "", 0x00000000u},
      {"the usual check value", "123456789", 0xCBF43926u},
      {"one byte", "a", 0xE8B7BE43u},
      {"a sentence", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {"a NUL byte", std::string(1, '\0'), 0xD202EF8Du},
      {"all ones", std::string(4, '\xff'), 0xFFFFFFFFu},
  };
  for (const auto& row : rows) EXPECT_EQ(Crc(row.Bytes), row.Crc) << row.Comment;
}

TEST(Crc32, CarriesOverFromChunkToChunk) {
  const std::string whole = "The quick brown fox jumps over the lazy dog";
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    EXPECT_EQ(Crc(whole.substr(cut), Crc(whole.substr(0, cut))), Crc(whole)) << "cut at " << cut;
  }
}

}  // namespace
