// Implements the INI files in UTF-16 of posix.h: their text in the code page for reads, and an
// 8-bit form of it for edits that keeps every character, so that the single-byte reader and editor
// of ini_text.cpp serve them too.
//
// The edit form is UTF-8, with a surrogate that has no partner written as its own three bytes, so
// that every sequence of UTF-16 units comes back unit for unit. Every byte of a character beyond
// ASCII is 0x80 or more there: no such byte is ever taken for a bracket, "=", a blank or a line
// break.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/posix.h"

namespace {

// Windows code page 1252 at 0x80-0x9F; the five bytes it leaves undefined map to the control
// characters of the same value, as Windows maps them.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The characters that code page 1252 lacks and that Windows converts to a near one of it (its
// "best fit": "\u0100" to "A", a full-width letter to its letter), sorted; every other character
// that it lacks becomes "?". Measured with WideCharToMultiByte(1252) under Wine 8, unit by unit.
struct BestFit {
  // The UTF-16 unit that code page 1252 has no byte for.
  char16_t Unit;
  // The byte written in its place. Values of 0x80 or more are bytes of code page 1252 itself, not
  // ASCII.
  char Byte;
};
// Must stay sorted by Unit in ascending order: ToCodePage finds entries with std::lower_bound,
// which would miss an entry out of order and turn its unit into "?".
constexpr BestFit kBestFit1252[] = {
    {0x0100, 'A'}, {0x0101, 'a'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0104, 'A'}, {0x0105, 'a'},
    {0x0106, 'C'}, {0x0107, 'c'}, {0x0108, 'C'}, {0x0109, 'c'}, {0x010A, 'C'}, {0x010B, 'c'},
    {0x010C, 'C'}, {0x010D, 'c'}, {0x010E, 'D'}, {0x010F, 'd'}, {0x0110, '\xD0'}, {0x0111, 'd'},
    {0x0112, 'E'}, {0x0113, 'e'}, {0x0114, 'E'}, {0x0115, 'e'}, {0x0116, 'E'}, {0x0117, 'e'},
    {0x0118, 'E'}, {0x0119, 'e'}, {0x011A, 'E'}, {0x011B, 'e'}, {0x011C, 'G'}, {0x011D, 'g'},
    {0x011E, 'G'}, {0x011F, 'g'}, {0x0120, 'G'}, {0x0121, 'g'}, {0x0122, 'G'}, {0x0123, 'g'},
    {0x0124, 'H'}, {0x0125, 'h'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0128, 'I'}, {0x0129, 'i'},
    {0x012A, 'I'}, {0x012B, 'i'}, {0x012C, 'I'}, {0x012D, 'i'}, {0x012E, 'I'}, {0x012F, 'i'},
    {0x0130, 'I'}, {0x0131, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x0137, 'k'},
    {0x0139, 'L'}, {0x013A, 'l'}, {0x013B, 'L'}, {0x013C, 'l'}, {0x013D, 'L'}, {0x013E, 'l'},
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0143, 'N'}, {0x0144, 'n'}, {0x0145, 'N'}, {0x0146, 'n'},
    {0x0147, 'N'}, {0x0148, 'n'}, {0x014C, 'O'}, {0x014D, 'o'}, {0x014E, 'O'}, {0x014F, 'o'},
    {0x0150, 'O'}, {0x0151, 'o'}, {0x0154, 'R'}, {0x0155, 'r'}, {0x0156, 'R'}, {0x0157, 'r'},
    {0x0158, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x015B, 's'}, {0x015C, 'S'}, {0x015D, 's'},
    {0x015E, 'S'}, {0x015F, 's'}, {0x0162, 'T'}, {0x0163, 't'}, {0x0164, 'T'}, {0x0165, 't'},
    {0x0166, 'T'}, {0x0167, 't'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x016A, 'U'}, {0x016B, 'u'},
    {0x016C, 'U'}, {0x016D, 'u'}, {0x016E, 'U'}, {0x016F, 'u'}, {0x0170, 'U'}, {0x0171, 'u'},
    {0x0172, 'U'}, {0x0173, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'}, {0x0177, 'y'},
    {0x0179, 'Z'}, {0x017A, 'z'}, {0x017B, 'Z'}, {0x017C, 'z'}, {0x0180, 'b'}, {0x0189, '\xD0'},
    {0x0191, '\x83'}, {0x0197, 'I'}, {0x019A, 'l'}, {0x019F, 'O'}, {0x01A0, 'O'}, {0x01A1, 'o'},
    {0x01AB, 't'}, {0x01AE, 'T'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x01B6, 'z'}, {0x01C0, '|'},
    {0x01C3, '!'}, {0x01CD, 'A'}, {0x01CE, 'a'}, {0x01CF, 'I'}, {0x01D0, 'i'}, {0x01D1, 'O'},
    {0x01D2, 'o'}, {0x01D3, 'U'}, {0x01D4, 'u'}, {0x01D5, 'U'}, {0x01D6, 'u'}, {0x01D7, 'U'},
    {0x01D8, 'u'}, {0x01D9, 'U'}, {0x01DA, 'u'}, {0x01DB, 'U'}, {0x01DC, 'u'}, {0x01DE, 'A'},
    {0x01DF, 'a'}, {0x01E4, 'G'}, {0x01E5, 'g'}, {0x01E6, 'G'}, {0x01E7, 'g'}, {0x01E8, 'K'},
    {0x01E9, 'k'}, {0x01EA, 'O'}, {0x01EB, 'o'}, {0x01EC, 'O'}, {0x01ED, 'o'}, {0x01F0, 'j'},
    {0x0261, 'g'}, {0x02B9, '\''}, {0x02BA, '"'}, {0x02BC, '\''}, {0x02C4, '^'}, {0x02C8, '\''},
    {0x02C9, '\xAF'}, {0x02CA, '\xB4'}, {0x02CB, '`'}, {0x02CD, '_'}, {0x02DA, '\xB0'},
    {0x0300, '`'}, {0x0301, '\xB4'}, {0x0302, '^'}, {0x0303, '~'}, {0x0304, '\xAF'},
    {0x0305, '\xAF'}, {0x0308, '\xA8'}, {0x030A, '\xB0'}, {0x030E, '"'}, {0x0327, '\xB8'},
    {0x0331, '_'}, {0x0332, '_'}, {0x037E, ';'}, {0x0393, 'G'}, {0x0398, 'T'}, {0x03A3, 'S'},
    {0x03A6, 'F'}, {0x03A9, 'O'}, {0x03B1, 'a'}, {0x03B2, '\xDF'}, {0x03B4, 'd'}, {0x03B5, 'e'},
    {0x03BC, '\xB5'}, {0x03C0, 'p'}, {0x03C3, 's'}, {0x03C4, 't'}, {0x03C6, 'f'}, {0x04BB, 'h'},
    {0x0589, ':'}, {0x066A, '%'}, {0x2000, ' '}, {0x2001, ' '}, {0x2002, ' '}, {0x2003, ' '},
    {0x2004, ' '}, {0x2005, ' '}, {0x2006, ' '}, {0x2010, '-'}, {0x2011, '-'}, {0x2017, '='},
    {0x2024, '\xB7'}, {0x2032, '\''}, {0x2035, '`'}, {0x2044, '/'}, {0x2070, '\xB0'},
    {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'}, {0x2078, '8'}, {0x207F, 'n'},
    {0x2080, '0'}, {0x2081, '1'}, {0x2082, '2'}, {0x2083, '3'}, {0x2084, '4'}, {0x2085, '5'},
    {0x2086, '6'}, {0x2087, '7'}, {0x2088, '8'}, {0x2089, '9'}, {0x20A1, '\xA2'}, {0x20A4, '\xA3'},
    {0x20A7, 'P'}, {0x2102, 'C'}, {0x2107, 'E'}, {0x210A, 'g'}, {0x210B, 'H'}, {0x210C, 'H'},
    {0x210D, 'H'}, {0x210E, 'h'}, {0x2110, 'I'}, {0x2111, 'I'}, {0x2112, 'L'}, {0x2113, 'l'},
    {0x2115, 'N'}, {0x2118, 'P'}, {0x2119, 'P'}, {0x211A, 'Q'}, {0x211B, 'R'}, {0x211C, 'R'},
    {0x211D, 'R'}, {0x2124, 'Z'}, {0x2128, 'Z'}, {0x212A, 'K'}, {0x212B, '\xC5'}, {0x212C, 'B'},
    {0x212D, 'C'}, {0x212E, 'e'}, {0x212F, 'e'}, {0x2130, 'E'}, {0x2131, 'F'}, {0x2133, 'M'},
    {0x2134, 'o'}, {0x2205, '\xD8'}, {0x2212, '-'}, {0x2213, '\xB1'}, {0x2215, '/'},
    {0x2216, '\\'}, {0x2217, '*'}, {0x2218, '\xB0'}, {0x2219, '\xB7'}, {0x221A, 'v'},
    {0x221E, '8'}, {0x2223, '|'}, {0x2229, 'n'}, {0x2236, ':'}, {0x223C, '~'}, {0x2248, '\x98'},
    {0x2261, '='}, {0x2264, '='}, {0x2265, '='}, {0x226A, '\xAB'}, {0x226B, '\xBB'},
    {0x22C5, '\xB7'}, {0x2302, '\xA6'}, {0x2303, '^'}, {0x2310, '\xAC'}, {0x2320, '('},
    {0x2321, ')'}, {0x2329, '<'}, {0x232A, '>'}, {0x2500, '-'}, {0x2502, '\xA6'}, {0x250C, '+'},
    {0x2510, '+'}, {0x2514, '+'}, {0x2518, '+'}, {0x251C, '+'}, {0x2524, '\xA6'}, {0x252C, '-'},
    {0x2534, '-'}, {0x253C, '+'}, {0x2550, '-'}, {0x2551, '\xA6'}, {0x2552, '+'}, {0x2553, '+'},
    {0x2554, '+'}, {0x2555, '+'}, {0x2556, '+'}, {0x2557, '+'}, {0x2558, '+'}, {0x2559, '+'},
    {0x255A, '+'}, {0x255B, '+'}, {0x255C, '+'}, {0x255D, '+'}, {0x255E, '\xA6'}, {0x255F, '\xA6'},
    {0x2560, '\xA6'}, {0x2561, '\xA6'}, {0x2562, '\xA6'}, {0x2563, '\xA6'}, {0x2564, '-'},
    {0x2565, '-'}, {0x2566, '-'}, {0x2567, '-'}, {0x2568, '-'}, {0x2569, '-'}, {0x256A, '+'},
    {0x256B, '+'}, {0x256C, '+'}, {0x2580, '\xAF'}, {0x2584, '_'}, {0x2588, '\xA6'},
    {0x258C, '\xA6'}, {0x2590, '\xA6'}, {0x2591, '\xA6'}, {0x2592, '\xA6'}, {0x2593, '\xA6'},
    {0x25A0, '\xA6'}, {0x263C, '\xA4'}, {0x2758, '|'}, {0x3000, ' '}, {0x3008, '<'}, {0x3009, '>'},
    {0x300A, '\xAB'}, {0x300B, '\xBB'}, {0x301A, '['}, {0x301B, ']'}, {0x30FB, '\xB7'},
    {0xFF01, '!'}, {0xFF02, '"'}, {0xFF03, '#'}, {0xFF04, '$'}, {0xFF05, '%'}, {0xFF06, '&'},
    {0xFF07, '\''}, {0xFF08, '('}, {0xFF09, ')'}, {0xFF0A, '*'}, {0xFF0B, '+'}, {0xFF0C, ','},
    {0xFF0D, '-'}, {0xFF0E, '.'}, {0xFF0F, '/'}, {0xFF10, '0'}, {0xFF11, '1'}, {0xFF12, '2'},
    {0xFF13, '3'}, {0xFF14, '4'}, {0xFF15, '5'}, {0xFF16, '6'}, {0xFF17, '7'}, {0xFF18, '8'},
    {0xFF19, '9'}, {0xFF1A, ':'}, {0xFF1B, ';'}, {0xFF1C, '<'}, {0xFF1D, '='}, {0xFF1E, '>'},
    {0xFF20, '@'}, {0xFF21, 'A'}, {0xFF22, 'B'}, {0xFF23, 'C'}, {0xFF24, 'D'}, {0xFF25, 'E'},
    {0xFF26, 'F'}, {0xFF27, 'G'}, {0xFF28, 'H'}, {0xFF29, 'I'}, {0xFF2A, 'J'}, {0xFF2B, 'K'},
    {0xFF2C, 'L'}, {0xFF2D, 'M'}, {0xFF2E, 'N'}, {0xFF2F, 'O'}, {0xFF30, 'P'}, {0xFF31, 'Q'},
    {0xFF32, 'R'}, {0xFF33, 'S'}, {0xFF34, 'T'}, {0xFF35, 'U'}, {0xFF36, 'V'}, {0xFF37, 'W'},
    {0xFF38, 'X'}, {0xFF39, 'Y'}, {0xFF3A, 'Z'}, {0xFF3B, '['}, {0xFF3C, '\\'}, {0xFF3D, ']'},
    {0xFF3E, '^'}, {0xFF3F, '_'}, {0xFF40, '`'}, {0xFF41, 'a'}, {0xFF42, 'b'}, {0xFF43, 'c'},
    {0xFF44, 'd'}, {0xFF45, 'e'}, {0xFF46, 'f'}, {0xFF47, 'g'}, {0xFF48, 'h'}, {0xFF49, 'i'},
    {0xFF4A, 'j'}, {0xFF4B, 'k'}, {0xFF4C, 'l'}, {0xFF4D, 'm'}, {0xFF4E, 'n'}, {0xFF4F, 'o'},
    {0xFF50, 'p'}, {0xFF51, 'q'}, {0xFF52, 'r'}, {0xFF53, 's'}, {0xFF54, 't'}, {0xFF55, 'u'},
    {0xFF56, 'v'}, {0xFF57, 'w'}, {0xFF58, 'x'}, {0xFF59, 'y'}, {0xFF5A, 'z'}, {0xFF5B, '{'},
    {0xFF5C, '|'}, {0xFF5D, '}'}, {0xFF5E, '~'},
};

// CodePage yields only 1252 or one of the four double-byte pages, so any value but 1252 means
// double-byte. The environment is read again on each call.
bool IsDoubleByteCodePage() { return posix::CodePage() != 1252; }

// The byte of the code page for `unit`; '?' when the code page has none. A double-byte code page
// maps ASCII only here (the layer has no tables of its double-byte characters).
char ToCodePage(char16_t unit) {
  // ASCII is the same in every code page handled here, so it is mapped before the code page is
  // looked at.
  if (unit < 0x80) return static_cast<char>(unit);
  // Under a double-byte code page every unit of 0x80 or more becomes '?', Latin letters included.
  if (IsDoubleByteCodePage()) return '?';
  // Code page 1252 holds 0xA0-0xFF at the same values as UTF-16: unit 0x00E9 becomes byte 0xE9.
  if (unit >= 0xA0 && unit <= 0xFF) return static_cast<char>(unit);
  // The reverse of kHigh1252: unit 0x20AC is found at index 0 and becomes byte 0x80. The five
  // control units that stand for undefined bytes come back as themselves.
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == unit) return static_cast<char>(0x80 + i);
  }
  // Only units with no exact byte in code page 1252 reach the best-fit table.
  const BestFit* const end = kBestFit1252 + sizeof kBestFit1252 / sizeof kBestFit1252[0];
  const BestFit* fit =
      std::lower_bound(kBestFit1252, end, unit, [](const BestFit& a, char16_t u) { return a.Unit < u; });
  // lower_bound stops at the first entry not below the unit, so an exact match is still checked
  // here. A unit that falls between entries, or past the last one, becomes '?'.
  return fit != end && fit->Unit == unit ? fit->Byte : '?';
}

// Splits little-endian UTF-16 bytes into units, starting after the two-byte mark: bytes FF FE 41
// 00 42 00 give the units 0x0041 and 0x0042. An odd last byte is not a whole unit and is left out.
std::u16string Units(const std::string& bytes) {
  std::u16string units;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  return units;
}

// Takes char32_t so that both a raw unit and a decoded code point can be tested.
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes a code point in the UTF-8 pattern of the edit form. A lone surrogate is below 0x10000 and
// so takes the three-byte branch: 0xD800 becomes ED A0 80, which EditableToUnicode reads back as
// the unit 0xD800.
void PutEditable(char32_t point, std::string* out) {
  // For the two-byte branch, 0x00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
  if (point < 0x80) {
    *out += static_cast<char>(point);
  } else if (point < 0x800) {
    *out += static_cast<char>(0xC0 | point >> 6);
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += static_cast<char>(0xE0 | point >> 12);
    *out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | point >> 18);
    *out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Appends one UTF-16 unit with its low byte first, matching the FF FE mark that EditableToUnicode
// writes at the front.
void PutUnit(char32_t unit, std::string* out) {
  *out += static_cast<char>(unit & 0xFF);
  *out += static_cast<char>(unit >> 8 & 0xFF);
}

}  // namespace

namespace posix {

// Any other value gives 1252, including an unset variable and text that atoi reads as 0.
int CodePage() {
  const char* value = std::getenv("LEXORIN_CODEPAGE");
  const int codePage = value == nullptr ? 0 : std::atoi(value);
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ? codePage : 1252;
}

// Only the little-endian byte-order mark counts. A text shorter than two bytes compares only the
// bytes it has, so it is never taken as Unicode.
bool IsUnicodeText(const std::string& bytes) { return bytes.compare(0, 2, "\xFF\xFE") == 0; }

// Text that is not UTF-16 is given back as it is, for the single-byte reader. The mark is dropped
// because Units starts after it.
std::string ReadableText(const std::string& bytes) {
  if (!IsUnicodeText(bytes)) return bytes;
  const std::u16string units = Units(bytes);
  std::string text;
  // A character beyond the first 65,536 is two "?", one for each of its units.
  for (char16_t unit : units) text += ToCodePage(unit);
  return text;
}

// Joins each high surrogate that is followed by a low one into one code point. Any other unit, a
// lone surrogate included, is written on its own, so no unit is lost.
std::string UnicodeToEditable(const std::string& bytes) {
  const std::u16string units = Units(bytes);
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t point = units[i];
    if (IsHighSurrogate(point) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // For 0xD83D 0xDE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i moves past
      // the low unit.
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    PutEditable(point, &text);
  }
  return text;
}

// Turns a code-page argument (section, key or value) into the edit form so that it matches names
// in a converted UTF-16 file. Returns false when this cannot be done.
bool CodePageToEditable(const char* text, std::string* editable) {
  editable->clear();
  for (const char* at = text; *at != 0; ++at) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    // Under a double-byte code page a byte of 0x80 or more may start a two-byte character, and the
    // layer has no table for those. So the whole text is refused.
    if (byte >= 0x80 && IsDoubleByteCodePage()) return false;
    // Bytes 0x80-0x9F go through kHigh1252: 0x80 becomes 0x20AC, written E2 82 AC. Every other
    // byte already equals its UTF-16 value.
    PutEditable(byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : byte, editable);
  }
  return true;
}

// The reverse of UnicodeToEditable: decodes the edit form back to UTF-16 bytes behind a fresh FF
// FE mark.
std::string EditableToUnicode(const std::string& editable, const std::string& original) {
  std::string bytes = "\xFF\xFE";
  for (size_t i = 0; i < editable.size();) {
    const unsigned char lead = static_cast<unsigned char>(editable[i]);
    // The length comes from the lead byte alone. A byte of 0x80-0xBF met as a lead is taken as a
    // one-byte unit with that value.
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
    size_t taken = 1;
    // Stops at the end of the text, so a sequence cut short there is decoded from the bytes
    // present.
    for (; taken < length && i + taken < editable.size(); ++taken) {
      point = point << 6 | (static_cast<unsigned char>(editable[i + taken]) & 0x3F);
    }
    i += taken;
    // Points beyond 0xFFFF are split back into a surrogate pair: 0x1F600 gives 0xD83D and then
    // 0xDE00.
    if (point >= 0x10000) {
      PutUnit(0xD800 + ((point - 0x10000) >> 10), &bytes);
      PutUnit(0xDC00 + ((point - 0x10000) & 0x3FF), &bytes);
    } else {
      PutUnit(point, &bytes);
    }
  }
  // Units left out an odd last byte of the file. It is put back here so that the rewritten file
  // keeps it.
  if (original.size() % 2 != 0) bytes += original.back();
  return bytes;
}

// Picks the edit by the file's form. Single-byte text is edited as it stands, UTF-16 text goes
// through the edit form, and the result comes back in the file's own form.
FileEdit EditProfileFile(const std::string& content, const char* section, const char* key,
                         const char* value, std::string* text) {
  if (!IsUnicodeText(content)) {
    return EditProfileText(content, section, key, value, text) ? FileEdit::Made : FileEdit::None;
  }
  std::string wideSection, wideKey, wideValue, edited;
  // section is converted without a null test, while key and value may be null and are passed on as
  // null.
  if (!CodePageToEditable(section, &wideSection) ||
      (key != nullptr && !CodePageToEditable(key, &wideKey)) ||
      (value != nullptr && !CodePageToEditable(value, &wideValue))) {
    // The caller reports this as a failed translation and leaves the file untouched.
    return FileEdit::Untranslatable;
  }
  if (!EditProfileText(UnicodeToEditable(content), wideSection.c_str(),
                       key == nullptr ? nullptr : wideKey.c_str(),
                       value == nullptr ? nullptr : wideValue.c_str(), &edited)) {
    // The editor made no change, so the caller counts the write as done without rewriting the
    // file.
    return FileEdit::None;
  }
  *text = EditableToUnicode(edited, content);
  // text now holds the whole new file, mark included, ready to be written over the old content.
  return FileEdit::Made;
}

}  // namespace posix
