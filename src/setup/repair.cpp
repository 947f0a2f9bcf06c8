// Repairing what an interrupted run of this installer left behind: its first step that may change
// the host, in both sequences, made once the host is found and closed and before anything else
// is changed. A crash or a power cut at any point leaves a state that this step takes back to
// one that a run can start from: INI files that lost entries get their copies back
// (config/journal.cpp), old payload files go back to their targets and staged ones go
// (payload/leftovers.cpp), and half-made lexicons go. What cannot be put back or removed ends
// the run with a box that names it, before anything else is changed.

#include "config/config.h"
#include "payload/payload.h"
#include "setup/setup.h"

void RepairInterruptedRun() {
  // The settings first: they are the users' own, and a file in use does not stand in their way.
  RepairIniCopies();
  RepairPayload(Setup.HostDir);
  RemoveLexiconLeftovers();
}

void RemoveLeftover(const char* path) {
  if (SysGetFileAttributes(path) == SysInvalidAttributes) return;
  if (!DeletePayloadFile(path)) FailLeftover(path);
  LogLine({"repair: ", path, " removed"});
}

void FailLeftover(const char* path) {
  // The path may be up to 259 characters: the message is made to measure.
  Text text = {};
  TextAssign(&text, path);
  TextAppend(&text,
             " was left by an interrupted installation and could not be put back or removed. Please run "
             "this program again.");
  FailAndExit(TextChars(&text), "Fatal error");
}
