// user-setup-race <host folder> <rounds> <name>
//
// The installer's own entries of the user set-up, written round after round into the INI files of
// the users of the host in <host folder> (a Windows path) on the native build's drives, while
// another copy of this program does the same: a test of profile writes from two processes at once
// that does not need two installers at once. After each round it writes an entry of its own into
// every user's INI file, "round<n>=<name>" in the section "Race <name>", so that an edit lost to
// the other process shows. The users are the "::" keys of the host's [Users] section. The
// lexicons and the copies that guard a change (KeepIniCopy) are left out: they live under one
// name per folder, which only one installer at a time may use (the instance claim).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "setup/setup.h"

int main(int argc, char** argv) {
  if (argc != 4 || !JoinText(Setup.HostDir, HostDirSize, {argv[1]})) {
    std::fprintf(stderr, "usage: user-setup-race <host folder> <rounds> <name>\n");
    return 2;
  }
  const int rounds = std::atoi(argv[2]);
  const std::string name = argv[3];
  const std::string section = "Race " + name;
  for (int round = 1; round <= rounds; ++round) {
    ProbeHost();
    for (int32_t position = 0; NextUserFolder(&position);) {
      ConfigEntry entries[UserEntryCount];
      GetUserEntries(TextChars(&Setup.UserDir), entries);
      if (!ComposeUserIniPath()) return 1;
      for (const ConfigEntry& entry : entries) {
        if (!WriteEntry(Setup.UserIniPath, entry)) {
          std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), Setup.UserIniPath);
          return 1;
        }
      }
    }
    const std::string key = "round" + std::to_string(round);
    for (int32_t position = 0; position < Setup.UserKeyListLength;) {
      const char* user = Setup.UserKeyList + position;
      position += static_cast<int32_t>(std::strlen(user)) + 1;
      if (std::strncmp(user, "::", 2) != 0) continue;
      const std::string ini = std::string(Setup.HostDir) + "\\" + (user + 2) + "\\quorlin.ini";
      if (!SysWritePrivateProfileString(section.c_str(), key.c_str(), name.c_str(), ini.c_str())) {
        std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), ini.c_str());
        return 1;
      }
    }
  }
  return 0;
}
