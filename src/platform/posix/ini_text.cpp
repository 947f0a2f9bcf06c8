// Implements the INI text of posix.h for the posix backend's profile strings: a file's text read
// by the rules that Windows follows (as Wine shows them), and edited by changing only the lines
// that change. Everything here is a function of the text alone; profile.cpp reads and replaces
// the file.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix.h"

namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr size_t kNoHeader = SIZE_MAX;

// What surrounds names and values without being part of them: blank, tab, vertical tab, form feed
// and Ctrl-Z (the DOS end-of-file mark). Wine trims exactly these; 0xA0 and the other control
// characters stay.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

// A carriage return or a line feed ends a line, each on its own or as the pair CR LF: files with
// CR-only line ends read as lines too.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
constexpr char kLineBreakCharacters[] = "\r\n";

std::string TrimBlanks(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string TrimLeadingBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

// Characters of a file's text, by where they start and how many they are: a parse copies no name
// and no value (a run parses a file again after each of its writes).
struct Span {
  size_t At = 0;
  size_t Size = 0;
};

// The characters of `content` from `from` to `to`, up to a NUL byte among them: names and values
// end there, and what follows on their line is not part of them.
Span UpToNul(const std::string& content, size_t from, size_t to) {
  const char* begin = content.data() + from;
  const void* nul = std::memchr(begin, 0, to - from);
  const size_t size = nul == nullptr ? to - from : static_cast<size_t>(static_cast<const char*>(nul) - begin);
  return Span{from, size};
}

enum class Kind { Blank, Section, Entry };

// One line of an INI file, as offsets into its text and what it holds.
struct Line {
  size_t Start = 0;       // first character
  size_t End = 0;         // one past the last character before the line break
  size_t Next = 0;        // start of the next line
  Kind Type = Kind::Blank;
  Span Name;              // the section name, or the key name of an entry
  Span Value;             // the value of an entry as written (quotes kept)
  bool HasValue = false;  // the entry has "="
  bool Counts = false;    // the entry is one of its section's keys (see Parse)
};

struct Section {
  std::string Name;
  size_t Header = kNoHeader;  // the index of its header line; kNoHeader for the lines before the first
  size_t End = 0;             // one past the index of its last line
};

struct Document {
  const std::string* Content = nullptr;  // the text parsed, which the spans of the lines are of
  std::vector<Line> Lines;
  std::vector<Section> Sections;  // the first holds the lines before the first header and is named ""

  std::string Text(Span span) const { return Content->substr(span.At, span.Size); }
  // Whether the characters of `span` are `wanted`, without regard to the case of ASCII letters.
  bool Is(Span span, const std::string& wanted) const {
    if (span.Size != wanted.size()) return false;
    for (size_t i = 0; i < span.Size; ++i) {
      if (!posix::SameLetter((*Content)[span.At + i], wanted[i])) return false;
    }
    return true;
  }
};

// Reads a file's lines. A line whose text (blanks removed) starts with "[" and holds a "]" is a
// section header; its name lies between the "[" and the last "]", blanks removed ("[Users]]" is
// the section "Users]", "[S] note" the section "S"). A header without "]" is an entry. An entry's
// key is what comes before its first "=", its value what follows, blanks removed from both. An
// entry without a key right after another entry without a key is not counted (Wine drops it).
void Parse(const std::string& content, Document* parsed) {
  // The vectors of a document parsed before keep their room.
  Document& document = *parsed;
  document.Content = &content;
  document.Lines.clear();
  document.Sections.clear();
  document.Sections.push_back(Section());
  bool anyEntry = false;      // the section has a counted entry
  bool previousNamed = true;  // the last counted entry of the section has a key
  size_t start = 0;
  while (start < content.size()) {
    Line line;
    line.Start = start;
    // The search of the C++ library, not a loop of IsLineBreak: the fuzz targets' instrumentation
    // would count every character of every parse.
    size_t end = content.find_first_of(kLineBreakCharacters, start);
    if (end == std::string::npos) end = content.size();
    line.End = end;
    line.Next = end;
    if (end < content.size()) {
      line.Next += (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1;
    }
    size_t first = start, last = end;
    while (first < last && IsBlank(content[first])) ++first;
    while (last > first && IsBlank(content[last - 1])) --last;
    size_t close = last;
    if (first < last && content[first] == '[') {
      while (close > first + 1 && content[close - 1] != ']') --close;
    }
    if (first == last) {
      line.Type = Kind::Blank;
    } else if (content[first] == '[' && close > first + 1) {
      line.Type = Kind::Section;
      size_t nameStart = first + 1, nameEnd = close - 1;
      while (nameStart < nameEnd && IsBlank(content[nameStart])) ++nameStart;
      while (nameEnd > nameStart && IsBlank(content[nameEnd - 1])) --nameEnd;
      line.Name = UpToNul(content, nameStart, nameEnd);
      document.Sections.back().End = document.Lines.size();
      document.Sections.push_back(Section{document.Text(line.Name), document.Lines.size(), 0});
      anyEntry = false;
      previousNamed = true;
    } else {
      line.Type = Kind::Entry;
      const size_t equals = content.find('=', first);
      size_t nameEnd = equals < last ? equals : last;
      while (nameEnd > first && IsBlank(content[nameEnd - 1])) --nameEnd;
      line.Name = UpToNul(content, first, nameEnd);
      if (equals < last) {
        line.HasValue = true;
        size_t valueStart = equals + 1;
        while (valueStart < last && IsBlank(content[valueStart])) ++valueStart;
        line.Value = UpToNul(content, valueStart, last);
      }
      line.Counts = nameEnd > first || !anyEntry || previousNamed;
      if (line.Counts) {
        anyEntry = true;
        previousNamed = line.Name.Size != 0;
      }
    }
    start = line.Next;
    document.Lines.push_back(std::move(line));
  }
  document.Sections.back().End = document.Lines.size();
}

// What `content` holds, parsed once for as long as the text stays the same: a run reads one file
// many times between its writes. Per thread, so that threads of the tests never share it. The
// document's spans are of the copy kept, which has the same characters as `content`.
const Document& Parsed(const std::string& content) {
  thread_local std::string text;
  thread_local Document document;
  thread_local bool made = false;
  if (!made || content != text) {
    text = content;
    Parse(text, &document);
    made = true;
  }
  return document;
}

size_t FirstLine(const Section& section) { return section.Header == kNoHeader ? 0 : section.Header + 1; }

// The first section named `name`, or -1. Reads of values and writes look a section up by its name
// without the blanks around it; key lists and removals by the name exactly as given.
int FindSection(const Document& document, const char* name, bool trim) {
  const std::string wanted = trim ? TrimBlanks(name) : std::string(name);
  for (size_t i = 0; i < document.Sections.size(); ++i) {
    if (posix::SameName(document.Sections[i].Name.c_str(), wanted.c_str())) return static_cast<int>(i);
  }
  return -1;
}

// The line of the first counted entry named `key` in the section, or -1.
int FindKey(const Document& document, const Section& section, const char* key, bool trim) {
  const std::string wanted = trim ? TrimBlanks(key) : std::string(key);
  for (size_t i = FirstLine(section); i < section.End; ++i) {
    const Line& line = document.Lines[i];
    if (line.Type == Kind::Entry && line.Counts && document.Is(line.Name, wanted)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// How a name or value of the parsed text becomes the code page's: as it is, or from the edit form
// of a UTF-16 file.
using Convert = std::string (*)(const std::string&);
std::string AsItIs(const std::string& text) { return text; }
std::string EditableToCodePage(const std::string& editable) {
  return posix::ReadableText(posix::EditableToUnicode(editable, std::string()));
}

// Copies a value or a default: one pair of matching quotes around it is removed, the rest is
// converted, and it is cut to `size` - 1 characters. Returns the count copied.
uint32_t CopyValue(std::string text, char* buffer, uint32_t size, Convert convert) {
  const size_t n = text.size();
  if (n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0]) text = text.substr(1, n - 2);
  text = convert(text);
  const uint32_t count = text.size() < size - 1 ? static_cast<uint32_t>(text.size()) : size - 1;
  std::memcpy(buffer, text.data(), count);
  buffer[count] = 0;
  return count;
}

// A list of names as it is copied into a buffer of `size` (at least 1) bytes: each name closed by
// a NUL, with one more NUL after the last; a list that does not fit is cut so that the buffer ends
// with two NULs. Windows counts a list that would fill the buffer to its last byte as one that
// does not fit. `count` receives the count returned: the list without its closing NUL, or
// `size` - 2 for a cut list.
std::string ListBytes(const std::vector<std::string>& names, uint32_t size, uint32_t* count) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  if (list.size() + 1 < size) {
    *count = static_cast<uint32_t>(list.size());
    return list + '\0';
  }
  if (size < 2) {
    *count = 0;
    return std::string(1, '\0');
  }
  *count = size - 2;
  return list.substr(0, size - 2) + std::string(2, '\0');
}

}  // namespace

// A UTF-16 file is parsed in its edit form, where only ASCII characters are brackets, "=", blanks
// and line breaks, as Windows parses it in UTF-16: a character that converts to "]" or "=" in the
// code page (a full-width one) is no part of the file's structure.
std::vector<posix::ProfileSection> posix::ReadProfile(const std::string& bytes) {
  const bool unicode = IsUnicodeText(bytes);
  const std::string text = unicode ? UnicodeToEditable(bytes) : bytes;
  const Convert convert = unicode ? EditableToCodePage : AsItIs;
  Document document;
  Parse(text, &document);
  std::vector<ProfileSection> sections;
  for (const Section& section : document.Sections) {
    sections.push_back(ProfileSection{convert(section.Name), {}});
    for (size_t i = FirstLine(section); i < section.End; ++i) {
      const Line& line = document.Lines[i];
      if (line.Type == Kind::Entry && line.Counts) {
        sections.back().Entries.push_back(
            ProfileEntry{convert(document.Text(line.Name)), convert(document.Text(line.Value)), line.HasValue});
      }
    }
  }
  return sections;
}

namespace {

// ReadProfileFile's work on a text whose names and values `convert` makes the code page's.
uint32_t ReadText(const std::string& content, const char* section, const char* key, const char* fallback,
                  char* buffer, uint32_t size, Convert convert) {
  const Document& document = Parsed(content);

  uint32_t count = 0;
  if (section == nullptr) {
    std::vector<std::string> names;
    for (size_t i = 1; i < document.Sections.size(); ++i) {
      if (!document.Sections[i].Name.empty()) names.push_back(convert(document.Sections[i].Name));
    }
    const std::string list = ListBytes(names, size, &count);
    std::memcpy(buffer, list.data(), list.size());
    return count;
  }
  if (key == nullptr) {
    // Keys with "=" but not those starting with ";", keys without a name too. A list that starts
    // with a NUL (it is empty, its first key has no name, or the buffer has no room for a name)
    // gives the default instead.
    const int found = FindSection(document, section, false);
    if (found >= 0) {
      const Section& listed = document.Sections[static_cast<size_t>(found)];
      std::vector<std::string> names;
      for (size_t i = FirstLine(listed); i < listed.End; ++i) {
        const Line& line = document.Lines[i];
        if (line.Type == Kind::Entry && line.Counts && line.HasValue &&
            (line.Name.Size == 0 || content[line.Name.At] != ';')) {
          names.push_back(convert(document.Text(line.Name)));
        }
      }
      const std::string list = ListBytes(names, size, &count);
      if (list[0] != 0) {
        std::memcpy(buffer, list.data(), list.size());
        return count;
      }
    }
  } else {
    const int found = FindSection(document, section, true);
    if (found >= 0) {
      const int at = FindKey(document, document.Sections[static_cast<size_t>(found)], key, true);
      const Line* line = at < 0 ? nullptr : &document.Lines[static_cast<size_t>(at)];
      if (line != nullptr && line->HasValue) {
        return CopyValue(document.Text(line->Value), buffer, size, convert);
      }
    }
  }
  std::string text = fallback == nullptr ? std::string() : std::string(fallback);
  text.erase(text.find_last_not_of(' ') + 1);
  return CopyValue(text, buffer, size, AsItIs);
}

}  // namespace

uint32_t posix::ReadProfileFile(const std::string& bytes, const char* section, const char* key, const char* fallback,
                                char* buffer, uint32_t size) {
  if (!IsUnicodeText(bytes)) return ReadText(bytes, section, key, fallback, buffer, size, AsItIs);
  // The names are looked for in the edit form too. One that this code page cannot give here is
  // found nowhere: the file is read as if it were empty. (Without a section the key is not used.)
  std::string wideSection, wideKey;
  if (section != nullptr && (!CodePageToEditable(section, &wideSection) ||
                             (key != nullptr && !CodePageToEditable(key, &wideKey)))) {
    return ReadText(std::string(), section, key, fallback, buffer, size, AsItIs);
  }
  return ReadText(UnicodeToEditable(bytes), section == nullptr ? nullptr : wideSection.c_str(),
                  key == nullptr ? nullptr : wideKey.c_str(), fallback, buffer, size, EditableToCodePage);
}

bool posix::EditProfileText(const std::string& content, const char* section, const char* key, const char* value,
                            std::string* edited) {
  const Document& document = Parsed(content);
  *edited = content;
  if (key == nullptr) {  // remove the first section of that name
    const int found = FindSection(document, section, false);
    if (found < 0) return false;
    const Section& removed = document.Sections[static_cast<size_t>(found)];
    const size_t from = removed.Header == kNoHeader ? 0 : document.Lines[removed.Header].Start;
    const size_t to = removed.End < document.Lines.size() ? document.Lines[removed.End].Start : content.size();
    edited->erase(from, to - from);
    return to > from;
  }
  if (value == nullptr) {  // remove the first key of that name in any section of that name
    for (const Section& candidate : document.Sections) {
      if (!posix::SameName(candidate.Name.c_str(), section)) continue;
      const int at = FindKey(document, candidate, key, false);
      if (at < 0) continue;
      const Line& line = document.Lines[static_cast<size_t>(at)];
      edited->erase(line.Start, line.Next - line.Start);
      return true;
    }
    return false;
  }

  // Blanks before a new value or name are not written.
  const std::string newValue = TrimLeadingBlanks(value);
  const int found = FindSection(document, section, true);
  if (found < 0) {
    if (!content.empty() && !IsLineBreak(content.back())) *edited += kLineBreak;
    *edited += "[" + TrimLeadingBlanks(section) + "]" + kLineBreak + TrimLeadingBlanks(key) + "=" + newValue +
               kLineBreak;
    return true;
  }
  const Section& target = document.Sections[static_cast<size_t>(found)];
  const int at = FindKey(document, target, key, true);
  if (at >= 0) {
    const Line& line = document.Lines[static_cast<size_t>(at)];
    if (line.HasValue && content.compare(line.Value.At, line.Value.Size, newValue) == 0) {
      return false;
    }
    edited->replace(line.Start, line.End - line.Start, document.Text(line.Name) + "=" + newValue);
    return true;
  }
  // A new key goes after the last entry of the section, or right after its header.
  size_t insert = 0;
  const Line* after = target.Header == kNoHeader ? nullptr : &document.Lines[target.Header];
  for (size_t i = FirstLine(target); i < target.End; ++i) {
    if (document.Lines[i].Type == Kind::Entry) after = &document.Lines[i];
  }
  std::string text = TrimLeadingBlanks(key) + "=" + newValue + kLineBreak;
  if (after != nullptr) {
    insert = after->Next;
    if (after->Next == after->End) text = kLineBreak + text;  // the last line had no break
  }
  edited->insert(insert, text);
  return true;
}
