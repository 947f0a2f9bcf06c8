// Text helpers: a growable text, bounded joins into fixed buffers, and decimal numbers.
#pragma once

#include <cstdint>
#include <initializer_list>

// A growable, NUL-terminated text. All zero is the empty text; TextFree gives the memory back.
struct Text {
  char* Chars;        // null while nothing has been stored
  uint32_t Length;    // characters, not counting the NUL
  uint32_t Capacity;  // bytes allocated
};

// Ends the run when a text cannot grow (memory is out); never returns. The text helpers only call
// it: the services above them define it (boxes.cpp), as the end of a run with an error box.
[[noreturn]] void FailOutOfMemory();

void TextAssign(Text* text, const char* value);
void TextAppend(Text* text, const char* value);
void TextAppendChars(Text* text, const char* chars, uint32_t count);
const char* TextChars(const Text* text);  // "" for an empty text
void TextFree(Text* text);

// Copies the `count` texts of `pieces` one after the other into `buffer` of `capacity` bytes, NUL
// included. When the whole would not fit, nothing is stored but "" and the result is false.
bool JoinText(char* buffer, uint32_t capacity, const char* const* pieces, uint32_t count);

// The same for the pieces listed at the call.
inline bool JoinText(char* buffer, uint32_t capacity, std::initializer_list<const char*> pieces) {
  return JoinText(buffer, capacity, pieces.begin(), static_cast<uint32_t>(pieces.size()));
}

// The same for a table of pieces. A list of four or more pieces that are all known when linking
// is kept as such a table: GCC would otherwise copy it from a writable template, and that alone
// adds a .data section of 512 bytes to the file.
template <uint32_t Count>
bool JoinText(char* buffer, uint32_t capacity, const char* const (&pieces)[Count]) {
  return JoinText(buffer, capacity, pieces, Count);
}

// The length of a text of at most `limit` characters, or `limit` + 1 when it is longer.
uint32_t BoundedLength(const char* text, uint32_t limit);

// The decimal text of a number, in a buffer of its own.
struct NumberText {
  char Chars[16];
};
// The decimal text of `number`, filled on the left with '0' up to `width` characters (at most 15;
// a number is never cut).
NumberText PadNumber(int32_t number, uint32_t width);
// Appends `number` in decimal to `text`.
void AppendNumber(Text* text, uint32_t number);

// `c` with the ASCII letters made capitals, as Windows compares option and key names; any other
// byte as it is.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether two paths name the same place as Windows compares them: ASCII letters in either case,
// and one separator ("\" or "/") at the end of either ignored ("C:\TARN\" is "c:\tarn"), but not
// the one of a drive's root ("C:\" is not "C:"). The second byte of a double-byte character is
// compared as it is and never taken for a separator.
bool SamePath(const char* a, const char* b);
