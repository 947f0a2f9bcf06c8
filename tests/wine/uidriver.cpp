// The user of the Windows end-to-end scenarios: starts a program, waits for each dialog that it
// shows, writes down what the dialog says and answers it as a script tells.
//
//   uidriver.exe <script file> <log file> <program.exe> [seconds]
//   uidriver.exe serve
//
// The program starts with C:\ as its current folder. Whatever happens, the driver ends within
// `seconds` (30 unless given): a program still running then is ended and the log says so.
//
// "serve" plays one run after another in one driver, for a test that makes hundreds of them (the
// fault walk): starting the driver for each run would cost a Wine process start each time. It
// says "serving" on its standard output, reads requests from its standard input, one a line, and
// answers each "play" there, until the input ends:
//
//   env <name>=<value>          set (with an empty value: remove) an environment variable that
//                               the programs started from now on get
//   play <seconds> <script file> <log file> <program.exe>
//                               one run, as the first form above (the script and log paths
//                               without blanks); answered "played <driver status>"
//
// The script has one line per step, in the order in which the program shows its dialogs:
//
//   box ok | box cancel         a message box: press OK or Cancel
//   open <path> | open cancel   the open-file dialog: type <path> as the file name and press Open,
//                               or press Cancel
//   hold <step> <title>         not a step: before the program starts, open a top-level window
//                               with this title, and close it when the dialog of step <step>
//                               (counting from 1) appears, before that dialog is answered
//   holdwait <ms> <log> <title> the same, closed <ms> milliseconds after the file <log> (the
//                               program's log, a path without blanks) first holds a line of
//                               the kind "wait: " (after its time lead)
//   lock <path>                 not a step: before the program starts, open this file without
//                               sharing it, as another program may, and keep it open to the end
//   args <arguments>            not a step: the program's command line after its name
//   hook <injector> <dll>       not a step: start the program suspended, have the injector (a
//                               program of the program's width, tests/hook/inject.cpp) load the
//                               DLL into it, and only then let it run; a second copy is not hooked
//   copy <step> [<arguments>]   not a step: when the dialog of step <step> appears, before it is
//                               answered, start a second copy of the program with these arguments
//                               and play it to its end
//   copy box ok | ...           a step of the second copy, as the lines above
//   clock                       not a step: time the run (for scripts/bench.py): look for dialogs
//                               more often, and write down when each was first seen and when it
//                               was answered
//   pictures <folder>           not a step: before answering each dialog, save a picture of it,
//                               frame and caption included, as <folder>\dialog-<n>.bmp (n counts
//                               the dialogs from 1); the log then says "picture: <file>"
//
// Blank lines and lines starting with "#" are left out.
//
// The log holds one block per dialog in the order shown, in the form that the native installer
// prints on its terminal, and the program's exit status:
//
//   --- message box ---
//   caption: Lexorin
//   icon:    none            (or error, warning, information, question, other)
//   text:    first line
//            each "\r" of the text starts a line like this one
//   buttons: OK Cancel
//   answer:  Cancel
//   --- open file dialog ---
//   title:   Locate Quorlin Folder
//   file:    quorlinx.exe
//   path:    D:\Apps\Q\quorlinx.exe
//   time:    seen 281.4 answered 283.0    (with "clock" only: milliseconds since the program
//                                          was started)
//   exit: 0
//
// The lines of the second copy's run are written the same way, each after "copy: ".
//
// A dialog that the script does not expect at that point is written down all the same, so that
// the comparison with the expected dialogs fails, and is dismissed: Cancel, or OK when it has no
// Cancel. Each dialog is handled once: once answered it is left alone while it closes. A dialog
// that stays open because a box of its own objects to the answer (the open-file dialog's "file not
// found") counts as shown again once that box is answered, and takes the next step.
//
// Lines starting with "problem: " say why a run could not be judged (the program did not start,
// the time ran out); "note: " lines only help a reader. The driver's own status is 0 when it could
// play the run, whatever the program did, and 2 when it could not start it.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

// The controls of the dialogs, by their ids in Windows' own dialog templates.
constexpr int kMessageTextId = 65535;   // the Static that holds a message box's text
constexpr int kMessageIconId = 1088;    // the Static that holds a message box's icon
constexpr int kFileNameComboId = 1148;  // the combo box whose Edit holds the open-file name

constexpr char kDialogClass[] = "#32770";
constexpr DWORD kClockPollMs = 5;         // how often the driver looks for a new dialog when the
                                          // run is timed: finer, yet light enough to leave the
                                          // program the processor
constexpr int kDefaultSeconds = 30;
constexpr int kTextCapacity = 4096;       // longest dialog text read, NUL included
constexpr char kIndent[] = "         ";
constexpr int kHoldWidth = 200;           // the size of a held window
constexpr int kHoldHeight = 100;
constexpr DWORD kHookLoadMs = 30000;      // the longest wait for the hook's injector to answer or end

struct Step {
  enum class Kind { MessageBox, OpenFile };
  Kind Dialog = Kind::MessageBox;
  bool Cancel = false;  // press Cancel instead of OK or Open
  std::string Path;     // the file name typed into the open-file dialog
  int Line = 0;         // the script line, for messages
};

// A top-level window held open for the program to find until a step's dialog appears, or for a
// time.
struct Hold {
  std::string Title;
  size_t Step = 0;      // 1-based; 0 when it is held until a time after a line of the log
  DWORD Ms = 0;         // how long after that line it is closed, when Step is 0
  std::string Log;      // the log file that is watched for that line
  ULONGLONG Logged = 0; // GetTickCount64 when the line was first seen; 0 before
  HWND Window = nullptr;
};

struct Script {
  std::vector<Step> Steps;
  std::vector<Hold> Holds;
  std::vector<std::string> Locks;  // files held open without sharing while the program runs
  std::string Arguments;           // the program's command line after its name
  size_t CopyAt = 0;               // the step at which a second copy starts; 0: none
  std::string CopyArguments;
  std::vector<Step> CopySteps;
  std::string Pictures;            // the folder for pictures of the dialogs, or "" for none
  bool Clock = false;              // time the run
  std::string Injector;            // the hook's injector and DLL, or "" for none
  std::string HookDll;
};

FILE* Log = nullptr;              // the log file, flushed after every line
const char* LinePrefix = "";      // written before every line of the log: "copy: " for the copy
bool AtLineStart = true;
ULONGLONG Deadline = 0;           // GetTickCount64 value at which the driver gives up
DWORD PollMs = kPollMs;           // how long to wait before looking for a dialog again
bool Clock = false;               // whether the run is timed

}  // namespace

void Write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  va_start(args, format);
  std::vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  for (char c : text) {
    if (AtLineStart) std::fputs(LinePrefix, Log);
    std::fputc(c, Log);
    AtLineStart = c == '\n';
  }
  std::fflush(Log);
}

// Waits up to `ms` for `process` to end (or just waits, without one) while serving the driver's
// own windows; true when the process has ended.
bool Pause(DWORD ms, HANDLE process) {
  const DWORD woke = MsgWaitForMultipleObjects(process != nullptr ? 1 : 0, &process, FALSE, ms, QS_ALLINPUT);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  return process != nullptr && woke == WAIT_OBJECT_0;
}

bool AskWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  const ULONGLONG until = GetTickCount64() + kAnswerWaitMs;
  while (IsWindow(window)) {
    if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kMessageTimeoutMs, result)) return true;
    if (GetTickCount64() >= until) {
      Write("problem: the window %p did not answer message %u in %lu ms\n", static_cast<void*>(window), message,
            static_cast<unsigned long>(kAnswerWaitMs));
      return false;
    }
    Pause(kPollMs);
  }
  return false;
}

namespace {

bool TimeLeft() { return GetTickCount64() < Deadline; }

// Reads the script; on a line it cannot read, says which and returns false.
bool ReadScript(const char* path, Script* script) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "uidriver: cannot read the script %s\n", path);
    return false;
  }
  char buffer[1024];
  int number = 0;
  bool good = true;
  while (good && std::fgets(buffer, sizeof buffer, in) != nullptr) {
    ++number;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    Step step;
    step.Line = number;
    // A step of the second copy is a step line after "copy ".
    std::vector<Step>* steps = &script->Steps;
    std::string kind = word, detail = rest;
    if (word == "copy" && (rest.rfind("box ", 0) == 0 || rest.rfind("open ", 0) == 0)) {
      steps = &script->CopySteps;
      kind = rest.substr(0, rest.find(' '));
      detail = rest.substr(rest.find(' ') + 1);
    }
    if (kind == "box" && (detail == "ok" || detail == "cancel")) {
      step.Cancel = detail == "cancel";
      steps->push_back(step);
    } else if (kind == "open" && !detail.empty()) {
      step.Dialog = Step::Kind::OpenFile;
      step.Cancel = detail == "cancel";
      if (!step.Cancel) step.Path = detail;
      steps->push_back(step);
    } else if (word == "copy" && std::atoi(rest.c_str()) > 0) {
      script->CopyAt = static_cast<size_t>(std::atoi(rest.c_str()));
      script->CopyArguments = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    } else if (word == "args") {
      script->Arguments = rest;
    } else if (word == "hook" && rest.find(' ') != std::string::npos) {
      script->Injector = rest.substr(0, rest.find(' '));
      script->HookDll = rest.substr(rest.find(' ') + 1);
    } else if (word == "holdwait" && std::count(rest.begin(), rest.end(), ' ') >= 2 && std::atoi(rest.c_str()) > 0) {
      Hold hold;
      hold.Ms = static_cast<DWORD>(std::atoi(rest.c_str()));
      const std::string logAndTitle = rest.substr(rest.find(' ') + 1);
      hold.Log = logAndTitle.substr(0, logAndTitle.find(' '));
      hold.Title = logAndTitle.substr(logAndTitle.find(' ') + 1);
      script->Holds.push_back(hold);
    } else if (word == "clock" && rest.empty()) {
      script->Clock = true;
    } else if (word == "pictures" && !rest.empty()) {
      script->Pictures = rest;
    } else if (word == "lock" && !rest.empty()) {
      script->Locks.push_back(rest);
    } else if (word == "hold" && rest.find(' ') != std::string::npos && std::atoi(rest.c_str()) > 0) {
      Hold hold;
      hold.Step = static_cast<size_t>(std::atoi(rest.c_str()));
      hold.Title = rest.substr(rest.find(' ') + 1);
      script->Holds.push_back(hold);
    } else {
      std::fprintf(stderr, "uidriver: %s line %d: cannot read \"%s\"\n", path, number, line.c_str());
      good = false;
    }
  }
  std::fclose(in);
  return good;
}

// Milliseconds since `started` (a performance counter).
double Elapsed(const LARGE_INTEGER& started) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The text of a window of another process; "" when it does not answer.
std::string TextOf(HWND window) {
  char text[kTextCapacity] = "";
  DWORD_PTR copied = 0;
  if (window == nullptr || !AskWindow(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), &copied)) {
    return "";
  }
  return std::string(text, copied < sizeof text ? copied : sizeof text - 1);
}

bool Shown(HWND dialog, int id) {
  const HWND control = GetDlgItem(dialog, id);
  return control != nullptr && IsWindowVisible(control);
}

// Writes a text as the log shows it: each "\r" starts an indented line. A "\n" is written as
// the two characters "\n", so that it shows and cannot pass for a "\r".
void WriteText(const char* label, const std::string& text) {
  std::string shown = label;
  for (char c : text) {
    if (c == '\r') {
      shown += std::string("\n") + kIndent;
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  Write("%s\n", shown.c_str());
}

void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Writes a message box down, saves its picture into the folder `pictures` (unless it is "") as
// dialog `number`, and answers it: as `step` says, or, when the script expects something else
// here, with Cancel (OK when there is no Cancel).
void PlayMessageBox(HWND dialog, const Step* step, const std::string& pictures, size_t number) {
  const bool hasOk = Shown(dialog, IDOK), hasCancel = Shown(dialog, IDCANCEL);
  const char* icon = IconName(GetDlgItem(dialog, kMessageIconId));
  if (!pictures.empty()) SavePicture(dialog, pictures, number);
  Write("--- message box ---\ncaption: %s\nicon:    %s\n", TextOf(dialog).c_str(), icon);
  WriteText("text:    ", TextOf(GetDlgItem(dialog, kMessageTextId)));
  Write("buttons: %s\n", hasOk && hasCancel ? "OK Cancel" : hasOk ? "OK" : hasCancel ? "Cancel" : "none");

  const bool expected = step != nullptr && step->Dialog == Step::Kind::MessageBox;
  const bool cancel = expected ? step->Cancel : hasCancel;
  Write("answer:  %s\n", cancel ? "Cancel" : "OK");
  if (!expected) Write("note: this box is not in the script here; it was dismissed\n");
  Press(dialog, cancel ? IDCANCEL : IDOK);
}

BOOL CALLBACK FindEdit(HWND window, LPARAM context) {
  char name[16];
  if (GetClassNameA(window, name, sizeof name) == 0 || lstrcmpiA(name, "Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(context) = window;
  return FALSE;
}

// The file-name field of the open-file dialog. The explorer-style dialog nests it: an extended
// combo box with id 1148 holds a combo box, which holds the Edit. It may not exist yet when the
// dialog first shows.
HWND FileNameField(HWND dialog) {
  HWND edit = nullptr;
  const ULONGLONG until = GetTickCount64() + kReadyWaitMs;
  for (;;) {
    const HWND combo = GetDlgItem(dialog, kFileNameComboId);
    if (combo != nullptr) EnumChildWindows(combo, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr || GetTickCount64() >= until) return edit;
    Pause(kPollMs);
  }
}

// Writes the open-file dialog down, saves its picture as a box's, and answers it: types the
// step's path and presses Open, or presses Cancel (also when the script expects something else
// here).
void PlayOpenFile(HWND dialog, const Step* step, const std::string& pictures, size_t number) {
  const HWND edit = FileNameField(dialog);
  if (!pictures.empty()) SavePicture(dialog, pictures, number);
  Write("--- open file dialog ---\ntitle:   %s\nfile:    %s\n", TextOf(dialog).c_str(), TextOf(edit).c_str());
  const bool expected = step != nullptr && step->Dialog == Step::Kind::OpenFile;
  if (!expected || step->Cancel || edit == nullptr) {
    Write("path:    cancel\n");
    if (!expected) Write("note: this dialog is not in the script here; it was cancelled\n");
    if (expected && edit == nullptr) Write("problem: the dialog has no file-name field\n");
    Press(dialog, IDCANCEL);
    return;
  }
  Write("path:    %s\n", step->Path.c_str());
  DWORD_PTR ignored = 0;
  AskWindow(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step->Path.c_str()), &ignored);
  Press(dialog, IDOK);
}

// Any other dialog is written down by its title and closed.
void PlayOther(HWND dialog) {
  Write("--- dialog ---\ntitle:   %s\n", TextOf(dialog).c_str());
  Write("note: the driver does not know this dialog; it was closed\n");
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// A search for a dialog of the program that has not been answered yet.
struct Search {
  DWORD Program;                      // the process id of the program being played
  const std::vector<HWND>* Answered;  // answered dialogs that are still open
  HWND Found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // A dialog under a modal box of its own is disabled: it waits for that box, not for the user.
  if (owner != search->Program || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  char name[64];
  if (GetClassNameA(window, name, sizeof name) == 0 || lstrcmpA(name, kDialogClass) != 0) return TRUE;
  for (HWND answered : *search->Answered) {
    if (answered == window) return TRUE;
  }
  search->Found = window;
  return FALSE;
}

void OpenHolds(Script* script) {
  for (Hold& hold : script->Holds) {
    // In the top left corner, away from the boxes in the middle of the screen, whose icons are
    // read from the screen.
    hold.Window = CreateWindowExA(0, "STATIC", hold.Title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  kHoldWidth, kHoldHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hold.Window == nullptr) {
      Write("problem: cannot open the window \"%s\" (error %lu)\n", hold.Title.c_str(), GetLastError());
      continue;
    }
    if (hold.Step != 0) {
      Write("note: holding the window \"%s\" open until dialog %u\n", hold.Title.c_str(),
            static_cast<unsigned>(hold.Step));
    } else {
      Write("note: holding the window \"%s\" open until %lu ms after %s says \"wait: \"\n", hold.Title.c_str(), hold.Ms,
            hold.Log.c_str());
    }
  }
}

void Close(Hold* hold, bool say) {
  DestroyWindow(hold->Window);
  hold->Window = nullptr;
  if (say) Write("note: closed the window \"%s\"\n", hold->Title.c_str());
}

// Closes the windows held until dialog `step`; with 0, every window still open.
void CloseHolds(Script* script, size_t step) {
  for (Hold& hold : script->Holds) {
    if (hold.Window != nullptr && (step == 0 || hold.Step == step)) Close(&hold, step != 0);
  }
}

// The characters of a log line's time lead, "YYYY-MM-DD HH:MM:SS ".
constexpr size_t kTimeLeadSize = 20;

// Whether the file holds a line of the kind "wait: ", after its time lead.
bool LogsWait(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string text = "\n";
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  for (size_t line = text.find('\n'); line != std::string::npos; line = text.find('\n', line + 1)) {
    const size_t kind = line + 1 + kTimeLeadSize;
    if (text.size() > kind && text.compare(kind, 6, "wait: ") == 0) return true;
  }
  return false;
}

// Closes the windows held until a time after a line of the log, when that time has come.
void CloseTimedHolds(Script* script) {
  for (Hold& hold : script->Holds) {
    if (hold.Window == nullptr || hold.Step != 0) continue;
    if (hold.Logged == 0 && LogsWait(hold.Log)) hold.Logged = GetTickCount64();
    if (hold.Logged != 0 && GetTickCount64() - hold.Logged >= hold.Ms) Close(&hold, true);
  }
}

// Opens the files to be held without sharing; returns their handles.
std::vector<HANDLE> OpenLocks(const Script& script) {
  std::vector<HANDLE> handles;
  for (const std::string& path : script.Locks) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Write("problem: cannot hold %s open (error %lu)\n", path.c_str(), GetLastError());
    } else {
      Write("note: holding %s open without sharing\n", path.c_str());
      handles.push_back(file);
    }
  }
  return handles;
}

// The hook's injector: a program of the played program's width (tests/hook/inject.cpp) that loads
// the import hook into it. The driver starts the program itself, suspended, so that the process it
// plays (whose dialogs it finds by process id, whose exit status it reports) is the program's own;
// the loading is left to the injector, since a 64-bit process cannot simply load a DLL into a
// 32-bit one, and this driver plays programs of both widths. One injector serves every run of the
// driver ("hook-inject.exe serve"): under the emulation, starting it for each run would cost more
// than the rest of the hooking.
struct Injector {
  std::string Path, Dll;      // what it was started with
  HANDLE Process = nullptr;   // null while none runs
  HANDLE Requests = nullptr;  // the write end of its standard input
  HANDLE Answers = nullptr;   // the read end of its standard output, opened for overlapped reads
  HANDLE Arrived = nullptr;   // the event of a read from Answers
  std::string Pending;        // what it said beyond the last answer taken
  std::string Problem;        // why it could not be started
};
Injector TheInjector;

// Closes the pipes and the event that StartInjector made.
void StopInjectorPipes() {
  for (HANDLE* handle : {&TheInjector.Requests, &TheInjector.Answers, &TheInjector.Arrived}) {
    if (*handle != nullptr) CloseHandle(*handle);
    *handle = nullptr;
  }
}

void StopInjector() {
  if (TheInjector.Process == nullptr) return;
  CloseHandle(TheInjector.Requests);  // it ends when its input does
  TheInjector.Requests = nullptr;
  if (WaitForSingleObject(TheInjector.Process, kHookLoadMs) != WAIT_OBJECT_0) {
    TerminateProcess(TheInjector.Process, 1);
    WaitForSingleObject(TheInjector.Process, INFINITE);
  }
  StopInjectorPipes();
  CloseHandle(TheInjector.Process);
  TheInjector = Injector();
}

// Makes the pipe of the injector's answers: a named pipe whose read end the driver keeps, opened
// for overlapped reads so that a wait for an answer sleeps until it comes (an anonymous pipe can
// only be looked at again and again), and whose write end `child` the injector inherits.
bool MakeAnswerPipe(HANDLE* child) {
  static unsigned long made = 0;
  char name[80];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\lexorin-uidriver-%lu-%lu", GetCurrentProcessId(), ++made);
  const DWORD access = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  TheInjector.Answers = CreateNamedPipeA(name, access, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (TheInjector.Answers == INVALID_HANDLE_VALUE) {
    TheInjector.Answers = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  *child = CreateFileA(name, GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  TheInjector.Arrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return *child != INVALID_HANDLE_VALUE && TheInjector.Arrived != nullptr;
}

// Starts the injector `path` for `dll`, unless it runs already. It must be started before the
// driver opens anything else that a child could inherit (the log): it inherits its pipes.
void StartInjector(const std::string& path, const std::string& dll) {
  if (TheInjector.Process != nullptr && TheInjector.Path == path && TheInjector.Dll == dll) return;
  StopInjector();
  TheInjector.Path = path;
  TheInjector.Dll = dll;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE input = nullptr, output = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&input, &TheInjector.Requests, &inherited, 0) || !MakeAnswerPipe(&output)) {
    TheInjector.Problem = "cannot make the pipes to the hook's injector (error " + std::to_string(GetLastError()) + ")";
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    CloseHandle(input);
    StopInjectorPipes();
    return;
  }
  SetHandleInformation(TheInjector.Requests, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine = "\"" + path + "\" serve \"" + dll + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  if (CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    TheInjector.Process = started.hProcess;
  } else {
    TheInjector.Problem = "cannot start the hook's injector " + path + " (error " + std::to_string(GetLastError()) + ")";
    StopInjectorPipes();
  }
  CloseHandle(input);
  CloseHandle(output);
}

// The injector's answer to a request; "" when none came in time or it ended.
std::string InjectorAnswer() {
  const ULONGLONG until = GetTickCount64() + kHookLoadMs;
  for (;;) {
    const size_t end = TheInjector.Pending.find('\n');
    if (end != std::string::npos) {
      const std::string line = TheInjector.Pending.substr(0, end);
      TheInjector.Pending.erase(0, end + 1);
      return line;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return "";
    char buffer[256];
    OVERLAPPED read = {};
    read.hEvent = TheInjector.Arrived;
    ResetEvent(read.hEvent);
    DWORD got = 0;
    if (!ReadFile(TheInjector.Answers, buffer, sizeof buffer, nullptr, &read) && GetLastError() != ERROR_IO_PENDING) {
      return "";  // it ended
    }
    if (WaitForSingleObject(read.hEvent, static_cast<DWORD>(until - now)) != WAIT_OBJECT_0) {
      CancelIo(TheInjector.Answers);  // the wait below then ends at once
    }
    if (!GetOverlappedResult(TheInjector.Answers, &read, &got, TRUE) || got == 0) return "";
    TheInjector.Pending.append(buffer, got);
  }
}

// Loads the import hook into the program `id`, which was started suspended, with the injector
// that StartInjector started. Returns false (the log says why) when it failed.
bool LoadHook(DWORD id) {
  if (TheInjector.Process == nullptr) {
    Write("problem: %s\n", TheInjector.Problem.c_str());
    return false;
  }
  const std::string request = std::to_string(id) + "\n";
  DWORD written = 0;
  const std::string answer =
      WriteFile(TheInjector.Requests, request.data(), static_cast<DWORD>(request.size()), &written, nullptr)
          ? InjectorAnswer()
          : "";
  if (answer == "loaded") return true;
  Write("problem: the hook could not be loaded: %s\n", answer.empty() ? "the injector did not answer" : answer.c_str());
  // An injector that did not answer may be stuck in the middle of a request: the next run starts
  // another.
  if (answer.empty()) StopInjector();
  return false;
}

// Plays one run of `program` with `arguments`: starts it (with the import hook loaded by the
// injector, when `hooked`), answers its dialogs as `steps` say and
// writes them down (with a picture of each into the folder `pictures`, unless it is ""), until it
// ends or the time runs out. `onShown(n)` is called when the n-th dialog appears, before it is
// answered, and `onPoll()` while the driver waits. Returns false when the
// program could not be started.
template <typename OnShown, typename OnPoll>
bool Play(const char* program, const std::string& arguments, const std::vector<Step>& steps,
          const std::string& pictures, bool hooked, OnShown onShown, OnPoll onPoll) {
  std::string commandLine = std::string("\"") + program + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, hooked ? CREATE_SUSPENDED : 0, nullptr,
                      "C:\\", &startup, &started)) {
    Write("problem: cannot start %s (error %lu)\n", program, GetLastError());
    return false;
  }
  if (hooked && !LoadHook(started.dwProcessId)) {
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
  }
  if (hooked) ResumeThread(started.hThread);
  CloseHandle(started.hThread);

  // Answered dialogs that are still open: closing takes a moment.
  size_t shown = 0;
  std::vector<HWND> answered;
  bool ended = false;
  while (!ended && TimeLeft()) {
    onPoll();
    for (size_t i = answered.size(); i-- > 0;) {
      if (!IsWindow(answered[i])) answered.erase(answered.begin() + static_cast<long>(i));
    }
    Search search{started.dwProcessId, &answered};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (search.Found == nullptr) {
      ended = Pause(PollMs, started.hProcess);
      continue;
    }
    const HWND dialog = search.Found;
    const double seen = Elapsed(start);
    // A box over an answered dialog takes the place of that answer (the open-file dialog's "file
    // not found"): once the box is gone, the dialog asks again and is played as the next step.
    const HWND owner = GetWindow(dialog, GW_OWNER);
    for (size_t i = answered.size(); i-- > 0;) {
      if (answered[i] == owner) answered.erase(answered.begin() + static_cast<long>(i));
    }
    ++shown;
    onShown(shown);
    const Step* step = shown <= steps.size() ? &steps[shown - 1] : nullptr;
    if (GetDlgItem(dialog, kFileNameComboId) != nullptr) {
      PlayOpenFile(dialog, step, pictures, shown);
    } else if (GetDlgItem(dialog, kMessageTextId) != nullptr) {
      PlayMessageBox(dialog, step, pictures, shown);
    } else {
      PlayOther(dialog);
    }
    if (Clock) Write("time:    seen %.1f answered %.1f\n", seen, Elapsed(start));
    answered.push_back(dialog);
  }
  if (!ended) {
    Write("problem: the program was still running when the time ran out (%u dialogs answered, %u of them still "
          "open); it was ended\n",
          static_cast<unsigned>(shown), static_cast<unsigned>(answered.size()));
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, INFINITE);
  } else {
    for (size_t i = shown; i < steps.size(); ++i) {
      Write("note: the program ended before script line %d\n", steps[i].Line);
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    Write("exit: %lu\n", status);
  }
  CloseHandle(started.hProcess);
  return true;
}

// Plays the whole run; returns the driver's status.
int Drive(Script* script, const char* program) {
  const std::vector<HANDLE> locks = OpenLocks(*script);
  struct CloseLocks {
    const std::vector<HANDLE>& Handles;
    ~CloseLocks() {
      for (HANDLE handle : Handles) CloseHandle(handle);
    }
  } closeLocks{locks};
  OpenHolds(script);
  // A crash must end the program at once with its exception code, not wait on an error report;
  // the program inherits this mode. Wine ignores it: there the template prefix names a debugger
  // that cannot start (wine-prefix.sh).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  Clock = script->Clock;
  if (Clock) PollMs = kClockPollMs;
  const bool played = Play(
      program, script->Arguments, script->Steps, script->Pictures, !script->Injector.empty(),
      [&](size_t shown) {
        CloseHolds(script, shown);
        if (shown != script->CopyAt) return;
        // The second copy plays to its end while the first one waits at this dialog.
        LinePrefix = "copy: ";
        Play(program, script->CopyArguments, script->CopySteps, "", false, [](size_t) {}, []() {});
        LinePrefix = "";
      },
      [&]() { CloseTimedHolds(script); });
  CloseHolds(script, 0);
  return played ? 0 : 2;
}

}  // namespace

// Plays one run as the script says and writes its log; returns the driver's status.
int PlayRun(const char* scriptPath, const char* logPath, const char* program, int seconds) {
  Deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds > 0 ? seconds : kDefaultSeconds) * 1000;
  LinePrefix = "";
  AtLineStart = true;
  PollMs = kPollMs;
  Clock = false;
  Script script;
  if (!ReadScript(scriptPath, &script)) return 2;
  if (!script.Injector.empty()) StartInjector(script.Injector, script.HookDll);
  Log = std::fopen(logPath, "wb");
  if (Log == nullptr) {
    std::fprintf(stderr, "uidriver: cannot write the log %s\n", logPath);
    return 2;
  }
  const int status = Drive(&script, program);
  std::fclose(Log);
  Log = nullptr;
  return status;
}

// Serves requests from standard input until it ends (see "serve" at the top).
int Serve() {
  // Lines end in "\n" alone, as the caller on Linux reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  std::printf("serving\n");
  std::fflush(stdout);
  char buffer[kTextCapacity];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t equals = line.find('=');
    if (line.rfind("env ", 0) == 0 && equals != std::string::npos) {
      const std::string value = line.substr(equals + 1);
      SetEnvironmentVariableA(line.substr(4, equals - 4).c_str(), value.empty() ? nullptr : value.c_str());
      continue;
    }
    // play <seconds> <script> <log> <program>: the program's path is the rest of the line.
    char script[MAX_PATH] = "", log[MAX_PATH] = "";
    int seconds = 0, used = 0;
    if (std::sscanf(line.c_str(), "play %d %259s %259s %n", &seconds, script, log, &used) != 3 || used == 0) {
      std::printf("unknown request: %s\n", line.c_str());
    } else {
      std::printf("played %d\n", PlayRun(script, log, line.c_str() + used, seconds));
    }
    std::fflush(stdout);
  }
  StopInjector();
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve();
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: uidriver.exe <script file> <log file> <program.exe> [seconds] | serve\n");
    return 2;
  }
  const int status = PlayRun(argv[1], argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : kDefaultSeconds);
  StopInjector();
  return status;
}
