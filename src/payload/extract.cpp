// Extraction of the payload resources into the host folder: all of it or nothing, and nothing
// reported that a power cut could take back.
//
// Every file is first written, in resource order, into its staged file beside its target
// ("lxn001.tmp" for payload file 001), checked (the CRC-32 of the bytes written against the one
// stored), dated, flushed to disk and closed. Only when all of them stand ready are they moved in:
// each target that exists is first moved aside to its own name ("lxo001.tmp"), then the new file
// takes its place (moves are written through), and only then do the old files go. A move
// that fails puts back, newest first, every file already moved in (the old file over the new one,
// or the new one removed where there was none), and the run ends with the box for that file. A
// failure before the moves removes the staged files; the folder is then as it was. An old file
// that cannot be put back is never deleted: it stays under its own name, the box and the log name
// it, and the next run puts it back (payload/leftovers.cpp), as it does with everything that a
// crash or a power cut between two of these steps leaves.

#include "payload/payload.h"

#include "payload/crc32.h"
#include "setup/setup.h"

namespace {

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
  char Staged[PathBufferSize];  // its new bytes, checked, dated and flushed
  char Aside[PathBufferSize];   // where the old file goes while the new one is moved in
  char Target[PathBufferSize];  // where the new bytes go
  int32_t Size;                 // for the log
  uint32_t Stamp;
  bool MovedAside;              // the old file stands at Aside
  bool MovedIn;                 // the new file stands at Target
};

// The files written so far, in resource order (at most 255: the count is one byte).
StagedFile Staged[256];
uint32_t StagedCount = 0;

// Says in `message` (when given) that the old file of `file` stays aside, and in the log which
// `operation` failed that would have taken it away.
void KeptAside(const StagedFile& file, const char* operation, Text* message) {
  LogFailure(operation, file.Aside);
  if (message == nullptr) return;
  TextAppend(message, "\r\rThe old file is kept as ");
  TextAppend(message, file.Aside);
}

// Takes back the moves made so far, newest first, and removes every staged file: the folder is as
// it was before the extraction. An old file that cannot be put back stays under its own name,
// never deleted: `message` and the log say where.
void Discard(Text* message) {
  for (uint32_t i = StagedCount; i-- > 0;) {
    StagedFile& file = Staged[i];
    const bool movedIn = file.MovedIn;
    if (movedIn) {
      // The new file goes: the old one back over it, or deleted where there was none.
      file.MovedIn = !(file.MovedAside ? SysMoveFileReplace(file.Aside, file.Target) : DeleteOurFile(file.Target));
      if (!file.MovedIn) file.MovedAside = false;
    } else if (file.MovedAside) {
      // Moved aside, but the new file did not get in: the old one goes straight back.
      file.MovedAside = !SysMoveFileNoReplace(file.Aside, file.Target);
    }
    if (!movedIn) DeleteOurFile(file.Staged);
    if (file.MovedAside) KeptAside(file, MoveOperation, message);
  }
  StagedCount = 0;
}

// Ends the run with an error box made of `pieces`, once the extraction has been taken back.
[[noreturn]] void Fail(std::initializer_list<const char*> pieces, const char* caption) {
  ComposeMessage(pieces);
  // Static: the run ends with this message, which stays reachable until the process is gone.
  static Text message = {};
  TextAssign(&message, Setup.MessageText);
  Discard(&message);
  FailAndExit(TextChars(&message), caption);
}

// Ends the run for a resource whose content cannot be what the layout says.
[[noreturn]] void FailDamaged(const char* kind, const char* number) {
  Fail({"Resource \"", kind, number, "\" is damaged. Aborting."}, "Internal error");
}

[[noreturn]] void FailFile(const char* name, const char* why) { Fail({name, why}, FatalErrorCaption); }

[[noreturn]] void FailFile(const PayloadEntry* entry, const char* why) { FailFile(entry->Name, why); }

// Ends the run for the payload file `name` once the log has said which `operation` on `path`
// failed.
[[noreturn]] void FailAfter(const char* operation, const char* path, const char* name) {
  LogFailure(operation, path);
  FailFile(name, " could not be created.");
}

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

// Writes the data of one entry into its staged file beside `folder` + "\" + its name, checks,
// dates and flushes it, and adds it to the staged files; `number` names its resources.
void StagePayloadFile(const char* folder, const PayloadEntry* entry, const uint8_t* data, const char* number) {
  StagedFile& staged = Staged[StagedCount];
  staged = StagedFile{};
  if (!FolderHasRoom(folder) ||
      !JoinText(staged.Target, sizeof staged.Target, {folder, "\\", entry->Name})) {
    FailFile(entry, " could not be created (path too long).");
  }
  ComposeWorkFilePath(staged.Staged, folder, StagedFilePrefix, number);
  ComposeWorkFilePath(staged.Aside, folder, OldFilePrefix, number);
  if (!MayReplace(staged.Target)) FailFile(entry, " could not be created.");

  SysFile file = SysCreateFile(staged.Staged, SysAccessReadWrite, SysShareNone);
  // From here on, the staged file is removed with the others if the run ends.
  ++StagedCount;
  const char* name = entry->Name;
  if (file == nullptr) FailAfter("CreateFile", staged.Staged, name);

  // Size 0 still makes one write of 0 bytes.
  uint32_t left = static_cast<uint32_t>(entry->Size);
  uint32_t offset = 0;
  uint32_t crc = Crc32Empty;
  do {
    // The sum first: once written, the chunk's memory may be handed back.
    const uint32_t chunk = left < ChunkSize ? left : ChunkSize;
    crc = Crc32Update(crc, data + offset, chunk);
    if (SysWriteFile(file, data + offset, chunk) != static_cast<int32_t>(chunk)) {
      SysCloseFile(file);
      FailAfter("WriteFile", staged.Staged, name);
    }
    offset += chunk;
    left -= chunk;
  } while (left > 0);
  if (crc != entry->Sum) {
    SysCloseFile(file);
    FailDamaged("DATA", number);
  }

  // A date that cannot be set leaves the time of writing; a failure is tried once more. The bytes
  // reach the disk before anything is moved: a power cut must never leave a target that names
  // bytes the disk does not hold.
  const uint16_t date = static_cast<uint16_t>(entry->Stamp >> 16), time = static_cast<uint16_t>(entry->Stamp);
  if (!SysSetFileTimeFromDos(file, date, time)) SysSetFileTimeFromDos(file, date, time);
  const bool flushed = SysFlushFile(file);
  SysCloseFile(file);
  if (!flushed) FailAfter("FlushFileBuffers", staged.Staged, name);
  staged.Size = entry->Size;
  staged.Stamp = entry->Stamp;
}

// Moves every staged file into its place, the old one aside first; on a failure, takes every
// move back and ends the run. `folder` holds the files.
void CommitStagedFiles(const char* folder) {
  for (uint32_t i = 0; i < StagedCount; ++i) {
    StagedFile& file = Staged[i];
    const char* name = file.Target + BoundedLength(folder, MaxPathLength) + 1;
    // An old file that an earlier run left aside under this name is never replaced.
    if (SysGetFileAttributes(file.Target) != SysInvalidAttributes) {
      if (!MayReplace(file.Target)) FailFile(name, " could not be created.");
      if (!SysMoveFileNoReplace(file.Target, file.Aside)) FailAfter(MoveOperation, file.Target, name);
      file.MovedAside = true;
    }
    if (!SysMoveFileNoReplace(file.Staged, file.Target)) FailAfter(MoveOperation, file.Staged, name);
    file.MovedIn = true;
  }
  // The moves are written through: the old files go only once the new names are on disk.
  for (uint32_t i = 0; i < StagedCount; ++i) {
    if (Staged[i].MovedAside && !DeleteOurFile(Staged[i].Aside)) KeptAside(Staged[i], DeleteOperation, nullptr);
    LogFileWritten(Staged[i]);
  }
  StagedCount = 0;
}

}  // namespace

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
    Fail({"Resource \"", name, "\" not found. Aborting."}, "Internal error");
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

namespace {

// The resources of each file that the layout's sum covers, in the order they are summed.
constexpr const char* kSummedKinds[] = {"NAME", "TIME", "SIZE", "SUM"};

// Adds the bytes of the resource `kind` + `number` to `crc`; a missing one adds nothing (the
// reading of the entry names it).
uint32_t SumResource(uint32_t crc, const char* kind, const char* number) {
  PayloadResource resource = {};
  if (LoadNumbered(kind, number, &resource, false)) {
    crc = Crc32Update(crc, resource.Data, resource.Size);
    ReleasePayloadResource(&resource);
  }
  return crc;
}

}  // namespace

void CheckPayload() {
  // The count first: a missing or empty FILES is named as it always is.
  const uint32_t count = PayloadFileCount();
  // Each SUM vouches only for its DATA: a bit flipped in FILES or in a name, date or size would
  // install fewer files, another name or a wrong date without it.
  uint32_t crc = SumResource(Crc32Empty, "FILES", "");
  for (uint32_t i = 1; i <= count; ++i) {
    const NumberText number = PadNumber(static_cast<int32_t>(i), 3);
    for (const char* kind : kSummedKinds) crc = SumResource(crc, kind, number.Chars);
  }
  PayloadResource layout = {};
  LoadNumbered("LAYOUT", "", &layout);
  if (layout.Size != kNumberBytes || LittleEndian32(layout.Data) != crc) FailDamaged("LAYOUT", "");
  ReleasePayloadResource(&layout);

  PayloadEntry entry = {};
  for (uint32_t i = 1; i <= count; ++i) ReadPayloadEntry(PadNumber(static_cast<int32_t>(i), 3).Chars, &entry);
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

bool ComposeWorkFilePath(char* path, const char* folder, const char* prefix, const char* number) {
  return JoinText(path, PathBufferSize, {folder, "\\", prefix, number, ".tmp"});
}
