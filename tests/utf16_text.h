// Text as an editor saves it as "Unicode": UTF-16, little-endian, after the mark FF FE. For the
// tests' INI files in UTF-16.
#pragma once

#include <string>

inline std::string Utf16(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
