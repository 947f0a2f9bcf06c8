// Engine configuration: the entries through which the host finds the engine and the engine finds
// its lexicons, for the host as a whole and for each of its users.
#pragma once

#include <cstdint>

#include "setup/setup.h"

// One INI entry that the installation writes.
struct ConfigEntry {
  const char* Section;
  const char* Key;
  const char* Value;
};

// The host's engine entries, in the order they are written: the engine library, its help file
// and where its main lexicons lie, with their values for the host folder in Setup.
constexpr uint32_t HostEntryCount = 4;
void GetHostEntries(ConfigEntry (&entries)[HostEntryCount]);

// A user's entries, in the order they are written, with their values for the user folder
// `userDir`.
constexpr uint32_t UserEntryCount = 3;
void GetUserEntries(const char* userDir, ConfigEntry (&entries)[UserEntryCount]);

// Writes one entry into an INI file, when its copy could be kept (`copied`, KeepIniCopy), and
// logs it; returns whether the file was written.
bool WriteEntry(const char* file, const ConfigEntry& entry, bool copied = true);
// Writes `count` entries into an INI file as one change (KeepIniCopy, the writes,
// ConfirmIniChanges); returns whether all of them were written and reached the disk. With
// `untilOneFails`, the entries after one that could not be written are not tried.
bool WriteEntries(const char* file, const ConfigEntry* entries, uint32_t count, bool untilOneFails);

// Writes the four engine entries into the host INI. One that cannot be written ends the run with
// an error box: without them the host cannot find the engine.
void RegisterEngine();

// Sets up every existing user folder that the host lists: a user lexicon and three entries in
// the user's INI file. A user whose lexicon cannot be made or copied, or whose entries cannot be
// written, is counted once in Setup.ErrorCount; the next user is set up all the same.
void SetUpUsers();

// Takes the next user folder of Setup.UserKeyList from `position` (0 for the first) into
// Setup.UserDir; false when there is none left.
bool NextUserFolder(int32_t* position);
// Setup.UserIniPath for Setup.UserDir; false when the folder is too deep for it.
bool ComposeUserIniPath();

// What became of the host's engine entries in a removal.
enum class Registration {
  Gone,         // the host no longer names the engine
  Kept,         // an entry that held our value could not be removed: the host may still use it
  OtherEngine,  // the host names another engine, which may use everything: nothing was touched
};

// Takes the host's engine entries away again, each while it still holds the value that the
// installation writes (compared as paths), and a section that holds nothing any more. When the host
// names another engine, nothing is touched.
Registration RemoveEngineEntries(RemovalCount* count);
// What a look at Setup.UserDir finds: a folder, none (nothing there, or a file), or nothing certain
// (the look failed otherwise, which is logged; the folder may be there).
enum class UserFolder { Present, Absent, Unknown };
UserFolder LookAtUserFolder();

// Takes every user's three entries away again, while all of them still name that user's folder
// and lexicon (or are missing), and a section that holds nothing any more. Returns false when an
// entry that held our value could not be removed, or a user's folder could not be looked at.
bool RemoveUserEntries(RemovalCount* count);

// Makes sure Setup.UserDir holds a user lexicon: leaves one that exists, copies the host
// folder's, or creates a new one. A lexicon that cannot be copied or created adds 1 to
// Setup.ErrorCount.
void ProvisionUserLexicon();
