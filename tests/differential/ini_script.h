// The script that the INI differential test hands to both backends, and the results they give
// back: plain byte streams, so that the same script runs natively and under Wine.
//
// A script is a sequence of records, each a tag byte and its fields. A text field is a 32-bit
// little-endian length and that many bytes; the length kNullText stands for a null pointer.
//
//   'D' name bytes          a new document: the INI file <name> in a fresh scratch folder (see
//                           tests/conformance/support.h) with these bytes (null: no file at all)
//   'R' section key fallback size
//                           a read with a buffer of `size` bytes (size is a number field)
//   'W' section key value   a write
//   'E'                     the end of the document's operations: its file is read back
//
// The results hold one record per 'R', 'W' and 'E', in the same order:
//   'R' count bytes         the count returned and the buffer's first bytes (see kShownBeyond)
//   'W' result              1 when the write reported success, else 0
//   'E' bytes               the file's bytes afterwards (null: there is no file)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace differential {

constexpr uint32_t kNullText = 0xFFFFFFFFu;

// A read's buffer is kept up to the count plus this many bytes (but never past its size): the
// closing NUL, the second NUL of a list, and one byte that must still hold the poison.
constexpr uint32_t kShownBeyond = 3;
constexpr char kPoison = '#';

using Text = std::optional<std::string>;

inline void PutNumber(std::string* out, uint32_t number) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
}

inline void PutText(std::string* out, const Text& text) {
  if (!text) {
    PutNumber(out, kNullText);
    return;
  }
  PutNumber(out, static_cast<uint32_t>(text->size()));
  out->append(*text);
}

// Reads fields from a stream; a stream that ends early reads as ended (Ok() turns false).
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  bool Ok() const { return ok_; }
  char Tag() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[at_++];
  }
  uint32_t Number() {
    if (bytes_.size() - at_ < 4 || at_ > bytes_.size()) {
      ok_ = false;
      at_ = bytes_.size();
      return 0;
    }
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return number;
  }
  Text Field() {
    const uint32_t length = Number();
    if (!ok_ || length == kNullText) return std::nullopt;
    if (bytes_.size() - at_ < length) {
      ok_ = false;
      at_ = bytes_.size();
      return std::nullopt;
    }
    std::string text = bytes_.substr(at_, length);
    at_ += length;
    return text;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Runs a script through the platform layer that this program is linked with; returns the
// results, or "" for a script that cannot be read.
std::string Replay(const std::string& script);

}  // namespace differential
