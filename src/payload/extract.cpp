// Extraction of the payload resources into the host folder: all of it or nothing.
//
// Every file is first written, in resource order, into a new temporary file beside its target,
// checked (the CRC-32 of the bytes written against the one stored), dated and closed. Only when
// all of them stand ready are they moved in: each target that exists is first moved aside to a
// temporary name of its own, then the new file takes its place. A move that fails puts back,
// newest first, every file already moved in (the old file over the new one, or the new one
// removed where there was none), and the run ends with the box for that file. A failure before
// the moves removes the temporary files; the folder is then as it was.
//
// What remains possible: the process or the machine stopping between two moves (a crash, power
// loss) leaves some targets new and some old, and the old ones that were moved aside and the new
// ones not yet moved in as "lxs*.tmp" files in the folder. No file is ever lost that way, but the
// folder is mixed until the installation runs again.

#include "payload/payload.h"

#include "payload/crc32.h"
#include "setup/setup.h"

namespace {

constexpr char kTempPrefix[] = "lxs";
// TIME, SIZE and SUM hold one 32-bit number each.
constexpr uint32_t kNumberBytes = 4;

uint32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Loads the resource `kind` + `number`. A missing one ends the run when it is `required`;
// otherwise the result tells whether it was found.
bool LoadNumbered(const char* kind, const char* number, PayloadResource* resource, bool required = true) {
  char name[ResourceNameLength + 1];
  JoinText(name, sizeof name, {kind, number});
  if (!required) return FindPayloadResource(name, resource);
  LoadPayloadResource(name, resource);
  return true;
}

// A payload file on its way into the folder.
struct StagedFile {
  char Temporary[PathBufferSize];  // its new bytes, checked and dated, under a temporary name
  char Target[PathBufferSize];     // where they go
  char Aside[PathBufferSize];      // the old file while the new one is moved in; "" when none
  int32_t Size;                    // for the log
  uint32_t Stamp;
  bool MovedIn;                    // the new file stands at Target
};

// The files written so far, in resource order (at most 255: the count is one byte).
StagedFile Staged[256];
uint32_t StagedCount = 0;

// Takes back the moves made so far, newest first, and removes every temporary file: the folder
// is as it was before the extraction.
void Discard() {
  for (uint32_t i = StagedCount; i-- > 0;) {
    StagedFile& file = Staged[i];
    if (file.MovedIn) {
      // The old file goes back over the new one; where there was none, the new one goes. An old
      // file that cannot be put back stays under its temporary name rather than be deleted.
      if (file.Aside[0] != 0 ? SysMoveFileReplace(file.Aside, file.Target) : SysDeleteFile(file.Target)) {
        file.Aside[0] = 0;
      }
    } else if (file.Aside[0] != 0) {
      // Moved aside, but the new file did not get in: the old one goes straight back.
      if (SysMoveFileReplace(file.Aside, file.Target)) file.Aside[0] = 0;
    }
    if (file.Aside[0] != 0 && !file.MovedIn) DeletePayloadFile(file.Aside);
    if (!file.MovedIn) DeletePayloadFile(file.Temporary);
  }
  StagedCount = 0;
}

// Ends the run for a resource whose content cannot be what the layout says.
[[noreturn]] void FailDamaged(const char* kind, const char* number) {
  Discard();
  ComposeMessage({"Resource \"", kind, number, "\" is damaged. Aborting."});
  FailAndExit(Setup.MessageText, "Internal error");
}

[[noreturn]] void FailFile(const char* name, const char* why) {
  Discard();
  ComposeMessage({name, why});
  FailAndExit(Setup.MessageText, "Fatal error");
}

[[noreturn]] void FailFile(const PayloadEntry* entry, const char* why) { FailFile(entry->Name, why); }

// A payload name must be a plain file name: something to write inside the folder, never a path
// that leads out of it.
bool IsPlainFileName(const char* name, uint32_t length) {
  if (length == 0 || length > MaxPayloadNameLength) return false;
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      return false;
    }
  }
  return !(length <= 2 && name[0] == '.' && (length == 1 || name[1] == '.'));
}

// Logs a file written: its path, size and stored date (local time).
void LogFileWritten(const StagedFile& file) {
  const uint32_t date = file.Stamp >> 16, time = file.Stamp & 0xFFFF;
  const SysTime stored = {static_cast<uint16_t>(1980 + (date >> 9)), static_cast<uint16_t>((date >> 5) & 15),
                          static_cast<uint16_t>(date & 31),          static_cast<uint16_t>(time >> 11),
                          static_cast<uint16_t>((time >> 5) & 63),   static_cast<uint16_t>((time & 31) * 2)};
  char dated[TimeTextSize];
  FormatTime(stored, dated);
  LogLine({"file: ", file.Target, ", ", PadNumber(file.Size, 1).Chars, " bytes, ", dated});
}

// Whether Windows would let the file at `path` be replaced: not read-only, hidden or system, and
// no folder. (A move would replace such files; they are refused here the same way.)
bool MayReplace(const char* path) {
  const uint32_t attributes = SysGetFileAttributes(path);
  return attributes == SysInvalidAttributes ||
         (attributes & (SysAttributeReadOnly | SysAttributeHidden | SysAttributeSystem | SysAttributeDirectory)) == 0;
}

// Writes the data of one entry into a temporary file beside `folder` + "\" + its name, checks and
// dates it, and adds it to the staged files; `number` names its resources.
void StagePayloadFile(const char* folder, const PayloadEntry* entry, const uint8_t* data, const char* number) {
  StagedFile& staged = Staged[StagedCount];
  staged = StagedFile{};
  if (!FolderHasRoom(folder) ||
      !JoinText(staged.Target, sizeof staged.Target, {folder, "\\", entry->Name})) {
    FailFile(entry, " could not be created (path too long).");
  }
  if (!MayReplace(staged.Target)) FailFile(entry, " could not be created.");

  if (!SysGetTempFileName(folder, kTempPrefix, staged.Temporary)) FailFile(entry, " could not be created.");
  SysFile file = SysCreateFile(staged.Temporary, SysAccessReadWrite, SysShareNone);
  // From here on, the temporary file is removed with the others if the run ends.
  ++StagedCount;

  // Size 0 still makes one write of 0 bytes; a failed creation shows up as a failed write.
  uint32_t left = static_cast<uint32_t>(entry->Size);
  uint32_t offset = 0;
  uint32_t crc = Crc32Empty;
  do {
    // The sum first: once written, the chunk's memory may be handed back.
    const uint32_t chunk = left < ChunkSize ? left : ChunkSize;
    crc = Crc32Update(crc, data + offset, chunk);
    if (SysWriteFile(file, data + offset, chunk) != static_cast<int32_t>(chunk)) {
      SysCloseFile(file);
      FailFile(entry, " could not be created.");
    }
    offset += chunk;
    left -= chunk;
  } while (left > 0);
  if (crc != entry->Sum) {
    SysCloseFile(file);
    FailDamaged("DATA", number);
  }

  // A date that cannot be set leaves the time of writing; a failure is tried once more.
  const uint16_t date = static_cast<uint16_t>(entry->Stamp >> 16), time = static_cast<uint16_t>(entry->Stamp);
  if (!SysSetFileTimeFromDos(file, date, time)) SysSetFileTimeFromDos(file, date, time);
  SysCloseFile(file);
  staged.Size = entry->Size;
  staged.Stamp = entry->Stamp;
}

// Moves every staged file into its place, the old one aside first; on a failure, takes every
// move back and ends the run. `folder` holds the files set aside.
void CommitStagedFiles(const char* folder) {
  for (uint32_t i = 0; i < StagedCount; ++i) {
    StagedFile& file = Staged[i];
    const char* name = file.Target + BoundedLength(folder, MaxPathLength) + 1;
    if (SysGetFileAttributes(file.Target) != SysInvalidAttributes) {
      if (!MayReplace(file.Target) || !SysGetTempFileName(folder, kTempPrefix, file.Aside)) {
        file.Aside[0] = 0;
        FailFile(name, " could not be created.");
      }
      if (!SysMoveFileReplace(file.Target, file.Aside)) {
        DeletePayloadFile(file.Aside);
        file.Aside[0] = 0;
        FailFile(name, " could not be created.");
      }
    }
    if (!SysMoveFileReplace(file.Temporary, file.Target)) FailFile(name, " could not be created.");
    file.MovedIn = true;
  }
  // Everything is in place: the old files go, and the log names the new ones.
  for (uint32_t i = 0; i < StagedCount; ++i) {
    if (Staged[i].Aside[0] != 0) DeletePayloadFile(Staged[i].Aside);
    LogFileWritten(Staged[i]);
  }
  StagedCount = 0;
}

}  // namespace

bool DeletePayloadFile(const char* path) { return SysDeleteFile(path) || SysDeleteFile(path); }

bool FindPayloadResource(const char* name, PayloadResource* resource) {
  resource->Handle = SysFindResource(name);
  if (resource->Handle == nullptr) return false;
  resource->Block = SysLoadResource(resource->Handle);
  resource->Data = static_cast<const uint8_t*>(SysLockResource(resource->Block));
  resource->Size = resource->Data == nullptr ? 0 : SysSizeofResource(resource->Handle);
  return true;
}

void LoadPayloadResource(const char* name, PayloadResource* resource) {
  if (!FindPayloadResource(name, resource)) {
    Discard();
    ComposeMessage({"Resource \"", name, "\" not found. Aborting."});
    FailAndExit(Setup.MessageText, "Internal error");
  }
}

void ReleasePayloadResource(PayloadResource* resource) {
  SysFreeResource(resource->Block);
  *resource = PayloadResource{};
}

uint32_t PayloadFileCount() {
  PayloadResource info = {};
  LoadPayloadResource("FILES", &info);
  if (info.Size < 1) FailDamaged("FILES", "");
  const uint32_t count = info.Data[0];
  ReleasePayloadResource(&info);
  return count;
}

void ReadPayloadEntry(const char* number, PayloadEntry* entry) {
  PayloadResource info = {};
  LoadNumbered("NAME", number, &info);
  const char* name = reinterpret_cast<const char*>(info.Data);
  if (info.Size == 0) FailDamaged("NAME", number);
  const uint32_t nameLength = BoundedLength(name, info.Size - 1);
  if (nameLength >= info.Size || !IsPlainFileName(name, nameLength)) FailDamaged("NAME", number);
  JoinText(entry->Name, sizeof entry->Name, {name});
  ReleasePayloadResource(&info);

  LoadNumbered("TIME", number, &info);
  if (info.Size < kNumberBytes) FailDamaged("TIME", number);
  entry->Stamp = LittleEndian32(info.Data);
  ReleasePayloadResource(&info);

  LoadNumbered("SIZE", number, &info);
  if (info.Size < kNumberBytes) FailDamaged("SIZE", number);
  entry->Size = static_cast<int32_t>(LittleEndian32(info.Data));
  ReleasePayloadResource(&info);

  // SUM is read into the entry and released before DATA is looked up, like the three above, so
  // that DATA is the only resource loaded while its file is written. A SUM of any length but
  // four bytes is damaged itself and is the one named, as a TIME or SIZE too short is: the
  // message points at the resource to mend. A missing SUM damages nothing that could be named
  // but leaves DATA without the sum that vouches for it; DATA is named then, once it has been
  // found and checked, and before anything is written.
  entry->HasSum = LoadNumbered("SUM", number, &info, false);
  if (entry->HasSum) {
    if (info.Size != kNumberBytes) FailDamaged("SUM", number);
    entry->Sum = LittleEndian32(info.Data);
    ReleasePayloadResource(&info);
  }
}

void ExtractPayload(const char* folder) {
  const uint32_t count = PayloadFileCount();
  PayloadResource data = {};
  PayloadEntry entry = {};
  for (uint32_t i = 1; i <= count; ++i) {
    const NumberText number = PadNumber(static_cast<int32_t>(i), 3);
    ReadPayloadEntry(number.Chars, &entry);
    LoadNumbered("DATA", number.Chars, &data);
    if (entry.Size < 0) FailFile(&entry, " could not be created (wrong size).");
    if (data.Size < static_cast<uint32_t>(entry.Size)) FailDamaged("DATA", number.Chars);
    if (!entry.HasSum) FailDamaged("DATA", number.Chars);

    StagePayloadFile(folder, &entry, data.Data, number.Chars);
    ReleasePayloadResource(&data);
  }
  CommitStagedFiles(folder);
}
