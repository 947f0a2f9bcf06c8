// The host's engine entries: which engine library the host loads, and where the engine finds its
// help file and its main lexicons.

#include "config/config.h"
#include "setup/setup.h"

bool WriteEntry(const char* file, const char* section, const char* key, const char* value) {
  const bool written = SysWritePrivateProfileString(section, key, value, file);
  LogLine({"entry: ", file, " [", section, "] ", key, "=", value, written ? "" : " (could not be written)"});
  return written;
}

void RegisterEngine() {
  // The results are not looked at: the host reports a missing entry itself when it starts.
  WriteEntry(Setup.HostIniPath, "Spell Check", "Engine32", Setup.EnginePath);
  WriteEntry(Setup.HostIniPath, "SSCE", "HelpFile", Setup.HelpFilePath);
  WriteEntry(Setup.HostIniPath, "SSCE", "MainLexPath", Setup.HostDir);
  WriteEntry(Setup.HostIniPath, "SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX");
}
