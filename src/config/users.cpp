// The per-user set-up: every user folder that the host lists gets a user lexicon and the
// engine's per-user entries in its own INI file.

#include "config/config.h"
#include "setup/setup.h"

namespace {

constexpr char kUserIni[] = "\\quorlin.ini";
constexpr char kUserLexicon[] = "user.tlx";
constexpr char kNewLexiconLine[] = "#LID 24941";

// The user's INI path is the longer of the two paths made in a user folder ("\user.tlx" is
// shorter), so a folder whose INI path fits has room for both.
static_assert(sizeof kUserIni > sizeof "\\user.tlx", "the INI path is the longer one");

}  // namespace

bool NextUserFolder(int32_t* position) {
  if (*position >= Setup.UserKeyListLength) return false;
  // Each key name is a user folder: a full path, or one inside the host folder written "::".
  const char* key = Setup.UserKeyList + *position;
  const uint32_t keyLength = BoundedLength(key, KeyListSize - 1 - static_cast<uint32_t>(*position));
  *position += static_cast<int32_t>(keyLength) + 1;
  if (keyLength >= 2 && key[0] == ':' && key[1] == ':') {
    TextAssign(&Setup.UserDir, Setup.HostDir);
    TextAppend(&Setup.UserDir, "\\");
    TextAppendChars(&Setup.UserDir, key + 2, keyLength - 2);
  } else {
    TextAssign(&Setup.UserDir, "");
    TextAppendChars(&Setup.UserDir, key, keyLength);
  }
  return true;
}

bool ComposeUserIniPath() {
  return JoinText(Setup.UserIniPath, PathBufferSize, {TextChars(&Setup.UserDir), kUserIni});
}

void SetUpUsers() {
  int32_t position = 0;
  while (NextUserFolder(&position)) {
    if (!IsExistingFolder(TextChars(&Setup.UserDir))) {
      LogLine({"user: ", TextChars(&Setup.UserDir), " skipped (no such folder)"});
      continue;
    }

    // A folder too deep for its INI path cannot be set up; it counts as a lexicon that could not
    // be made, so that the final report says so, and nothing is written for it.
    const int32_t errors = Setup.ErrorCount;
    if (!ComposeUserIniPath()) {
      ++Setup.ErrorCount;
      LogLine({"user: ", TextChars(&Setup.UserDir), " failed (the folder is too deep)"});
      continue;
    }
    ProvisionUserLexicon();
    const bool lexicon = Setup.ErrorCount == errors;
    // The entries are written whatever became of the lexicon; a user counts once however much
    // failed.
    ConfigEntry entries[UserEntryCount];
    GetUserEntries(TextChars(&Setup.UserDir), entries);
    bool written = true;
    for (const ConfigEntry& entry : entries) written = WriteEntry(Setup.UserIniPath, entry) && written;
    if (lexicon && !written) ++Setup.ErrorCount;
    LogLine({"user: ", TextChars(&Setup.UserDir),
             !lexicon ? " failed (no lexicon)" : !written ? " failed (entries not written)" : " set up"});
  }
}

void GetUserEntries(const char* userDir, ConfigEntry (&entries)[UserEntryCount]) {
  entries[0] = {"SSCE User", "UserLexPath", userDir};
  entries[1] = {"SSCE User", "UserLexFiles", kUserLexicon};
  entries[2] = {"SSCE User", "LastSelectedLex", kUserLexicon};
}

void ProvisionUserLexicon() {
  char lexicon[PathBufferSize];
  if (!JoinText(lexicon, sizeof lexicon, {TextChars(&Setup.UserDir), "\\", kUserLexicon})) {
    ++Setup.ErrorCount;
    return;
  }
  // The file test never looks at dates, so a lexicon with an odd date counts as existing and is
  // never replaced.
  if (IsExistingFile(lexicon)) return;

  char hostLexicon[PathBufferSize];
  ComposeHostPath(hostLexicon, kUserLexicon);
  // Should the file test have missed a lexicon that is there (a search that failed), neither the
  // copy nor the new file replaces it: the user's own words are never overwritten, and the user
  // counts as one whose lexicon could not be made.
  if (IsExistingFile(hostLexicon)) {
    if (!SysCopyFile(hostLexicon, lexicon, true)) {
      LogFailure("CopyFile", lexicon);
      ++Setup.ErrorCount;
    }
    return;
  }

  SysTextCreate(&Setup.LexiconFile, lexicon);
  if (Setup.LexiconFile.File == nullptr) LogFailure("CreateFile", lexicon);
  if (Setup.LexiconFile.File == nullptr && IsExistingFile(lexicon)) {
    // A lexicon stands there after all (another copy of the set-up made it meanwhile, or the test
    // above missed it): it is the user's, and it stays as it is.
    SysTextIoResult(&Setup.LexiconFile);
    return;
  }
  SysTextWriteLine(&Setup.LexiconFile, kNewLexiconLine);
  SysTextClose(&Setup.LexiconFile);
  if (SysTextIoResult(&Setup.LexiconFile) != 0) ++Setup.ErrorCount;
}
