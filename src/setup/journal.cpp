// The copy of an INI file that a run keeps while it changes the file, and the journal that names
// it, so that a crash or a power cut never costs anyone their settings. The profile writes rewrite
// an INI file in place and force nothing to disk: until the file is flushed, a power cut may leave
// it full of zeros, the user's own entries with ours.
//
// Before its first change to a file, the run copies it into the host folder ("lxc.tmp"; an empty
// copy for a file that is missing), flushes the copy, and then writes the file's path as one line
// into the journal ("lxj.tmp") and flushes that too. Once the file's changes are made and
// flushed, the copy goes, then the journal. Files are changed one after the other, so there is
// one copy at most; a journal still there when the next change begins is repaired first.
//
// A run that finds a journal (whole: a path and its line break; a power cut leaves zeros) repairs
// before it changes anything: it puts the copy back over the file only when the file lost an entry
// that the copy holds, or holds no section at all (a power cut left zeros). A change that anybody
// made to the file since the interrupted run is never undone otherwise, and a file deleted since
// is not made again. Then the copy and the journal go.
//
// A journal names only a file that a run changes with a copy kept, an INI file. One that names
// anything else (a program, a wildcard) was not written by a run, and its copy is put back over
// nothing. A copy that cannot go back as it is (it is read-only) or that cannot be compared (its
// names are more than the repair's room) stays with its journal, and the run ends naming it.

#include <cstring>

#include "setup/setup.h"

namespace {

constexpr char kJournal[] = "lxj.tmp";
constexpr char kCopy[] = "lxc.tmp";
// Room for the lists of section and key names that the repair compares. A read returns the room
// less two for a list that it cut, and for one that fills the room but for two bytes: the repair
// takes either for cut, whose names past the cut cannot be compared.
constexpr uint32_t kListSize = 65536;

char Sections[kListSize];          // section names of a copy
char Keys[kListSize];              // key names of one of its sections
char JournalPath[PathBufferSize];  // the journal in the host folder
char CopyPath[PathBufferSize];     // the copy in the host folder
bool CopyKept = false;             // whether the last KeepIniCopy made a copy

void ComposePaths() {
  ComposeHostPath(JournalPath, kJournal);
  ComposeHostPath(CopyPath, kCopy);
}

// Whether `file` holds no section at all, or lost an entry that the copy holds. A list of the
// copy's names that the room takes for cut ends the run (FailLeftover): names past the cut cannot
// be compared, and the copy stays.
bool LostEntries(const char* file) {
  char value[2];
  uint32_t sections = SysGetPrivateProfileString(nullptr, nullptr, "", Sections, kListSize, file);
  if (sections == 0) return true;
  sections = SysGetPrivateProfileString(nullptr, nullptr, "", Sections, kListSize, CopyPath);
  for (const char* section = Sections; section < Sections + sections; section += std::strlen(section) + 1) {
    const uint32_t keys = SysGetPrivateProfileString(section, nullptr, "", Keys, kListSize, CopyPath);
    if (sections == kListSize - 2 || keys == kListSize - 2) FailLeftover(nullptr, CopyPath);
    for (const char* key = Keys; key < Keys + keys; key += std::strlen(key) + 1) {
      SysGetPrivateProfileString(section, key, "\x01", value, sizeof value, file);
      if (value[0] == '\x01') return true;
    }
  }
  return false;
}

// Whether `path` names an INI file: a file (not a folder) whose name ends in ".ini", as every file
// does that a run changes with a copy kept ("quorlin.ini", the host's and the users', and
// "win.ini").
bool IsIniFile(const char* path) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(path));
  // SysInvalidAttributes has every bit set, that of a folder too.
  return length > 4 && SameText(path + length - 4, ".ini") && (SysGetFileAttributes(path) & SysAttributeDirectory) == 0;
}

// Drops the copy, then the journal that names it, once the change they guard is on disk (or was
// never made).
void DropCopy() {
  DeleteOurFile(CopyPath);
  DeleteOurFile(JournalPath);
}

}  // namespace

bool KeepIniCopy(const char* file) {
  // A file that no write can change (read-only, or a folder) needs no copy: its writes fail as
  // they would anyway, each with the code that Windows gives for it.
  CopyKept = false;
  const uint32_t attributes = SysGetFileAttributes(file);
  const bool exists = attributes != SysInvalidAttributes;
  if (exists && (attributes & (SysAttributeReadOnly | SysAttributeDirectory)) != 0) return true;
  ComposePaths();
  if (SysGetFileAttributes(JournalPath) != SysInvalidAttributes) RepairIniCopies();
  // Text files are flushed as they are closed: the empty copy of a missing file, and the journal,
  // one line that names the file.
  SysTextFile text = {};
  bool kept;
  if (exists) {
    kept = SysCopyFile(file, CopyPath, false) && SysFlushFileByPath(CopyPath);
  } else {
    SysTextCreate(&text, CopyPath);
    SysTextClose(&text);
    kept = SysTextIoResult(&text) == 0;
  }
  if (kept) {
    SysTextCreate(&text, JournalPath);
    SysTextWriteLine(&text, file);
    SysTextClose(&text);
    kept = SysTextIoResult(&text) == 0;
  }
  if (!kept) {
    LogFailure("CopyFile", file);
    DropCopy();
  }
  CopyKept = kept;
  return kept;
}

bool ConfirmIniChanges(const char* file) {
  if (!CopyKept) return true;  // a file that no write could change
  // A file that no write made (they all failed) has nothing to flush; one that cannot be looked
  // at may hold writes that never reached the disk, and keeps its copy.
  if (!SysFlushFileByPath(file) && !SysFlushFileByPath(file)) {
    LogFailure("FlushFileBuffers", file);
    if (SysGetFileAttributes(file) != SysInvalidAttributes || !SaysNothingIsThere(SysGetLastError())) return false;
  }
  DropCopy();
  return true;
}

void RepairIniCopies() {
  // The journal's line: a path and its line break.
  char file[PathBufferSize + 2];
  ComposePaths();
  SysFile noted = SysOpenForReading(JournalPath);
  const int32_t got = noted == nullptr ? 0 : SysReadFile(noted, file, sizeof file);
  SysCloseFile(noted);
  // A journal that is there but cannot be read might name a file that needs its copy.
  if (got < 0 || (noted == nullptr && SysGetFileAttributes(JournalPath) != SysInvalidAttributes)) {
    FailLeftover("ReadFile", JournalPath);
  }
  // Only a whole line names a file: a power cut leaves zeros, a failed write a line cut short.
  const bool whole = got > 2 && file[got - 2] == '\r' && file[got - 1] == '\n';
  if (whole) file[got - 2] = 0;
  const uint32_t copy = whole ? SysGetFileAttributes(CopyPath) : SysInvalidAttributes;
  if (copy != SysInvalidAttributes && IsIniFile(file) && LostEntries(file)) {
    // A read-only copy would make the file read-only too.
    if ((copy & SysAttributeReadOnly) != 0) FailLeftover(nullptr, CopyPath);
    if (!SysCopyFile(CopyPath, file, false) || !SysFlushFileByPath(file)) FailLeftover("CopyFile", CopyPath);
    // The copy keeps the date of the file that it was made from, and Windows takes the text that
    // it read of a file again while the date is the same: it must read the file afresh.
    SysWritePrivateProfileString(nullptr, nullptr, nullptr, file);
    LogLine({"repair: ", file, " put back from ", CopyPath});
  }
  RemoveLeftover(CopyPath);
  RemoveLeftover(JournalPath);
}
