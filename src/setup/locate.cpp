// Finding the host folder: the folder from WIN.INI when it holds the host's INI file, otherwise
// the folder of the host program that the user locates in the open-file dialog; the rules for the
// room that a folder leaves for the paths made in it; the probe of the host found.

#include <cstring>

#include "setup/setup.h"

namespace {

// The host folder's entry in WIN.INI, and the folder taken when there is none.
constexpr char kWinIniSection[] = "Applications";
constexpr char kWinIniKey[] = "Quorlin";
constexpr char kDefaultHostDir[] = "C:\\TARN";

// The engine library's name: "ssce" + version tag + width tag + ".dll", 12 characters.
constexpr uint32_t kEngineNameLength =
    sizeof "ssce" - 1 + sizeof EngineVersionTag - 1 + sizeof WidthTag - 1 + sizeof ".dll" - 1;
// A folder that leaves room for the temporary files also leaves room for the longest name that
// the installation puts into the host folder, the engine library's, and its separator.
static_assert(MaxTempFolderLength + 1 + kEngineNameLength <= MaxPathLength, "the engine's path fits");

constexpr char kHostProgram[] = "quorlinx.exe";
constexpr char kHostIni[] = "quorlin.ini";
// The dialog's filter: one description and pattern, the list closed by an empty text.
constexpr char kFilter[] = "Quorlin program\0quorlin*.exe\0";
// The dialog is told the capacity of HostDir (a path of up to 256 characters), so that the path
// chosen fits it.
constexpr uint32_t kDialogFileCapacity = HostDirSize;
constexpr uint32_t kDialogFlags = SysOfnFileMustExist | SysOfnNoChangeDir | SysOfnHideReadOnly;

// The record's size is the one that includes the reserved and extended-flags fields: 88 bytes
// in this 32-bit program (a 64-bit build has its own).
static_assert(sizeof(void*) != 4 || sizeof(SysOpenFileName) == 88, "OPENFILENAME is 88 bytes");
static_assert(kDialogFlags == 4108, "file must exist, keep the current folder, no read-only box");
static_assert(kDialogFileCapacity <= sizeof Setup.DialogFileName, "the dialog is told less than it has");

// One attempt: the prompt, then the dialog. Returns true when the user chose a file; HostDir
// then holds its folder.
bool AskForHostProgram() {
  ComposeMessage({"Please locate the Quorlin program (", kHostProgram, ")"});
  ConfirmInLoopOrExit(Setup.MessageText, "Quorlin not found in default folder", Outcome::HostNotFound);

  JoinText(Setup.DialogFileName, sizeof Setup.DialogFileName, {kHostProgram});
  SysOpenFileName& record = Setup.OpenFileName;
  std::memset(&record, 0, sizeof record);
  record.StructSize = sizeof record;
  record.Owner = nullptr;
  record.Filter = kFilter;
  record.File = Setup.DialogFileName;
  record.MaxFile = kDialogFileCapacity;
  record.InitialDir = Setup.HostDir;
  record.Title = "Locate Quorlin Folder";
  record.Flags = kDialogFlags;
  if (SysGetOpenFileName(&record) == 0) return false;

  // The dialog writes at most kDialogFileCapacity bytes.
  Setup.DialogFileName[kDialogFileCapacity - 1] = 0;
  JoinText(Setup.HostDir, HostDirSize, {Setup.DialogFileName});
  CutAtLastSeparator(Setup.HostDir);
  return true;
}

// Records the host folder in WIN.INI, so that the next run finds it without asking; a removal
// leaves the record as it is, as the host itself reads it. WIN.INI is changed as every INI file
// is, with a copy kept until the change is on disk.
void RecordHostDir(bool record) {
  if (!record) return;
  char winIni[PathBufferSize];
  SysGetWinIniPath(winIni);
  const bool written = KeepIniCopy(winIni) && SysWriteProfileString(kWinIniSection, kWinIniKey, Setup.HostDir) &&
                       ConfirmIniChanges(winIni);
  if (!written) LogFailure("WriteProfileString", "WIN.INI [Applications] Quorlin");
  LogLine({"entry: WIN.INI [", kWinIniSection, "] ", kWinIniKey, "=", Setup.HostDir,
           written ? "" : NotWrittenNote});
}

}  // namespace

void FailHostDirTooLong() {
  FailAndExit(
      "The path of the Quorlin folder is too long.\r\r"
      "Please install Quorlin in a folder with a shorter path and then run this program again.",
      "Error");
}

bool FolderHasRoom(const char* folder) {
  return BoundedLength(folder, MaxTempFolderLength) <= MaxTempFolderLength;
}

void CheckHostDirLength() {
  if (!FolderHasRoom(Setup.HostDir)) FailHostDirTooLong();
}

void ComposeHostPath(char* path, const char* fileName) {
  if (!JoinText(path, PathBufferSize, {Setup.HostDir, "\\", fileName})) FailHostDirTooLong();
}

bool IsExistingFile(const char* path) {
  SysFindData found;
  SysSearch search = SysFindFirstFile(path, &found);
  if (search == nullptr) return false;
  SysFindClose(search);
  return (found.Attributes & SysAttributeDirectory) == 0;
}

bool IsExistingFolder(const char* path) {
  const uint32_t attributes = SysGetFileAttributes(path);
  return attributes != SysInvalidAttributes && (attributes & SysAttributeDirectory) != 0;
}

bool SaysNothingIsThere(uint32_t error) {
  return error == SysErrorFileNotFound || error == SysErrorPathNotFound || error == SysErrorInvalidName;
}

void ReadHostDirFromWinIni() {
  SysGetProfileString(kWinIniSection, kWinIniKey, kDefaultHostDir, Setup.HostDir, HostDirSize);
  Setup.HostDirFrom = "WIN.INI";
  if (IsLogging()) {
    // For the log only: whether WIN.INI has the entry at all (the default cannot tell).
    char probe[2];
    SysGetProfileString(kWinIniSection, kWinIniKey, MissingValue, probe, sizeof probe);
    if (probe[0] == MissingValue[0]) Setup.HostDirFrom = "the default";
  }
}

void CutAtLastSeparator(char* path) {
  char* last = nullptr;
  for (char* c = path; *c != 0; ++c) {
    if (SysIsLeadByte(*c) && c[1] != 0) {
      ++c;  // the trail byte may look like "\"
      continue;
    }
    if (*c == '\\' || *c == ':') last = c;
  }
  if (last != nullptr) *last = 0;
}

void LocateHostFolder(bool record) {
  char path[PathBufferSize];
  if (Setup.Options.HostDirGiven) {
    // A folder given on the command line is taken as one chosen in the dialog: it must hold the
    // host program. Where it does not, a person is asked to locate it after all.
    Setup.HostDirFrom = "/D=";
    if (Setup.Options.HostDirTooLong) FailHostDirTooLong();
    CheckHostDirLength();
    ComposeHostPath(path, kHostProgram);
    if (IsExistingFile(path)) return RecordHostDir(record);
  } else if (FolderHasRoom(Setup.HostDir)) {
    // A folder from WIN.INI that leaves no room for the paths made in it cannot be the host's
    // (the host moved, and WIN.INI still names its old place): it is looked for like a folder
    // without the host's INI file, and the folder found replaces it in WIN.INI.
    ComposeHostPath(path, kHostIni);
    if (IsExistingFile(path)) return;
  }

  for (;;) {
    if (!AskForHostProgram()) continue;  // a cancelled dialog: ask again
    Setup.HostDirFrom = "located";
    CheckHostDirLength();
    ComposeHostPath(path, kHostProgram);
    if (IsExistingFile(path)) break;
  }
  RecordHostDir(record);
}

void FindHost(bool record) {
  LocateHostFolder(record);
  LogLine({"host folder: ", Setup.HostDir, " (", Setup.HostDirFrom, ")"});
  // The host INI is read next: a copy that an interrupted run kept goes back over it first.
  RepairIniCopies();
  ProbeHost();
}

void ProbeHost() {
  char engine[kEngineNameLength + 1];
  static constexpr const char* kEngineName[] = {"ssce", EngineVersionTag, WidthTag, ".dll"};
  JoinText(engine, sizeof engine, kEngineName);
  ComposeHostPath(Setup.HostIniPath, kHostIni);
  ComposeHostPath(Setup.HelpFilePath, "ssce.hlp");
  ComposeHostPath(Setup.EnginePath, engine);

  // Any value at all names a 16-bit engine; the version buffer serves for reading it.
  SysGetPrivateProfileString("Spell Check", "Engine16", "", Setup.HostVersion, HostVersionSize, Setup.HostIniPath);
  Setup.Is16BitHost = Setup.HostVersion[0] != 0;

  SysGetPrivateProfileString("Common", "Version", "", Setup.HostVersion, HostVersionSize, Setup.HostIniPath);
  if (Setup.HostVersion[0] == 0) {
    SysGetPrivateProfileString("Quorlin", "Version", "", Setup.HostVersion, HostVersionSize, Setup.HostIniPath);
  }

  Setup.UserKeyListLength = static_cast<int32_t>(
      SysGetPrivateProfileString("Users", nullptr, "", Setup.UserKeyList, KeyListSize, Setup.HostIniPath));
}
