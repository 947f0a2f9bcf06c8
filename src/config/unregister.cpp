// Taking the engine's entries away again: only those that still hold what the installation
// writes. An entry that was changed since (by the user, or by another installation) is theirs now
// and stays; other entries are never touched, and a section goes only once nothing at all stands
// in it.

#include "config/config.h"
#include "setup/setup.h"

namespace {

// Enough for any value that the installation writes (a path), a separator after it and one
// character more, so that a longer value never reads as ours.
constexpr uint32_t kValueSize = PathBufferSize + 2;

// The value that Holding read last, for the log.
char ValueRead[kValueSize];

enum class Holds { Missing, Ours, Other };

// Every value that the installation writes is a path or a list of file names, so it is compared
// as Windows compares paths: a value that differs only in case or in a separator at its end is
// still ours.
Holds Holding(const char* file, const ConfigEntry& entry) {
  SysGetPrivateProfileString(entry.Section, entry.Key, MissingValue, ValueRead, sizeof ValueRead, file);
  if (SameText(ValueRead, MissingValue)) return Holds::Missing;
  return SamePath(ValueRead, entry.Value) ? Holds::Ours : Holds::Other;
}

void LogEntry(const char* what, const char* file, const ConfigEntry& entry, const char* why) {
  LogLine({what, file, " [", entry.Section, "] ", entry.Key, why});
}

void KeepEntry(const char* file, const ConfigEntry& entry, const char* why, RemovalCount* count) {
  ++count->Kept;
  LogEntry("entry kept: ", file, entry, why);
}

// Deletes an entry that holds our value, when its file could be `copied` first; returns whether
// it is gone.
bool Remove(const char* file, const ConfigEntry& entry, bool copied, RemovalCount* count) {
  if (!copied || !SysWritePrivateProfileString(entry.Section, entry.Key, nullptr, file)) {
    if (copied) LogFailure(ProfileWriteOperation, file);
    KeepEntry(file, entry, NotWrittenNote, count);
    return false;
  }
  ++count->Removed;
  LogEntry("entry removed: ", file, entry, "");
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

// Whether the first section named `section` in `file` holds nothing but blank lines. The file's
// lines are read here, not through the profile functions, whose key list leaves out comments and
// lines without "=": such a line is someone's own, and it keeps the section. A file that cannot be
// read whole, and a missing section, count as not empty.
bool SectionIsEmpty(const char* file, const char* section) {
  SysFile handle = SysOpenForReading(file);
  if (handle == nullptr) return false;
  Text bytes = {};
  char chunk[512];
  int32_t got;
  while ((got = SysReadFile(handle, chunk, sizeof chunk)) > 0) TextAppendChars(&bytes, chunk, static_cast<uint32_t>(got));
  SysCloseFile(handle);

  char* text = bytes.Chars;
  bool found = false, empty = got == 0;
  for (uint32_t at = 0, end; empty && at < bytes.Length; at = end + 1) {
    // One line: where its text starts, where it ends, and its last "]".
    uint32_t first = at, close = 0;
    for (end = at; end < bytes.Length && text[end] != '\r' && text[end] != '\n'; ++end) {
      if (text[end] == ']') close = end;
    }
    while (first < end && IsBlank(text[first])) ++first;
    if (first == end) continue;
    // A header starts with "[" and holds "]"; its name lies before the last "]".
    const bool header = text[first] == '[' && close > first;
    if (found) {
      // The first line that is not blank decides: a header ends the section, any other line is
      // someone's.
      empty = header;
      break;
    }
    if (header) {
      text[close] = 0;
      const char* name = text + first + 1;
      const char* wanted = section;
      while (*wanted != 0 && UpperAscii(*name) == UpperAscii(*wanted)) ++name, ++wanted;
      found = *name == 0 && *wanted == 0;
    }
  }
  TextFree(&bytes);
  return found && empty;
}

// Removes the entries of `file` that still hold our values, and then each of their sections that
// holds nothing any more. Returns false when an entry that held our value could not be removed.
bool RemoveEntries(const char* file, const ConfigEntry* entries, const Holds* holds, uint32_t count,
                   RemovalCount* removal) {
  // The file is changed only with a copy kept (KeepIniCopy).
  const bool copied = KeepIniCopy(file);
  bool removed = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (holds[i] == Holds::Ours) {
      removed = Remove(file, entries[i], copied, removal) && removed;
    } else if (holds[i] == Holds::Other) {
      KeepEntry(file, entries[i], " (changed since it was written)", removal);
    }
    // Each section once: after its last entry.
    const bool last = i + 1 == count || !SameText(entries[i].Section, entries[i + 1].Section);
    if (last && copied && SectionIsEmpty(file, entries[i].Section)) {
      SysWritePrivateProfileString(entries[i].Section, nullptr, nullptr, file);
    }
  }
  // Changes that could not be made sure of on disk count as something kept, and keep the files
  // that the entries name.
  if (copied && !ConfirmIniChanges(file)) {
    ++removal->Kept;
    removed = false;
  }
  return removed;
}

}  // namespace

Registration RemoveEngineEntries(RemovalCount* count) {
  ConfigEntry entries[HostEntryCount];
  GetHostEntries(entries);
  const ConfigEntry& engine = entries[0];
  Holds holds[HostEntryCount];
  // A read that fails gives the default, as if the entry were missing; the engine's files go only
  // once the host no longer names it, so a missing entry is read once more.
  holds[0] = Holding(Setup.HostIniPath, engine);
  if (holds[0] == Holds::Missing) holds[0] = Holding(Setup.HostIniPath, engine);
  // Another engine took the host over since: it may use the help file, the lexicons and the
  // entries that tell where they are, so all of them stay.
  if (holds[0] == Holds::Other) {
    LogLine({"kept: everything, as ", Setup.HostIniPath, " [", engine.Section, "] ", engine.Key,
             " names another engine: ", ValueRead});
    return Registration::OtherEngine;
  }
  for (uint32_t i = 1; i < HostEntryCount; ++i) holds[i] = Holding(Setup.HostIniPath, entries[i]);
  return RemoveEntries(Setup.HostIniPath, entries, holds, HostEntryCount, count) ? Registration::Gone
                                                                                 : Registration::Kept;
}

bool RemoveUserEntries(RemovalCount* count) {
  bool removed = true;
  int32_t position = 0;
  while (NextUserFolder(&position)) {
    // A folder that cannot be looked at may be there, with the user's entries in it: they count as
    // kept, and so do the engine's files.
    const UserFolder folder = LookAtUserFolder();
    if (folder == UserFolder::Unknown) {
      count->Kept += UserEntryCount;
      removed = false;
      continue;
    }
    if (folder == UserFolder::Absent || !ComposeUserIniPath()) continue;
    ConfigEntry entries[UserEntryCount];
    GetUserEntries(TextChars(&Setup.UserDir), entries);
    // The three go together: while any of them names something else, all stay.
    Holds holds[UserEntryCount];
    uint32_t ours = 0, other = 0;
    for (uint32_t i = 0; i < UserEntryCount; ++i) {
      holds[i] = Holding(Setup.UserIniPath, entries[i]);
      ours += holds[i] == Holds::Ours;
      other += holds[i] == Holds::Other;
    }
    if (other != 0) {
      count->Kept += ours + other;
      LogLine({"user: ", TextChars(&Setup.UserDir), " kept (its entries were changed since they were written)"});
      continue;
    }
    removed = RemoveEntries(Setup.UserIniPath, entries, holds, UserEntryCount, count) && removed;
  }
  return removed;
}
