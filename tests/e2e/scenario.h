// End-to-end scenarios: what is laid out before an installer runs, the boxes it must show with
// the answers given to them, and what it must change. One table (scenario.cpp, its rows in the
// scenarios_*.cpp files by theme) runs against every backend; a row that one backend cannot show says so, with the reason, in plain sight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

enum class ButtonSet { Ok, OkCancel };
enum class Answer { Ok, Cancel };

// A message box that the installer must show, and how the user answers it.
struct Box {
  std::string Caption;
  std::string Text;  // "\r" for each line break, as the installer composes it
  ButtonSet Buttons = ButtonSet::Ok;
  bool ErrorIcon = false;
  Answer Reply = Answer::Ok;
};

// The open-file dialog that the installer must show, and what the user does in it.
struct Dialog {
  std::string Title;
  std::string FileName;  // the file name it proposes
  std::string Typed;     // the path the user types and opens (relative to the folder the dialog
                         // shows, or full); "" presses Cancel
};

// One thing the user sees and answers, in the order shown.
struct Step {
  Step(const Box& box) : IsDialog(false), Box(box) {}              // NOLINT: a box is a step
  Step(const Dialog& dialog) : IsDialog(true), Dialog(dialog) {}   // NOLINT: so is a dialog
  bool IsDialog;
  e2e::Box Box;
  e2e::Dialog Dialog;
};

// Something laid out before the run. Paths are Windows paths on drive C or D.
struct Item {
  enum class Kind { File, Folder, Fifo, Link };
  Kind Type = Kind::File;
  std::string Path;
  std::string Bytes;       // the contents of a file; the Windows path that a link leads to
  bool ReadOnly = false;   // no write permission (a read-only file or folder)
  bool Hidden = false;     // the hidden attribute
  int64_t Modified = 0;    // the last-write time, seconds since 1970 UTC; 0 for the usual one
};

// Something the run must change; everything else laid out must stay as it was, bytes and dates,
// and nothing else may appear.
struct Change {
  enum class Kind {
    Payload,  // the payload files written into Path: all of them, or the first Count
    File,     // Path holds exactly Bytes (its date is not checked)
    Ini,      // the INI file Path holds the entry Section/Key = Value (other entries unchanged)
    Gone,     // the file laid out at Path is gone
  };
  Kind Type = Kind::Payload;
  std::string Path;
  int Count = -1;
  std::string Bytes;
  std::string Section, Key, Value;
};

// How a backend takes part in a scenario.
struct NotApplicable {
  bool Native = false;
  bool Wine = false;     // the 64-bit twin under Wine
  bool Shipped = false;  // the shipped 32-bit program under emulated 32-bit Wine
  std::string Why;       // shown in the test's output
};

// Another copy of the installer, started while the first one shows a step.
struct SecondCopy {
  size_t AtStep = 0;          // the first copy's step (from 1) at which it starts; 0: none
  std::string Arguments;      // its command line after the program's name
  std::vector<Step> Steps;    // what it shows, and the answers
  int Exit = 0;               // its exit status
};

// The installer name of the signed copy of the product. A row that runs it must be named
// "Signed...": CTest runs those rows only once the signing tests have made the copy.
constexpr char kSignedProduct[] = "signed/lexorin-setup";

// A run made before the one that the scenario judges (an installation before a removal): its
// boxes and exit status are checked as it goes; what it changed is judged with the rest at the end.
struct PriorRun {
  std::string Arguments;
  std::vector<Step> Steps;
  int Exit = 0;
  std::vector<Item> Afterwards;                  // laid out once it has ended (a file changed by hand)
  std::vector<std::string> ReadOnlyAfterwards;   // made read-only once it has ended
  std::vector<std::string> WritableAfterwards;   // made writable again once it has ended
  std::optional<std::vector<std::string>> Environment;  // in place of the scenario's, when given
};

struct Scenario {
  std::string Name;
  std::string Installer = "lexorin-setup";  // or kSignedProduct, or a test payload's name (tests/payloads)
  std::string Arguments;                     // the command line after the program's name: options
                                             // separated by single blanks
  int Exit = 0;                              // the exit status the run must end with
  std::vector<Item> Layout;
  std::vector<Step> Steps;
  std::vector<Change> Changes;
  int Runs = 1;                              // the installer runs this often, with the same steps
  std::string HeldWindow;                    // a top-level window with this title is open at start
  size_t CloseWindowAtStep = 0;              // and is closed when this step (from 1) is shown,
                                             // before it is answered; 0: it stays open
  uint32_t CloseWindowAfterMs = 0;           // or this long after the installer logged that it
                                             // waits for the window (a "wait: " line in LogFile)
  bool NoDisplay = false;                    // no box or dialog can be shown at all
  bool OwnPrefix = false;                    // under Wine: a prefix of its own, which the test may
                                             // change, not one that scenarios share
  std::string LockedFile;                    // a file that another program holds open, unshared
                                             // (natively: under an exclusive flock, see posix.h)
  std::string TimeZone = "UTC";              // the TZ the installer runs in
  std::vector<std::string> Environment;      // more environment for the native installer
                                             // ("LEXORIN_FAULT=...")
  uint32_t SmallDriveD = 0;                  // > 0: drive D is a file system of this many KiB
  std::optional<std::vector<uint32_t>> NativeWrites;  // the size of every file write, traced natively
  std::vector<std::string> PlantedDlls;      // DLLs put beside the installer; each one that is loaded
                                             // leaves C:\planted-<name>.txt behind (Windows only)
  std::string LogFile;                       // a Windows path: the log the run must leave
  std::vector<std::string> LogLines;         // its lines, each "\r\n"-ended, as they follow the
                                             // time lead that each must have ("YYYY-MM-DD
                                             // HH:MM:SS "); see kLaidOut and kSystemText
  SecondCopy Second;
  std::vector<PriorRun> Before;              // runs made first, in order
  NotApplicable Skip;
};

// A log line expected without a time lead, as it was laid out before the run: kLaidOut + its text.
constexpr char kLaidOut[] = "<laid out>";
// At the end of an expected log line: the system's text for an error code, whatever words the
// backend's system has for it (Windows' and Wine's differ), a sentence ended by ".".
constexpr char kSystemText[] = "<text>";

const std::vector<Scenario>& AllScenarios();

// The parts of the table, by what they show; each in a file of its own (scenarios_<part>.cpp).
std::vector<Scenario> PayloadScenarios();      // payload: extraction and the final report
std::vector<Scenario> HostScenarios();         // host: finding the host, probing it, the gates
std::vector<Scenario> UserScenarios();         // users: the engine's entries and the users
std::vector<Scenario> AdminScenarios();        // admin: options for administrators, silent runs, exit codes
std::vector<Scenario> LogScenarios();          // log: the log of /LOG=
std::vector<Scenario> OptionScenarios();       // options: reading the command line
std::vector<Scenario> RemovalScenarios();      // remove: taking the add-on away again (/U)
std::vector<Scenario> InterruptedScenarios();  // interrupted: what an interrupted run left, found by the next one

// The host folder that most rows lay out (the default one), and its first user's folder.
const std::string kHost = "C:\\TARN";
const std::string kAnna = "C:\\TARN\\users\\anna";

// Helpers for writing the table.
Item File(const std::string& path, const std::string& bytes);
Item Folder(const std::string& path);
Item Fifo(const std::string& path);                               // a named pipe (not on Windows)
Item Link(const std::string& path, const std::string& target);    // a symbolic link
Item ReadOnly(Item item);
Item Hidden(Item item);
Item Dated(Item item, int64_t modified);  // the last-write time, seconds since 1970 UTC
Item WinIni(const std::string& bytes);
// A folder path of exactly `length` characters on drive D, made of parts of up to 50 characters.
std::string LongFolder(size_t length);
// A host installation in `folder`: its program and its INI file.
std::vector<Item> Host(const std::string& folder, const std::string& ini = "[Common]\r\nVersion=42\r\n");

Change Payload(const std::string& folder, int count = -1);
Change Ini(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);
Change FileNow(const std::string& path, const std::string& bytes);
Change Gone(const std::string& path);
// The four engine entries in the host INI of `folder`.
std::vector<Change> Registered(const std::string& folder);
// The whole payload and the engine entries: a host installed.
std::vector<Change> Installed(const std::string& folder);
// A user set up: the lexicon `lexicon` (the new one unless given) and the three entries.
std::vector<Change> UserSetUp(const std::string& folder, const std::string& lexicon = "#LID 24941\r\n");

// The items of `a`, then those of `b` (layouts, changes, log lines).
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Box Welcome(Answer reply = Answer::Ok);
Box AltK();
Box NeedDictionaries();
Box Failure(const std::string& caption, const std::string& text);
Box LocatePrompt(Answer reply = Answer::Ok);
Box AlreadyRunning();
// The wait box while the host's windows are open.
Box HostRunning(Answer reply = Answer::Ok);
// The error text: installed, but some users could not be set up.
Box DoneWithErrors();
// The question before a removal (/U).
Box ConfirmRemoval(Answer reply = Answer::Ok);
Dialog Locate(const std::string& typed);

// The options' list (/?), after the option that could not be read when one is given.
Box OptionList(const std::string& badOption = "");
// The options' list, as its box shows it.
std::string OptionListText();
// The options' list after why an option is refused, in the error box that ends the run.
Box OptionRefusal(const std::string& why);
// A box's text as the log writes it: each carriage return as "\r".
std::string Logged(const std::string& text);
// The log's lines of the four payload files written into `folder`.
std::vector<std::string> PayloadLogged(const std::string& folder);
// The log's lines of the four engine entries of the host in `folder`.
std::vector<std::string> RegisteredLogged(const std::string& folder);
// The log's line of a box and its answer ("OK", "silent, Cancel").
std::string BoxLogged(const Box& box, const std::string& answer);
// The log's lines of an installation into `folder` once the host is found: the files, the engine
// entries and the final box with `answer`.
std::vector<std::string> InstallationLogged(const std::string& folder, const std::string& answer);
// The whole log of a silent installation with `arguments` into `folder`, found as `from` says
// ("the default", "WIN.INI", "/D=").
std::vector<std::string> SilentInstallLogged(const std::string& arguments, const std::string& folder,
                                             const std::string& from);
// The temporary folder of the user that runs the installer under Wine (wine-prefix.sh runs it as
// "nobody" when the tests run as root); a scenario gives the native installer the same in TEMP.
std::string UserTemp();

}  // namespace e2e
