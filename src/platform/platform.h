// The Windows services that the installer uses, declared once.
//
// Two backends implement this header: win32/ calls the Windows API ("A" forms, single-byte text
// of the system code page), and posix/ provides the same behaviour on Linux for the native build
// and its tests. Nothing outside src/platform/ talks to the operating system any other way.
//
// Conventions that hold for every declaration below:
// - Text is NUL-terminated single-byte text. Paths are Windows paths ("C:\TARN\quorlin.ini"),
//   "\" is the separator, names compare without regard to case, and a path of MaxPathLength or
//   more characters is refused by every operation that takes one.
// - Nothing here shows a message of its own or ends the process, except SysExitProcess.
// - Handles are opaque; a null handle means "none" and every operation accepts one (and fails).
#pragma once

#include <cstddef>
#include <cstdint>

// Longest path that a file operation accepts, in characters, not counting the NUL.
constexpr uint32_t MaxPathLength = 259;
// Size of a buffer that holds any path accepted here, NUL included (Windows' MAX_PATH).
constexpr uint32_t PathBufferSize = MaxPathLength + 1;
// Longest folder in which the installer makes its work files: it leaves room for a separator and
// a name of 12 characters (an 8.3 name, as Windows' GetTempFileName would make in a folder of
// MAX_PATH - 14 bytes at most).
constexpr uint32_t MaxTempFolderLength = MaxPathLength - 13;

// ---------------------------------------------------------------------------------------------
// Start-up and end

// Prepares the process; called first of all. On Windows it restricts where DLLs are loaded from
// to the system folder and loads from there at once the DLLs that Windows' own UI code would
// otherwise look for beside the executable.
void SysStartUp();

// Ends the process with this exit status. Output written so far is flushed.
[[noreturn]] void SysExitProcess(uint32_t status);

// The command line that the process was started with, as Windows' GetCommandLineA gives it: the
// program's path (in double quotes when it holds blanks), then the arguments as typed, separated
// by blanks. Never null; valid for the whole process.
const char* SysGetCommandLine();

// Claims the name `name` for this process across the machine, as a named kernel object (a mutex)
// in Windows' global namespace does, so that processes of every session meet it (a service or a
// deployment running as SYSTEM and a person's own session). Where the system refuses this process
// the global namespace, the claim is made in its session instead. True when no other process holds
// the claim, false when another one does (or holds it with rights that this process lacks). A
// claim that cannot be made for any other reason counts as made. The claim lasts until the process
// ends; a second claim of the same name in the same process is false.
bool SysClaimInstance(const char* name);

// Waits about `milliseconds` and returns.
void SysSleep(uint32_t milliseconds);

// The local date and time now, in the time zone in force now.
struct SysTime {
  uint16_t Year;    // 1601 to 30827
  uint16_t Month;   // 1 to 12
  uint16_t Day;     // 1 to 31
  uint16_t Hour;    // 0 to 23
  uint16_t Minute;  // 0 to 59
  uint16_t Second;  // 0 to 59
};
void SysGetLocalTime(SysTime* now);

// ---------------------------------------------------------------------------------------------
// Errors
//
// Every operation below that fails leaves a Windows error code for this thread, as GetLastError
// gives it right after the failure; an operation that succeeds may leave any code (Windows sets
// some even then). So the code is read at once after a failure, before any other call. The codes
// that the operations here give, for the cases that both backends tell apart:

constexpr uint32_t SysErrorFileNotFound = 2;             // no such file in an existing folder
constexpr uint32_t SysErrorPathNotFound = 3;             // a folder on the way is missing
constexpr uint32_t SysErrorAccessDenied = 5;             // read-only, a folder, no right to write
constexpr uint32_t SysErrorInvalidHandle = 6;            // a null handle
constexpr uint32_t SysErrorNotReady = 21;                // the disk went away
constexpr uint32_t SysErrorSharingViolation = 32;        // in use by another program without sharing
constexpr uint32_t SysErrorFileExists = 80;              // a new file where one exists already
constexpr uint32_t SysErrorInvalidParameter = 87;        // a date that does not exist
constexpr uint32_t SysErrorDiskFull = 112;               // no room left on the disk
constexpr uint32_t SysErrorInvalidName = 123;            // a name with a character Windows refuses
constexpr uint32_t SysErrorAlreadyExists = 183;          // a move, without replacing, onto a file
constexpr uint32_t SysErrorNameTooLong = 206;            // a path of MaxPathLength characters or more
constexpr uint32_t SysErrorNoUnicodeTranslation = 1113;  // a character that a UTF-16 file cannot take
constexpr uint32_t SysErrorResourceNameNotFound = 1814;  // no resource of that name

// The code that the last failed operation of this thread left.
uint32_t SysGetLastError();

// Windows' own text for `code` ("Access is denied."), without its line end, cut to `size` - 1
// characters and NUL-terminated; "" when the system has no text for it.
void SysFormatError(uint32_t code, char* buffer, uint32_t size);

// ---------------------------------------------------------------------------------------------
// Profile strings (INI files)
//
// How a file reads. It is single-byte text in lines: a carriage return or a line feed ends a line,
// alone or as the pair CR LF. Blanks are space, tab, vertical tab, form feed and Ctrl-Z (0x1A). A
// line whose text (blanks removed) starts with "[" and holds a "]" is a section header, the name
// lying between the "[" and the last "]" ("[Users]]" is the section "Users]", "[S] note" is "S");
// any other line that is not blank is an entry: its key is what comes before its first "=", its
// value what follows, blanks around both removed, and a line without "=" is a key without a value.
// A NUL byte ends a name or a value. The lines before the first header form a section named "".
// An entry without a key right after another entry without a key does not count. A UTF-8 byte
// order mark means nothing: its three bytes belong to the first line (which is then no header).
// Names compare without regard to case (ASCII letters). Only the first section of a name counts
// for a read or write, and the first key of a name in it. A missing file, and one that is not a
// regular file, reads as empty.
//
// A read copies the value of `key` in `section` (both looked up without the blanks around them),
// or `fallback` (trailing spaces removed; null counts as "") when the section or the key is
// missing or the key has no value; one pair of matching quotes (" or ') around what is copied is
// removed; it is cut to `size` - 1 characters and NUL-terminated. It returns the number of
// characters copied. With `size` 0 nothing is copied and 0 is returned.
//
// With a null `key` the read yields the keys with a value of the first section named exactly
// `section` (blanks count), in file order, keys without a name too but not those starting with
// ";", each followed by a NUL, and one more NUL after the last; the count returned leaves out that
// closing NUL. When the list with its closing NUL does not fit in fewer than `size` bytes, it is
// cut so that the buffer ends with two NULs, and the count returned is `size` - 2. When the list
// would start with a NUL (no such key, a first key without a name, or no room for one) the fallback
// is copied instead, as for a value. With a null `section` the read yields the names of all
// sections that have one, in the same form.
//
// A write sets `key` in `section` to `value`, their leading blanks removed: the key's line becomes
// "key=value"; a new key gets a line after the last entry of the section (after its header when it
// has none; for the section "" at the top of the file); a new section goes at the end of the file,
// a header and the key's line, each ending in CR LF; the file is created when missing. Writing the
// value that the key already has changes nothing. A null `value` removes the first key named
// exactly `key` in the sections named exactly `section`, a null `key` the first section named
// exactly `section` (for "" the lines before the first header). With `section`, `key` and `value`
// all null, nothing is written and the result is false, but the next read or write of `file`
// reads it afresh: Windows keeps the text of the files it read, and takes it again while a file's
// last-write time is the same (as after a copy, which keeps the date of its source). Every other
// byte of the file is kept. Writes by several processes to one file follow one another: none is lost. A write rewrites
// the file in place and forces nothing to disk: until the file is flushed (SysFlushFileByPath) a
// power cut may leave it empty or full of zeros. A file that another program holds open without
// sharing is neither read (the default is copied) nor written, and nothing waits for it. The result
// tells whether the file was written (or needed no change).

uint32_t SysGetPrivateProfileString(const char* section, const char* key, const char* fallback,
                                    char* buffer, uint32_t size, const char* file);
bool SysWritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file);

// The same for WIN.INI, the file "win.ini" in the Windows folder of drive C.
uint32_t SysGetProfileString(const char* section, const char* key, const char* fallback,
                             char* buffer, uint32_t size);
bool SysWriteProfileString(const char* section, const char* key, const char* value);
// The path of that file, into `path` (PathBufferSize bytes).
void SysGetWinIniPath(char* path);

// ---------------------------------------------------------------------------------------------
// Message boxes: modal, no owner window.

constexpr uint32_t SysBoxOk = 0;            // an OK button
constexpr uint32_t SysBoxOkCancel = 1;      // OK and Cancel buttons
constexpr uint32_t SysBoxIconError = 16;    // the error icon (added to one of the above)

constexpr int SysAnswerOk = 1;
constexpr int SysAnswerCancel = 2;  // also Esc and the close button when there is a Cancel button

// Shows `text` ("\r" is a line break) under `caption` and waits for an answer: SysAnswerOk or
// SysAnswerCancel, or 0 when no box could be shown. A box without Cancel answers SysAnswerOk when
// it is closed.
int SysMessageBox(const char* text, const char* caption, uint32_t style);

// ---------------------------------------------------------------------------------------------
// Files and folders

constexpr uint32_t SysAttributeReadOnly = 0x01;
constexpr uint32_t SysAttributeHidden = 0x02;
constexpr uint32_t SysAttributeSystem = 0x04;
constexpr uint32_t SysAttributeDirectory = 0x10;
constexpr uint32_t SysAttributeArchive = 0x20;
constexpr uint32_t SysAttributeNormal = 0x80;
constexpr uint32_t SysInvalidAttributes = 0xFFFFFFFFu;  // the path does not exist or cannot be read

// The attributes of a file or folder, or SysInvalidAttributes.
uint32_t SysGetFileAttributes(const char* path);

// One entry found by a directory search.
struct SysFindData {
  uint32_t Attributes;           // as SysGetFileAttributes reports them
  char Name[PathBufferSize];     // the entry's name, without its folder
};
struct SysSearchTag;
using SysSearch = SysSearchTag*;

// Starts a search for `pattern`, a path whose last part may hold the wildcards "*" (any run of
// characters) and "?" (any one character), matched without regard to case; files and folders both
// match. Returns null when nothing matches (or the folder does not exist); otherwise `found` holds
// the first match and the search must be ended with SysFindClose.
SysSearch SysFindFirstFile(const char* pattern, SysFindData* found);
void SysFindClose(SysSearch search);

struct SysFileTag;
using SysFile = SysFileTag*;

constexpr uint32_t SysAccessWrite = 1;        // write access
constexpr uint32_t SysAccessReadWrite = 3;    // read and write access
constexpr uint32_t SysShareNone = 0;          // nobody else may open the file meanwhile
constexpr uint32_t SysShareRead = 1;          // others may open it to read

// Creates the file at `path` with normal attributes, truncating and replacing a file that exists
// there. Fails (returns null) for a read-only, hidden or system file, a folder or anything else that
// is not a file (a pipe, a device), a folder that may not be written to, a missing folder, or a file
// in use without the sharing asked for.
SysFile SysCreateFile(const char* path, uint32_t access, uint32_t share);

// Creates a new file at `path` with normal attributes, as SysCreateFile does, but only where
// nothing stands yet: fails (returns null) when a file or folder exists at `path`, so that nothing
// that is there is ever truncated.
SysFile SysCreateNewFile(const char* path, uint32_t access, uint32_t share);

// Appends `text` (`length` bytes: a CR LF, then whole lines, each ended by CR LF) to the end of
// the file at `path`, creating it when missing. The CR LF at its start is written only when the
// file has bytes and does not end with a line feed (its last line was cut short), so that the
// lines always start a line of their own. All of it or nothing: when not every byte can be
// written (a full disk), the file is cut back to the length it had and the result is false.
// Appends by several processes follow one another, none lost; others may read and write the file
// meanwhile. Fails for a read-only file, a folder, a missing folder or one that may not be written
// to, and a file held open without sharing.
bool SysAppendLines(const char* path, const char* text, uint32_t length);

// Opens the existing file at `path` for reading; others may read it meanwhile. Fails (returns
// null) for a missing file, a folder, or a file in use without sharing.
SysFile SysOpenForReading(const char* path);

// Reads up to `length` bytes from where the file stands; returns the number read (0 at its end),
// or -1 when the read failed.
int32_t SysReadFile(SysFile file, void* buffer, uint32_t length);

// Writes `length` bytes; returns the number written, or -1 when the write failed outright.
int32_t SysWriteFile(SysFile file, const void* data, uint32_t length);

// Sets the last-write time of an open file from a DOS date and time taken as local time. The
// local time is turned into UTC with the offset of the time zone in force now (daylight saving
// as it is now, not as it was on that date). Creation and last-access times stay. Returns false
// for a date or time that does not exist (month 13, 30 February, hour 24) or a failed call.
bool SysSetFileTimeFromDos(SysFile file, uint16_t dosDate, uint16_t dosTime);

void SysCloseFile(SysFile file);

// Forces what was written to the open file `file` onto the disk (FlushFileBuffers): once it has
// returned true, a power cut no longer takes those bytes. False for a null handle or when the disk
// reports a failure.
bool SysFlushFile(SysFile file);

// The same for the file at `path`, written through handles that are closed by now (as the profile
// writes leave an INI file): it is opened for writing, others sharing it to read and write, then
// flushed and closed. Fails for a missing file, a folder, a read-only file and a file in use
// without sharing.
bool SysFlushFileByPath(const char* path);

// Moves the file `from` to `to` in one step, replacing a file that stands at `to`. Fails when
// `to` is a folder, or when `from` or `to` is a file in use without sharing. The move is written
// through: once it has returned true, a power cut no longer takes it back.
bool SysMoveFileReplace(const char* from, const char* to);

// The same where nothing stands at `to`: fails, leaving both as they were, when a file or folder
// is there.
bool SysMoveFileNoReplace(const char* from, const char* to);

bool SysDeleteFile(const char* path);

// Makes `path` full as Windows' GetFullPathNameA does, from its text alone (nothing on the disk is
// looked at): a path without a drive lies on the current drive, and one that does not start at a
// root is taken from the current folder of its drive; "/" counts as "\", empty parts and "." go,
// ".." goes up (never above the root), and trailing dots and blanks of the last part go. A
// separator at the end stays, and the drive letter is kept as written. Copies the full path into
// `buffer` (`size` bytes) and returns its length; when that needs `size` bytes or more, copies
// nothing and returns the size it needs, NUL included; returns 0 for a path that cannot be made
// full (an empty one). UNC and device paths ("\\server\share", "\\?\C:\") are made full on
// Windows alone; the posix layer has none and returns 0 for them.
uint32_t SysGetFullPathName(const char* path, char* buffer, uint32_t size);

// The folder for the user's temporary files, as Windows' GetTempPathA gives it: the full path
// that the environment variable TMP names, else TEMP, else a folder of the user's profile; it ends
// with "\" and need not exist. Returns its length, or (copying nothing) the size it needs when
// `size` is too small, NUL included.
uint32_t SysGetTempPath(char* buffer, uint32_t size);

// Copies the file `from` to `to` with its contents, attributes and last-write time. With
// `failIfExists` an existing `to` is left alone and the copy fails; otherwise it is replaced
// (unless it is read-only or hidden).
bool SysCopyFile(const char* from, const char* to, bool failIfExists);

// ---------------------------------------------------------------------------------------------
// The text file: a file written as lines of text whose operations share one error status. The
// status is 0 until an operation fails, then stays non-zero until SysTextIoResult reads it.

struct SysTextFile {
  SysFile File;   // null while closed
  int Status;     // 0, or the first failure since the status was last read
};

// Creates the file at `path`, at most MaxPathLength characters, for writing, with read sharing and
// normal attributes. Fails (the status becomes non-zero) when a file exists at `path` already: it
// is left as it was.
void SysTextCreate(SysTextFile* text, const char* path);
// Writes `line` followed by carriage return and line feed.
void SysTextWriteLine(SysTextFile* text, const char* line);
// Forces what was written onto the disk (SysFlushFile) and closes the file; a failed flush counts
// as a failed write.
void SysTextClose(SysTextFile* text);
// Returns the status and clears it.
int SysTextIoResult(SysTextFile* text);

// ---------------------------------------------------------------------------------------------
// Raw-data resources (RT_RCDATA) of the installer's own executable, found by name without regard
// to case and without asking for a language.

struct SysResourceTag;
using SysResource = SysResourceTag*;

SysResource SysFindResource(const char* name);              // null when there is none
const void* SysLoadResource(SysResource resource);           // the loaded block, or null
const void* SysLockResource(const void* block);              // its data, or null
uint32_t SysSizeofResource(SysResource resource);            // its length in bytes
void SysFreeResource(const void* block);                     // gives the block back

// ---------------------------------------------------------------------------------------------
// Windows and text

// Whether a top-level window with this title exists (hidden ones too). Titles compare whole and
// without regard to case ("QUORLIN" is "Quorlin"; "Quorlin - C:\TARN" is not).
bool SysFindTopLevelWindow(const char* title);

// Whether `c` is the first byte of a double-byte character in the system code page; never in a
// single-byte code page.
bool SysIsLeadByte(char c);

// ---------------------------------------------------------------------------------------------
// The open-file dialog

constexpr uint32_t SysOfnHideReadOnly = 0x4;      // no read-only check box
constexpr uint32_t SysOfnNoChangeDir = 0x8;       // the current folder stays as it was
constexpr uint32_t SysOfnFileMustExist = 0x1000;  // only an existing file can be chosen

// The record that the open-file dialog is filled from, laid out as Windows' OPENFILENAMEA
// (88 bytes in a 32-bit program).
struct SysOpenFileName {
  uint32_t StructSize;
  void* Owner;
  void* Instance;
  const char* Filter;            // pairs of texts: description, pattern; closed by an empty text
  char* CustomFilter;
  uint32_t MaxCustomFilter;
  uint32_t FilterIndex;
  char* File;                    // in: the proposed file name; out: the chosen full path
  uint32_t MaxFile;              // the capacity of File that the dialog is told
  char* FileTitle;
  uint32_t MaxFileTitle;
  const char* InitialDir;
  const char* Title;
  uint32_t Flags;
  uint16_t FileOffset;
  uint16_t FileExtension;
  const char* DefaultExtension;
  intptr_t CustomData;
  void* Hook;
  const char* TemplateName;
  void* Reserved;
  uint32_t Reserved2;
  uint32_t FlagsEx;
};

// Shows the open-file dialog described by `record` (no owner window) and waits until the user
// chooses a file or cancels. Returns non-zero when a file was chosen: record->File then holds its
// full path. Returns 0 when the user cancelled or the dialog could not be shown.
int SysGetOpenFileName(SysOpenFileName* record);
