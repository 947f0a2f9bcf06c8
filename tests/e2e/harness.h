// Running a scenario: laying out the drives, running an installer on a backend, and checking what
// it showed and what it changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {

// A box or the open-file dialog as the installer showed it.
struct Shown {
  bool IsDialog = false;
  std::string Caption;  // of a box, or the dialog's title
  std::string Text;     // of a box, or the file name the dialog proposed
  ButtonSet Buttons = ButtonSet::Ok;
  bool ErrorIcon = false;
  bool Unseen = false;  // stands for the last box of a silent run, which says only its exit status
};

// What a run showed.
struct RunResult {
  std::vector<Shown> Steps;
  int ExitStatus = -1;     // -1 when the process did not end by itself
  std::string Problem;     // why the run could not be judged (a time-out, a crash), or ""
  std::string Transcript;  // everything the run printed, for the failure message
  std::vector<uint32_t> Writes;  // traced file writes (native backend only)
  std::vector<Shown> SecondSteps;  // what a second copy showed
  int SecondExit = -1;             // and its exit status
  int MostResourcesLoaded = 0;   // the most resources loaded at one time (traced natively only)
};

// The Linux folders that hold drives C and D for one run.
struct Drives {
  std::string C;
  std::string D;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  // Makes fresh, empty drives for the scenario.
  virtual Drives Prepare(const Scenario& scenario) = 0;
  // Hands what was laid out to the user that runs the installer.
  virtual void Adopt(const Drives& drives) = 0;
  virtual RunResult Run(const Scenario& scenario) = 0;
  // Ends what Prepare started; `keep` leaves the drives for a look after a failure.
  virtual void CleanUp(bool keep) = 0;
};

Backend* NativeBackend();
Backend* WineBackend();     // the 64-bit twin under Wine
Backend* ShippedBackend();  // the shipped 32-bit program under emulated 32-bit Wine

// The three builds that the scenarios run.
enum class Build { Native, Windows64, Windows32 };

// The folder of a build.
std::string BuildDir(Build build);
// The native build's folder, which holds the test run's work folders.
inline std::string NativeBuildDir() { return BuildDir(Build::Native); }
// Where an installer of a build lies: the product "lexorin-setup", its signed copy
// (kSignedProduct, made by the signing tests for both Windows widths; there is no signed native
// program), or a test payload's name.
std::string InstallerPath(const std::string& installer, Build build);
// Whether a scenario's installer is the signed copy.
bool IsSigned(const std::string& installer);
// The folder of the packed payload of an installer (it holds payload.expect).
std::string PayloadFolder(const std::string& installer);

// The Linux path of a Windows path on the drives, spelt as given (no case folding).
std::string LinuxPath(const Drives& drives, const std::string& windowsPath);

// Makes `folder` a file system of its own of `kib` KiB (a small, soon full disk); the test needs
// root for it.
void MountSmallDrive(const std::string& folder, uint32_t kib);
// Whether `name` is a top-level folder of drive C that belongs to the system (or to Wine), not to a
// scenario.
bool IsSystemFolder(const std::string& name);

// Removes the work folder of a run: unmounts its drive D, makes its folders writable again (its
// files are left as they are: they may be hard links shared with a template) and deletes it.
void RemoveWorkFolder(const std::string& folder);

// Lays out the scenario's items on the drives.
void LayOut(const Scenario& scenario, const Drives& drives);
// Gives a file laid out read-only its write permission back.
void MakeWritable(const std::string& linuxPath);

// One file or folder as found on the drives.
struct Entry {
  std::string Name;      // the path below the drive folders, as found ("c/TARN/ssce.hlp")
  bool Folder = false;
  std::string Bytes;
  int64_t Modified = 0;  // last-write time, seconds since 1970 UTC
  bool ReadOnly = false;
};
// Keyed by the path in lower case: Windows names compare without regard to case.
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const Drives& drives);
// Adds the scenario's log to `snapshot` when it lies in a folder that snapshots leave out (a
// user's temporary folder, in C:\users).
void TakeLogOutsideSnapshots(const Scenario& scenario, const Drives& drives, Snapshot* snapshot);

// A path in lower case: Windows names compare without regard to case.
std::string Lower(std::string text);
// The bytes of a Linux file, or "" when it cannot be read.
std::string ReadAll(const std::string& path);
// The X display that a state file of tests/wine/xvfb.sh names ("display=:99"), or "" when it
// names none.
std::string DisplayIn(const std::string& xvfbState);
// The path of a Windows path below the drive folders, in Snapshot form ("c/TARN/x").
std::string DrivePath(const std::string& windowsPath);

// An INI file as its entries, in order: what both Windows and the native layer must agree on,
// whatever spacing and blank lines they keep. A section header is an entry with an empty key.
struct IniEntry {
  std::string Section, Key, Value;
};
std::vector<IniEntry> ParseIni(const std::string& bytes);
// Sets an entry as a profile write does: in the first section of that name, after its last entry,
// or in a new section at the end.
void SetIni(std::vector<IniEntry>* entries, const std::string& section, const std::string& key,
            const std::string& value);
bool SameIni(const std::vector<IniEntry>& a, const std::vector<IniEntry>& b);
std::string ShowIni(const std::vector<IniEntry>& entries);

// The UTC time that a DOS date-time (local) gets when it is converted with the offset in force
// now in `timeZone`.
int64_t ExpectedUtc(uint32_t dosStamp, const std::string& timeZone);

// The payload files that a Payload change expects, as snapshot entries (bytes and dates); adds to
// `problem` why they cannot be told. Made once for each payload, folder and time zone.
const std::vector<Entry>& PayloadFiles(const Scenario& scenario, const Change& change, std::string* problem);

// Compares what the run left with what it should have left; returns the differences, one per
// line, or "" when there are none.
std::string Compare(const Scenario& scenario, const Snapshot& before, const Snapshot& after);

// One line that names what was shown: "box [caption] "text" OK/Cancel no icon", or the dialog.
std::string DescribeShown(const Shown& shown);

// Compares the log that a run left (in `after`) with the lines that the scenario expects; "" when
// they agree or the scenario expects no log.
std::string CompareLog(const Scenario& scenario, const Snapshot& after);

// The characters of a log line's time lead, "YYYY-MM-DD HH:MM:SS ".
constexpr size_t kTimeLeadSize = 20;
// A log line without its time lead (a line without one as it is).
std::string LogLineBody(const std::string& line);

// The arguments of a command line tail, split at each blank, so that joined again with single
// blanks (as the native installer's command line is made) they give the tail back as it was.
std::vector<std::string> SplitArguments(const std::string& arguments);

// Compares what was shown with the steps expected; "" when they agree.
std::string CompareSteps(const std::vector<Step>& expected, const std::vector<Shown>& shown);

// Reads a log of boxes and dialogs: blocks opened by "--- message box ---" with "caption:",
// "icon:", "text:" (continued on indented lines) and "buttons:" lines, and blocks opened by
// "--- open file dialog ---" with "title:" and "file:" lines. Both the native installer's terminal
// and the Windows UI driver write this form.
std::vector<Shown> ParseShown(const std::string& log);

// Shows a text with "\r" as "\\r", for failure messages.
std::string Visible(const std::string& text);

}  // namespace e2e
