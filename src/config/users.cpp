// The per-user set-up: every user folder that the host lists gets a user lexicon and the
// engine's per-user entries in its own INI file.

#include "config/config.h"
#include "setup/setup.h"

namespace {

constexpr char kUserIni[] = "\\quorlin.ini";
constexpr char kUserLexicon[] = "user.tlx";
constexpr char kNewLexiconLine[] = "#LID 24941";
// A new lexicon is written under this name in the user folder, and takes its own name only once
// it is whole and on disk.
constexpr char kNewLexicon[] = "lxu.tmp";

// The user's INI path is the longer of the paths made in a user folder ("\user.tlx" and
// "\lxu.tmp" are shorter), so a folder whose INI path fits has room for all of them.
static_assert(sizeof kUserIni > sizeof "\\user.tlx" && sizeof kUserLexicon > sizeof kNewLexicon,
              "the INI path is the longest one");

// The user entries whose values are the same for every user. A named table rather than one
// assignment each: GCC would copy those from a writable template, which alone adds a .data
// section of 512 bytes to the file.
constexpr ConfigEntry kFixedUserEntries[] = {
    {"SSCE User", "UserLexFiles", kUserLexicon},
    {"SSCE User", "LastSelectedLex", kUserLexicon},
};

// Composes UserDir + "\" + `name` into `path` (PathBufferSize bytes); false when it does not fit.
bool ComposeUserPath(char* path, const char* name) {
  return JoinText(path, PathBufferSize, {TextChars(&Setup.UserDir), "\\", name});
}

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

UserFolder LookAtUserFolder() {
  const uint32_t attributes = SysGetFileAttributes(TextChars(&Setup.UserDir));
  if (attributes == SysInvalidAttributes && !SaysNothingIsThere(SysGetLastError())) {
    LogFailure("GetFileAttributes", TextChars(&Setup.UserDir));
    return UserFolder::Unknown;
  }
  return attributes != SysInvalidAttributes && (attributes & SysAttributeDirectory) != 0 ? UserFolder::Present
                                                                                         : UserFolder::Absent;
}

void SetUpUsers() {
  int32_t position = 0;
  while (NextUserFolder(&position)) {
    // A user without a folder is passed over; a folder that cannot be looked at may be there, and
    // its user is not set up.
    const UserFolder folder = LookAtUserFolder();
    if (folder == UserFolder::Unknown) {
      ++Setup.ErrorCount;
      continue;
    }
    if (folder == UserFolder::Absent) {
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
    const bool written = WriteEntries(Setup.UserIniPath, entries, UserEntryCount, false);
    if (lexicon && !written) ++Setup.ErrorCount;
    LogLine({"user: ", TextChars(&Setup.UserDir),
             !lexicon ? " failed (no lexicon)" : !written ? " failed (entries not written)" : " set up"});
  }
}

void GetUserEntries(const char* userDir, ConfigEntry (&entries)[UserEntryCount]) {
  entries[0] = {"SSCE User", "UserLexPath", userDir};
  entries[1] = kFixedUserEntries[0];
  entries[2] = kFixedUserEntries[1];
}

void ProvisionUserLexicon() {
  char lexicon[PathBufferSize], made[PathBufferSize];
  if (!ComposeUserPath(lexicon, kUserLexicon) || !ComposeUserPath(made, kNewLexicon)) {
    ++Setup.ErrorCount;
    return;
  }
  // The file test never looks at dates, so a lexicon with an odd date counts as existing and is
  // never replaced.
  if (IsExistingFile(lexicon)) return;

  // The new lexicon, the host folder's copy or the one line, is written and flushed under its own
  // name first: a crash or a power cut then never leaves a lexicon empty or cut, which the next
  // run would take for the user's own.
  char hostLexicon[PathBufferSize];
  ComposeHostPath(hostLexicon, kUserLexicon);
  bool whole;
  if (IsExistingFile(hostLexicon)) {
    whole = SysCopyFile(hostLexicon, made, false) && SysFlushFileByPath(made);
  } else {
    // An interrupted run may have left one half made: it goes first.
    SysDeleteFile(made);
    SysTextCreate(&Setup.LexiconFile, made);
    SysTextWriteLine(&Setup.LexiconFile, kNewLexiconLine);
    SysTextClose(&Setup.LexiconFile);
    whole = SysTextIoResult(&Setup.LexiconFile) == 0;
  }
  // It never replaces a lexicon that appeared meanwhile (another copy of the set-up made it, or
  // the test above missed it): that one is the user's and stays as it is, and the new one goes.
  if (whole && SysMoveFileNoReplace(made, lexicon)) return;
  LogFailure(whole ? MoveOperation : "CreateFile", made);
  DeleteOurFile(made);
  if (!whole || !IsExistingFile(lexicon)) ++Setup.ErrorCount;
}
