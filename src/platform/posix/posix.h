// The posix backend of platform.h: the installer's Windows services on Linux.
//
// OVERVIEW
//
// Drives. Windows paths are mapped under one root folder named by the environment variable
// LEXORIN_ROOT, one folder per drive letter in lower case, as in a Wine prefix: C:\TARN\ssce.hlp
// is $LEXORIN_ROOT/c/TARN/ssce.hlp. A drive whose folder is missing does not exist. The current
// folder of every drive is its root, and a path without a drive is on drive C. WIN.INI is
// C:\WINDOWS\win.ini.
//
// Names. Each part of a path is matched against the existing names of its folder without regard
// to case (ASCII letters only, as the installer's texts are ASCII); a name that does not exist yet
// is created as it is written. As in Windows, "/" counts as "\", empty parts and "." are dropped,
// ".." goes up (never above the drive), trailing dots and blanks of a part are dropped, and a part
// that holds one of <>:"|?* or a control character is an invalid name. Paths of MaxPathLength
// characters or more are refused. UNC and device paths (\\server\share, \\.\) are not provided.
// A full path (SysGetFullPathName) is made from the text alone, as Windows makes it, with the root
// as the current folder of every drive.
//
// Temporary folder. The user's temporary folder is what TMP or TEMP names when it names a Windows
// path ("C:\temp"); a Linux path there ("/tmp") means nothing on the drives. Otherwise it is
// C:\users\<name>\Temp, <name> being the Linux user's, as in a Wine prefix.
//
// Attributes. A folder has the directory attribute; a file has the archive attribute. Neither
// has a write permission bit: read-only. Hidden and system are read from the extended attribute
// "user.DOSATTRIB" (a hexadecimal attribute word, as Wine and Samba store it). Access is checked
// from the permission bits as an ordinary user would meet them, also when the process runs as
// root: the owner's bits for the owner, the group's for the group, the others' for the rest. So a
// read-only file is never replaced, written or deleted, and no entry is made in a folder that may
// not be written to.
//
// Sharing. Linux has no sharing modes, so the layer's own open files share everything. A file on
// which another open file holds an exclusive advisory lock (flock(2), LOCK_EX) counts as held open
// without sharing by another program, and what Windows refuses with a sharing violation fails at
// once: creating a file over it (truncating it), replacing it by a move or a copy, moving it away,
// deleting it, flushing it by its path, opening it to read (SysOpenForReading) or to append, and
// reading or writing it as an INI file (a read gives the default). A shared lock does not count,
// and neither do the layer's own locks, which are of another kind (see Profile strings). The
// source of a copy is read whatever locks it, and attributes and searches never look at locks.
// The tests hold such a lock where a Windows program would hold a file open.
//
// Appends. A file's appends (SysAppendLines) follow one another under an open file description's
// lock (fcntl F_OFD_SETLKW) on one byte far beyond its end, which is not a flock(2) lock and so
// does not count as holding the file; an append that stops short is cut back with ftruncate.
//
// Links and special files. Symbolic links inside the drive folders are followed, as Wine follows
// them. But nothing is ever written outside the drive folders, whatever links lie inside them: a
// write (creating, truncating or writing a file, making a temporary file, moving, deleting, editing
// an INI file) whose place, every link followed, lies outside them fails as one into a folder that
// may not be written to; a move or deletion acts on a link itself, so only the folder that holds
// it counts. The folder of a write is reached by a walk from its drive folder that follows no link,
// and the entry is opened without following one, so a link put in the way meanwhile makes the
// write fail instead of leading elsewhere. Reads follow links wherever they lead. A FIFO, socket or
// device is never opened for writing and reads as a missing file: nothing ever waits on one.
//
// New files. A file that must not exist yet (SysCreateNewFile, an INI file that a write makes) is
// created exclusively (O_EXCL, never through an existing entry or link).
//
// Profile strings. INI files are read by the rules of platform.h, which are Windows' as Wine shows
// them (tests/differential compares the two), and edited as text: an edit changes, adds or removes
// only the lines of the entry it writes and leaves every other byte of the file as it was. Text is
// single-byte, or UTF-16 where a file says so (INI files in UTF-16, below). An edit holds the file
// locked from reading it to writing it, and reads take the lock shared, so that edits by several
// processes follow one another as Windows serialises them; these are open file description locks
// (fcntl(2), F_OFD_SETLKW), which never stand for a file held without sharing. As Windows does, an
// edit rewrites the file in place, which keeps its identity (links, hard links, owner, permissions,
// attributes), and forces nothing to disk: a power cut may take the whole file until the
// installer flushes it, and a crash part way leaves it mixed (the installer keeps a copy of every
// INI file it changes for that). The room for a longer text is taken first, so a full disk leaves
// the old text. A missing file is created for a write that adds something. A link to an INI file
// edits its target, which must lie inside the drive folders.
//
// Errors. Every operation that fails records the Windows error code of its case (errors.cpp): a
// missing file or folder, a refusal (read-only, a folder, outside the drive folders), a sharing
// violation (the lock above), a file that exists, a full disk; other errno values map to the nearest
// Windows code. The texts of SysFormatError are Windows' own (US English) for the codes the layer
// gives, not Wine's shorter ones.
//
// Time. DOS date-times are local time; the offset of the time zone in force now (TZ, daylight
// saving included) turns them into UTC, as Windows' LocalFileTimeToFileTime does.
//
// User interface. Message boxes and the open-file dialog are printed on standard output and
// answered on standard input (ui.cpp shows how). The end of standard input closes a box (Cancel
// where there is a Cancel button, OK otherwise) and cancels the dialog. Top-level windows are the
// windows of the X display in DISPLAY, where Wine shows those of Windows programs; without a
// display there are none.
//
// Processes. The command line is made from the program's arguments: its name in double quotes,
// then each argument after a single blank, as a Windows command line is typed. A named instance
// claim is an abstract Unix socket whose name holds the claim's name and the drive root, so that
// runs on different roots do not meet: like a Windows named mutex it is no file and goes with the
// process that holds it, and like one in the global namespace every process of the machine (of its
// network namespace) meets it, whatever its session.
//
// Code page. Single-byte, unless LEXORIN_CODEPAGE names a double-byte code page (932, 936, 949,
// 950), whose lead bytes SysIsLeadByte then reports.
//
// Resources. The payload resources are linked into the executable by payload-pack (see
// embedded.h) and found by name as Windows finds them. Their bytes are read-only pages of the
// program file. Pages that have been written out (to a file, as a payload file is) are handed back
// 256 KiB at a time, and all of a resource's pages when it is freed, as Windows trims a working
// set under pressure: extracting a payload of any size then takes about the same memory.
//
// Faults, for tests. LEXORIN_FAULT sets a fault plan. Under every plan, every platform operation
// that can fail is counted and named on standard error as it is made ("fault: operation 17
// (WriteFile)"), and the count is said when the process ends ("fault: 212 operations"); "count"
// does nothing more. The other plans are items separated by commas:
// - "<n>", "<n>:error", "<n>:short", "<n>:full": the n-th operation fails once, as Windows would
//   fail it: an error result (a read of a profile string gets its default, a box cannot be shown),
//   or, for a file write, "short" (half of the bytes are written and their count returned) or
//   "full" (half are written, then the write fails as on a full disk); "<name>#<n>" and
//   "<name>#<n>:<kind>" fail the n-th of the operations named so ("WriteFile#2:short");
// - "<n>+": the n-th operation and every later one fail (a disk or a share that went away);
// - "<n>:crash": the process ends at once, as if killed (SIGKILL), when it reaches the n-th
//   operation, before making it;
// - "<n>:power": the power is cut when the n-th operation is reached. Every byte written to a file
//   since that file was last flushed (SysFlushFile, SysFlushFileByPath), or since it was made, is
//   overwritten with zeros, as a disk that never got it reads; names, sizes, and the files made,
//   moved and deleted stay as they are, in their order, as NTFS's journal keeps them. Then the
//   process ends as a crash does. The layer keeps a descriptor of every file written, so that the
//   file is found again whatever it is called by then. Profile writes have no durability of their
//   own (see Profile strings), so only the installer's own flushes protect what it writes.
// An append of lines counts as the calls that make it on Windows (CreateFile, ReadFile of the last
// byte when there is one, WriteFile); its write takes "short" and "full" alike as a full disk and
// cuts back what it wrote. Every fault, crash and power cut is said on standard error ("... fails (full)", "... crash",
// "... power"). Under a plan the power-loss model stands in for the disk: flushes are noted, and
// the real fdatasync and fsync calls are left out, which would only make every run of a fault
// walk wait for the disk. The Windows builds have none of this.
//
// Tracing. With LEXORIN_TRACE set to a non-empty value, the file writes, the resource calls and the
// paths of attribute reads, opens for reading and deletions are reported on standard error, one
// line each after the operation's own ("trace: WriteFile 16384", "trace: DeleteFile C:\x.tmp"),
// so that tests can count them and tell which file an operation was about.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/platform.h"

namespace posix {

// Where a Windows path lies on Linux.
struct MappedPath {
  std::string Linux;      // the Linux path, existing names spelt as they exist
  bool Exists = false;    // every part of the path exists
  bool ParentExists = false;  // every part but the last exists (the folder that holds it)
};

enum class MapResult { Ok, Invalid, TooLong, NoDrive };

// Takes a Windows path apart from its text alone, as MapPath does before it looks at any folder:
// the drive letter in lower case (c for a path without one) and the names, "." and ".." resolved
// and what Windows drops dropped (see Names above). With `wildcards` the last name may hold "*"
// and "?". Not Ok for an empty, too long, UNC or device path, or a name with an invalid character.
// The memory drive of the fuzz tests takes paths apart with it too.
MapResult SplitPath(const char* windowsPath, bool wildcards, char* drive, std::vector<std::string>* parts);

// Maps a Windows path. With `wildcards` the last part may hold "*" and "?" (it is then kept as
// written and not looked up).
MapResult MapPath(const char* windowsPath, MappedPath* mapped, bool wildcards = false);

// Case-insensitive comparison of single-byte names (ASCII letters folded).
bool SameName(const char* a, const char* b);
// The same for one character.
bool SameLetter(char a, char b);
// Windows' wildcard match of a name: "*" any run of characters, "?" any one, case folded.
bool MatchesPattern(const char* pattern, const char* name);

// Whether an ordinary user may write to what `info` describes (see Attributes above).
bool MayWrite(const struct stat& info);

// The Windows attributes of an existing entry.
uint32_t AttributesOf(const std::string& linuxPath, const struct stat& info);

// Notes that `length` bytes at `data` were written out to a file (files.cpp calls it for every
// write), so that the pages of a locked resource among them can be handed back (resources.cpp).
void NoteWrittenOut(const void* data, size_t length);

// Errors. Each of these records a Windows error code for SysGetLastError and returns false, so that
// a failing path reads "return posix::Fail(SysErrorAccessDenied);".
bool Fail(uint32_t code);
// The code for an errno value of a failed system call.
bool FailWithErrno(int error);
// A path that does not exist: "file not found" in an existing folder, "path not found" otherwise.
bool FailMissing(const MappedPath& mapped);
// A path that MapPath refused.
bool FailToMap(MapResult result);

// What an operation is to do under LEXORIN_FAULT (see Faults above). Every operation that can
// fail calls it once, first of all, with its Windows name; it ends the process itself for a
// crash or a power cut.
enum class Fault { None, Error, Short, Full };
Fault Inject(const char* operation);
// Says how many operations there were, when they are counted; called as the process ends.
void ReportOperations();
// Takes `plan` as the fault plan instead of LEXORIN_FAULT's and counts from 1 again: for tests of
// the plans themselves.
void PlanFaults(const char* plan);
// The power-loss model: `length` bytes were written to the open file `fd` at `offset`, and are
// lost to a power cut until the file is flushed (NoteFlushed). Both do nothing unless the plan
// cuts the power.
void NoteWritten(int fd, off_t offset, size_t length);
void NoteFlushed(int fd);
// Whether flushes reach the real disk: false under a fault plan (see Faults above).
bool DiskFlushes();

// Whether another open file holds the file at `linuxPath` under an exclusive flock(): held open
// without sharing by another program (see Sharing above).
bool IsHeldWithoutSharing(const std::string& linuxPath);

// Writes one trace line when tracing is on.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The INI text (ini_text.cpp): what the profile reads and writes of platform.h make of a file's
// text, as functions of the text alone; profile.cpp reads the file and rewrites it in place.

// What SysGetPrivateProfileString copies into `buffer` (`size` at least 1) and returns for a file
// that holds `bytes`, in the code page or in UTF-16 (below).
uint32_t ReadProfileFile(const std::string& bytes, const char* section, const char* key, const char* fallback,
                         char* buffer, uint32_t size);
// The text of a file that holds `content` after SysWritePrivateProfileString(section, key, value);
// false when the write changes nothing.
bool EditProfileText(const std::string& content, const char* section, const char* key, const char* value,
                     std::string* edited);

// INI files in UTF-16 (unicode_text.cpp). A file that starts with FF FE is UTF-16, little-endian,
// as an editor saves "Unicode" text and as Windows reads it; any other file is text in the code
// page. A UTF-16 file is read and edited in its edit form, which keeps every character, as Windows
// parses it in UTF-16: the names asked for are compared in that form, and the names and values
// read are given in the code page as Windows converts them (a character that the code page lacks
// becomes a near one, its best fit, or "?", a character beyond the first 65,536 "??"). A character
// whose best fit is "]" or "=" is no bracket or "=" of the file. The file stays UTF-16 after an
// edit (an odd last byte stays last). A double-byte code page maps ASCII only here: its other
// characters read as "?", a name with one of them is found nowhere, and a write of one fails.
int CodePage();  // 1252, or the double-byte code page that LEXORIN_CODEPAGE names
bool IsUnicodeText(const std::string& bytes);
// A file's text in the code page: a UTF-16 file's converted, any other file's bytes as they are.
std::string ReadableText(const std::string& bytes);
std::string UnicodeToEditable(const std::string& bytes);
// False when `text` holds a byte that the code page does not map here.
bool CodePageToEditable(const char* text, std::string* editable);
// The bytes of a UTF-16 file for its edit form, with the odd last byte of `original` if it has one.
std::string EditableToUnicode(const std::string& editable, const std::string& original);

// The bytes of an INI file that holds `content` after a write of `section`, `key` and `value`
// (null as in SysWritePrivateProfileString), in the file's own encoding: Made with `text`; None
// when the write changes nothing; Untranslatable when a UTF-16 file cannot take the text.
enum class FileEdit { None, Made, Untranslatable };
FileEdit EditProfileFile(const std::string& content, const char* section, const char* key,
                         const char* value, std::string* text);

// An INI file's sections and their counted entries in file order, as the profile reads see them
// (a UTF-16 file's in the code page); the first section holds the entries before the first header
// and is named "". For tests that compare files by their entries.
struct ProfileEntry {
  std::string Name;
  std::string Value;  // as written, quotes kept
  bool HasValue = false;
};
struct ProfileSection {
  std::string Name;
  std::vector<ProfileEntry> Entries;
};
std::vector<ProfileSection> ReadProfile(const std::string& bytes);

// Where a write lands (see Links above): the folder that holds the entry, opened by a walk from
// its drive folder that follows no link, and the entry's name in that folder. Owns the folder's
// descriptor.
class WritePlace {
 public:
  WritePlace() = default;
  WritePlace(const WritePlace&) = delete;
  WritePlace& operator=(const WritePlace&) = delete;
  ~WritePlace();
  int Folder() const { return folder_; }          // an O_PATH descriptor, for the *at calls
  const std::string& Name() const { return name_; }

 private:
  friend bool FindWritePlace(const std::string&, bool, WritePlace*);
  int folder_ = -1;
  std::string name_;
};

// Finds where a write to `linuxPath` (as MapPath gives it) lands. Links on the way are followed,
// the last part's too when `followLast` (writing a file's contents writes its link's target;
// moving or deleting an entry acts on the link itself). Fails when the place lies outside the
// drive folders, when links loop, or when its folder does not exist.
bool FindWritePlace(const std::string& linuxPath, bool followLast, WritePlace* place);

// Keeps a descriptor opened with O_NONBLOCK when it is a regular file, which then blocks as usual;
// closes any other (a FIFO, socket or device). Returns the descriptor or -1 (also for -1).
int RegularOnly(int fd);

// Opens an existing regular file for reading without ever blocking: a FIFO, socket or device is
// refused at once (-1), as a missing file is.
int OpenRegularForReading(const std::string& linuxPath);

// Creates the new file `name` in `folder` (a descriptor from a WritePlace) for `access` (O_WRONLY
// or O_RDWR), with the permissions `mode` less the umask: exclusively, so never through an entry or
// a link that stands there already (errno is then EEXIST). Returns its descriptor, or -1.
int CreateExclusively(int folder, const char* name, int access, mode_t mode);

}  // namespace posix
