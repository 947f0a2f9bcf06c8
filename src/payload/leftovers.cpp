// What an interrupted extraction left in the host folder (see extract.cpp), put back or removed
// by the next run before it changes anything: a staged file ("lxn001.tmp") only ever holds new
// bytes and goes; an old file ("lxo001.tmp") is the only copy of what the host had, and goes back
// to its target. It goes back only where the target is missing or holds exactly the new bytes of
// this payload (the interrupted run moved them in): a target that holds anything else was put
// there by someone since, and both stay, the run ending with a box that names the old file.

#include "payload/payload.h"
#include "setup/setup.h"

void RepairInterruptedRun() {
  const char* folder = Setup.HostDir;
  const uint32_t count = PayloadFileCount();
  PayloadEntry entry = {};
  for (uint32_t i = 1; i <= count; ++i) {
    const NumberText number = PadNumber(static_cast<int32_t>(i), 3);
    char path[PathBufferSize], target[PathBufferSize];
    ComposeWorkFilePath(path, folder, StagedFilePrefix, number.Chars);
    RemoveLeftover(path);
    ComposeWorkFilePath(path, folder, OldFilePrefix, number.Chars);
    if (SysGetFileAttributes(path) != SysInvalidAttributes) {
      ReadPayloadEntry(number.Chars, &entry);
      JoinText(target, sizeof target, {folder, "\\", entry.Name});
      const bool missing = SysGetFileAttributes(target) == SysInvalidAttributes;
      // A target that holds anything else stays as it is, and so does the old file.
      if (!missing && !HoldsPayloadBytes(target, &entry)) FailLeftover(nullptr, path);
      if (!(missing ? SysMoveFileNoReplace(path, target) : SysMoveFileReplace(path, target))) {
        FailLeftover(MoveOperation, path);
      }
      LogLine({"repair: ", path, " put back as ", target});
    }
  }
}
