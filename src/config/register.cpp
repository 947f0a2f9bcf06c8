// The host's engine entries: which engine library the host loads, and where the engine finds its
// help file and its main lexicons.

#include "config/config.h"
#include "setup/setup.h"

namespace {

// A named table rather than one assignment each: GCC would copy those from a writable template,
// which alone adds a .data section of 512 bytes to the file.
constexpr ConfigEntry kHostEntries[HostEntryCount] = {
    {"Spell Check", "Engine32", Setup.EnginePath},
    {"SSCE", "HelpFile", Setup.HelpFilePath},
    {"SSCE", "MainLexPath", Setup.HostDir},
    {"SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX"},
};

}  // namespace

void GetHostEntries(ConfigEntry (&entries)[HostEntryCount]) {
  for (uint32_t i = 0; i < HostEntryCount; ++i) entries[i] = kHostEntries[i];
}

bool WriteEntry(const char* file, const ConfigEntry& entry, bool copied) {
  const bool written = copied && SysWritePrivateProfileString(entry.Section, entry.Key, entry.Value, file);
  if (copied && !written) LogFailure(ProfileWriteOperation, file);
  LogLine({"entry: ", file, " [", entry.Section, "] ", entry.Key, "=", entry.Value,
           written ? "" : NotWrittenNote});
  return written;
}

bool WriteEntries(const char* file, const ConfigEntry* entries, uint32_t count, bool untilOneFails) {
  // Without its copy the file is not changed at all, and each entry tried is logged as not written.
  const bool copied = KeepIniCopy(file);
  bool written = copied;
  for (uint32_t i = 0; i < count && (written || !untilOneFails); ++i) {
    written = WriteEntry(file, entries[i], copied) && written;
  }
  return copied && ConfirmIniChanges(file) && written;
}

void RegisterEngine() {
  ConfigEntry entries[HostEntryCount];
  GetHostEntries(entries);
  // The first entry that cannot be written ends the run.
  if (!WriteEntries(Setup.HostIniPath, entries, HostEntryCount, true)) {
    // The host INI may hold a path of up to 259 characters: the message is made to measure.
    Text text = {};
    TextAssign(&text, "The spelling engine could not be registered: ");
    TextAppend(&text, Setup.HostIniPath);
    TextAppend(&text, " could not be written.");
    FailAndExit(TextChars(&text), FatalErrorCaption);
  }
}
