// Taking the engine's entries away again: only those that still hold what the installation
// writes. An entry that was changed since (by the user, or by another installation) is theirs now
// and stays; other entries and sections are never touched.

#include <cstring>

#include "config/config.h"
#include "setup/setup.h"

namespace {

// Enough for any value that the installation writes (a path), and one character more, so that a
// longer value never reads as ours.
constexpr uint32_t kValueSize = PathBufferSize + 1;

enum class Holds { Missing, Ours, Other };

Holds Holding(const char* file, const ConfigEntry& entry) {
  char value[kValueSize];
  SysGetPrivateProfileString(entry.Section, entry.Key, MissingValue, value, sizeof value, file);
  if (std::strcmp(value, MissingValue) == 0) return Holds::Missing;
  return std::strcmp(value, entry.Value) == 0 ? Holds::Ours : Holds::Other;
}

void LogEntry(const char* what, const char* file, const ConfigEntry& entry, const char* why) {
  LogLine({what, file, " [", entry.Section, "] ", entry.Key, why});
}

// Deletes an entry that holds our value; returns whether it is gone.
bool Remove(const char* file, const ConfigEntry& entry, RemovalCount* count) {
  if (!SysWritePrivateProfileString(entry.Section, entry.Key, nullptr, file)) {
    LogFailure("WritePrivateProfileString", file);
    ++count->Kept;
    LogEntry("entry kept: ", file, entry, " (could not be written)");
    return false;
  }
  ++count->Removed;
  LogEntry("entry removed: ", file, entry, "");
  return true;
}

// Whether two key names are the same, as Windows compares them (ASCII letters in either case).
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
    if (*a == 0) return true;
  }
}

// Whether `section` of `file` holds no key but those of `entries` in that section. A read that
// fails gives the default, and so does an empty or missing section: they are not taken for "only
// ours", and such a section is left as it is.
bool HoldsOnlyOurs(const char* file, const char* section, const ConfigEntry* entries, uint32_t count) {
  char keys[KeyListSize];
  const uint32_t length = SysGetPrivateProfileString(section, nullptr, MissingValue, keys, sizeof keys, file);
  if (length == 0 || length >= KeyListSize - 2 || std::strcmp(keys, MissingValue) == 0) return false;
  for (const char* key = keys; key < keys + length; key += std::strlen(key) + 1) {
    bool ours = false;
    for (uint32_t i = 0; i < count; ++i) {
      ours = ours || (std::strcmp(entries[i].Section, section) == 0 && SameName(entries[i].Key, key));
    }
    if (!ours) return false;
  }
  return true;
}

// Removes the entries of `file` that still hold our values, and then each section that held
// nothing else (seen before anything was removed) and whose entries all went.
void RemoveEntries(const char* file, const ConfigEntry* entries, const Holds* holds, uint32_t count,
                   RemovalCount* removal) {
  static_assert(HostEntryCount >= UserEntryCount, "room for every entry of a file");
  bool onlyOurs[HostEntryCount] = {};
  for (uint32_t i = 0; i < count; ++i) onlyOurs[i] = HoldsOnlyOurs(file, entries[i].Section, entries, count);
  bool allGone = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (holds[i] == Holds::Ours) {
      allGone = Remove(file, entries[i], removal) && allGone;
    } else if (holds[i] == Holds::Other) {
      allGone = false;
      ++removal->Kept;
      LogEntry("entry kept: ", file, entries[i], " (changed since it was written)");
    }
    // Each section once: after its last entry.
    const bool last = i + 1 == count || std::strcmp(entries[i].Section, entries[i + 1].Section) != 0;
    if (last && allGone && onlyOurs[i]) SysWritePrivateProfileString(entries[i].Section, nullptr, nullptr, file);
    if (last) allGone = true;
  }
}

}  // namespace

void RemoveEngineEntries(RemovalCount* count) {
  ConfigEntry entries[HostEntryCount];
  GetHostEntries(entries);
  Holds holds[HostEntryCount];
  for (uint32_t i = 0; i < HostEntryCount; ++i) holds[i] = Holding(Setup.HostIniPath, entries[i]);
  RemoveEntries(Setup.HostIniPath, entries, holds, HostEntryCount, count);
}

void RemoveUserEntries(RemovalCount* count) {
  int32_t position = 0;
  while (NextUserFolder(&position)) {
    if (!IsExistingFolder(TextChars(&Setup.UserDir)) || !ComposeUserIniPath()) continue;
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
    RemoveEntries(Setup.UserIniPath, entries, holds, UserEntryCount, count);
  }
}
