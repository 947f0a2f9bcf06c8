// Taking the payload away again: only the files that are still exactly the ones this installer
// carries. A file whose bytes differ (another version of the engine, a lexicon that was changed)
// is not ours any more and stays.

#include "payload/payload.h"

#include "payload/crc32.h"
#include "setup/setup.h"

namespace {

// The bytes of a file being summed.
uint8_t ReadBuffer[ChunkSize];

// Notes a payload file that stays, for the report.
void Keep(RemovalCount* count, const char* name, const char* path, const char* why) {
  ++count->Kept;
  if (count->KeptNames.Length != 0) TextAppend(&count->KeptNames, ", ");
  TextAppend(&count->KeptNames, name);
  LogLine({"kept: ", path, why});
}

}  // namespace

bool HoldsPayloadBytes(const char* path, const PayloadEntry* entry) {
  if (!entry->HasSum) return false;
  SysFile file = SysOpenForReading(path);
  if (file == nullptr) return false;
  uint32_t crc = Crc32Empty;
  int64_t total = 0;
  int32_t got;
  while ((got = SysReadFile(file, ReadBuffer, ChunkSize)) > 0 && total <= entry->Size) {
    crc = Crc32Update(crc, ReadBuffer, static_cast<uint32_t>(got));
    total += got;
  }
  SysCloseFile(file);
  return got == 0 && total == entry->Size && crc == entry->Sum;
}

void RemovePayload(const char* folder, RemovalCount* count, bool keep) {
  const uint32_t files = PayloadFileCount();
  PayloadEntry entry = {};
  for (uint32_t i = 1; i <= files; ++i) {
    ReadPayloadEntry(PadNumber(static_cast<int32_t>(i), 3).Chars, &entry);
    char path[PathBufferSize];
    if (!JoinText(path, sizeof path, {folder, "\\", entry.Name})) continue;
    const uint32_t attributes = SysGetFileAttributes(path);
    if (attributes == SysInvalidAttributes) continue;  // not there: nothing to take away
    // A read-only file is not deleted, as Windows refuses to (Wine would delete it).
    if (keep) {
      Keep(count, entry.Name, path, " (an entry stays)");
    } else if (!HoldsPayloadBytes(path, &entry)) {
      Keep(count, entry.Name, path, " (changed since it was installed)");
    } else if ((attributes & SysAttributeReadOnly) != 0) {
      Keep(count, entry.Name, path, " (read-only)");
    } else if (!DeleteOurFile(path)) {
      LogFailure(DeleteOperation, path);
      Keep(count, entry.Name, path, " (could not be removed)");
    } else {
      ++count->Removed;
      LogLine({"removed: ", path});
    }
  }
}
