// The host's engine entries: which engine library the host loads, and where the engine finds its
// help file and its main lexicons.

#include "config/config.h"
#include "setup/setup.h"

void GetHostEntries(ConfigEntry (&entries)[HostEntryCount]) {
  entries[0] = {"Spell Check", "Engine32", Setup.EnginePath};
  entries[1] = {"SSCE", "HelpFile", Setup.HelpFilePath};
  entries[2] = {"SSCE", "MainLexPath", Setup.HostDir};
  entries[3] = {"SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX"};
}

bool WriteEntry(const char* file, const ConfigEntry& entry) {
  const bool written = SysWritePrivateProfileString(entry.Section, entry.Key, entry.Value, file);
  if (!written) LogFailure("WritePrivateProfileString", file);
  LogLine({"entry: ", file, " [", entry.Section, "] ", entry.Key, "=", entry.Value,
           written ? "" : " (could not be written)"});
  return written;
}

void RegisterEngine() {
  ConfigEntry entries[HostEntryCount];
  GetHostEntries(entries);
  for (const ConfigEntry& entry : entries) {
    if (WriteEntry(Setup.HostIniPath, entry)) continue;
    // The host INI may hold a path of up to 259 characters: the message is made to measure.
    Text text = {};
    TextAssign(&text, "The spelling engine could not be registered: ");
    TextAppend(&text, Setup.HostIniPath);
    TextAppend(&text, " could not be written.");
    FailAndExit(TextChars(&text), "Fatal error");
  }
}
