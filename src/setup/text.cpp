// Text helpers (text.h).

#include "setup/text.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Makes room for `length` characters and the NUL after them. It returns at once while length + 1
// already fits the capacity; otherwise it starts from at least 32 bytes and doubles until the
// capacity exceeds length, so capacity 0 and length 40 give 32, then 64. Because length stays
// below 0x7FFFFFFF here, the doubled capacity never passes 32 bits.
void Reserve(Text* text, uint32_t length) {
  if (length < text->Capacity) return;
  if (length >= 0x7FFFFFFFu) FailOutOfMemory();
  uint32_t capacity = text->Capacity < 32 ? 32 : text->Capacity;
  while (capacity <= length) capacity *= 2;
  char* grown = static_cast<char*>(std::realloc(text->Chars, capacity));
  if (grown == nullptr) FailOutOfMemory();
  text->Chars = grown;
  text->Capacity = capacity;
}

}  // namespace

void TextAssign(Text* text, const char* value) {
  // Only the length is reset: the buffer and its capacity are kept, and the append writes over the
  // old characters.
  text->Length = 0;
  TextAppend(text, value);
}

void TextAppend(Text* text, const char* value) {
  TextAppendChars(text, value, static_cast<uint32_t>(std::strlen(value)));
}

void TextAppendChars(Text* text, const char* chars, uint32_t count) {
  // The new length is reserved, so the NUL written at the new end always has its byte. Even an
  // append of zero characters to an all-zero text allocates 32 bytes, after which Chars is no
  // longer null.
  Reserve(text, text->Length + count);
  // `chars` needs no terminator: exactly count bytes are copied, and the NUL is written
  // afterwards.
  std::memmove(text->Chars + text->Length, chars, count);
  text->Length += count;
  text->Chars[text->Length] = 0;
}

const char* TextChars(const Text* text) { return text->Chars == nullptr ? "" : text->Chars; }

void TextFree(Text* text) {
  std::free(text->Chars);
  *text = Text{};
}

bool JoinText(char* buffer, uint32_t capacity, const char* const* pieces, uint32_t count) {
  if (capacity == 0) return false;
  uint32_t length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* piece = pieces[i];
    // room is what is left before the closing NUL; it cannot wrap, since length stays at most
    // capacity - 1. With capacity 8, "abc" leaves 4; a piece "defgh" then measures 5 > 4, so the
    // buffer is set to "" and false is returned. A count of 0 stores "".
    const uint32_t room = capacity - 1 - length;
    const uint32_t size = BoundedLength(piece, room);
    if (size > room) {
      buffer[0] = 0;
      return false;
    }
    std::memmove(buffer + length, piece, size);
    length += size;
  }
  buffer[length] = 0;
  return true;
}

uint32_t BoundedLength(const char* text, uint32_t limit) {
  uint32_t length = 0;
  while (length <= limit && text[length] != 0) ++length;
  return length;
}

NumberText PadNumber(int32_t number, uint32_t width) {
  char digits[12];
  uint32_t count = 0;
  // Work with the magnitude as unsigned, so that the most negative number has one too.
  uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  // Digits are stored least significant first and reversed below. Ten digits and a sign fill at
  // most 11 of the 12 bytes.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) digits[count++] = '-';

  NumberText text = {};
  const uint32_t room = sizeof text.Chars - 1;
  uint32_t length = 0;
  // Zeros are added up to width, but never past room's 15 characters, so Chars[15] keeps the zero
  // of the initialisation as the NUL. For example, 7 with width 3 gets two zeros, then "7": "007".
  for (; length + count < width && length + count < room; ++length) text.Chars[length] = '0';
  while (count > 0) text.Chars[length++] = digits[--count];
  return text;
}

void AppendNumber(Text* text, uint32_t number) {
  // Width 1 adds no zeros, since every number has at least one digit.
  TextAppend(text, PadNumber(static_cast<int32_t>(number), 1).Chars);
}

namespace {

// The length of `path` without one separator at its end, but for the one of a drive's root.
uint32_t LengthWithoutSeparator(const char* path) {
  uint32_t length = 0;
  bool separator = false;
  for (; path[length] != 0; ++length) {
    // A lead byte with a byte after it takes the pair as one character: the trail byte is skipped
    // and ends no separator. A lead byte at the very end is treated as a single byte.
    if (SysIsLeadByte(path[length]) && path[length + 1] != 0) {
      ++length;  // the trail byte may look like "\"
      separator = false;
      continue;
    }
    // A separator at position 0 or right after ':' counts as part of the path. So "\" and "C:\"
    // keep lengths 1 and 3, while "C:\TARN\" gives 7.
    separator = (path[length] == '\\' || path[length] == '/') && length != 0 && path[length - 1] != ':';
  }
  return separator ? length - 1 : length;
}

}  // namespace

bool SamePath(const char* a, const char* b) {
  // The lengths are compared first, after each has lost at most its one trailing separator, so
  // "C:\TARN\" and "c:\tarn" both measure 7 and go on to the loop.
  const uint32_t length = LengthWithoutSeparator(a);
  if (LengthWithoutSeparator(b) != length) return false;
  for (uint32_t i = 0; i < length; ++i) {
    // `i + 1 < length` keeps the trail byte within the compared length. A lead byte in the last
    // position is compared like any other byte.
    if (SysIsLeadByte(a[i]) && i + 1 < length) {
      // A double-byte character is the same only byte for byte: its trail byte is no letter.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (UpperAscii(a[i]) != UpperAscii(b[i])) {
      return false;
    }
  }
  return true;
}
