// Deleting the files of ours, and ending the run for what an interrupted run left that cannot be
// put back or removed. A crash or a power cut at any point leaves a state that the repair takes
// back to one that a run can start from. INI files that lost entries get their copies back
// (journal.cpp) as soon as the host folder is known (FindHost), since the host INI is read right
// after; then, in both sequences, once the host is closed, old payload files go back to their
// targets and staged ones go (payload/leftovers.cpp). (A half-made lexicon goes when its user's
// lexicon is made: config/users.cpp.) What cannot be put back or removed ends the run with a box
// that names it.

#include "setup/setup.h"

bool DeleteOurFile(const char* path) { return SysDeleteFile(path) || SysDeleteFile(path); }

void RemoveLeftover(const char* path) {
  if (SysGetFileAttributes(path) == SysInvalidAttributes) return;
  if (!DeleteOurFile(path)) FailLeftover(DeleteOperation, path);
  LogLine({"repair: ", path, " removed"});
}

void FailLeftover(const char* operation, const char* path) {
  if (operation != nullptr) LogFailure(operation, path);
  // The path may be up to 259 characters: the message is made to measure. Static: the run ends
  // with this message, which stays reachable until the process is gone.
  static Text text = {};
  TextAssign(&text, path);
  TextAppend(&text,
             " was left by an interrupted installation and could not be put back or removed.");
  FailAndExit(TextChars(&text), FatalErrorCaption);
}
