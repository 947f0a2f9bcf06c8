// Scenarios of the options for administrators: silent runs, a given host folder, the wait for the
// host, the log, the exit codes, the list of options and one copy at a time.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kWinIniOther = "[Applications]\r\nOther=C:\\OTHER\r\n";

// The list of options, after the option that could not be read when one is given.
Box Options(const std::string& badOption = "") {
  const std::string list =
      "lexorin-setup [/U] [/S] [/WAIT=seconds] [/LOG=file] [/D=folder]\r\r"
      "/U\tRemove Lexorin: its files and entries that nobody changed since; the users' own lexicons stay.\r"
      "/S\tSilent: no boxes. Questions are answered OK; the run ends when Quorlin is not found or is still "
      "running.\r"
      "/WAIT=n\tWith /S: wait up to n seconds for Quorlin to be closed (0 if not given).\r"
      "/LOG=file\tAppend one line per event to the file.\r"
      "/D=folder\tThe Quorlin folder (it must hold quorlinx.exe). The last option; it may hold blanks.\r"
      "/?\tShow this list.\r\r"
      "Exit codes when an option is given: 0 installed (removed), 1 cancelled, 2 Quorlin not found, 3 Quorlin "
      "refused (version, 16-bit), 4 Quorlin still running, 5 installed with errors for some users (removed, some "
      "kept), 6 failed.";
  if (badOption.empty()) return Box{"Lexorin", list};
  return Failure("Lexorin", "This option cannot be read: " + badOption + "\r\r" + list);
}

// The log's lines of the four payload files written into `folder`.
std::vector<std::string> PayloadLogged(const std::string& folder) {
  return {"file: " + folder + "\\SSCE.HLP, 17613 bytes, 2001-05-29 11:07:50",
          "file: " + folder + "\\SSCE5332.dll, 167936 bytes, 2001-05-31 14:41:00",
          "file: " + folder + "\\ssceam.tlx, 7691 bytes, 1996-11-01 00:00:00",
          "file: " + folder + "\\ssceam2.clx, 325094 bytes, 2001-05-30 17:18:52"};
}

// The log's lines of the four engine entries.
std::vector<std::string> RegisteredLogged(const std::string& folder) {
  const std::string ini = "entry: " + folder + "\\quorlin.ini ";
  return {ini + "[Spell Check] Engine32=" + folder + "\\ssce5332.dll", ini + "[SSCE] HelpFile=" + folder + "\\ssce.hlp",
          ini + "[SSCE] MainLexPath=" + folder, ini + "[SSCE] MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX"};
}

// A box's text as the log writes it: each carriage return as "\r".
std::string Logged(const std::string& text) {
  std::string logged;
  for (char c : text) logged += c == '\r' ? std::string("\\r") : std::string(1, c);
  return logged;
}

}  // namespace

std::vector<Scenario> AdminScenarios() {
  std::vector<Scenario> table;

  // Silent runs: no box and no dialog; the exit code tells the outcome.
  {
    Scenario s;
    s.Name = "SilentInstallIntoDefaultFolder";
    s.Arguments = "/S";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther)};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // The folder may hold blanks without quotes; it is recorded as a located folder is.
    Scenario s;
    s.Name = "SilentInstallIntoGivenFolder";
    s.Arguments = "/S /D=D:\\Mail Programs\\Quorlin";
    s.Layout = Host("D:\\Mail Programs\\Quorlin") + Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther)};
    s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "D:\\Mail Programs\\Quorlin")} +
                Installed("D:\\Mail Programs\\Quorlin");
    table.push_back(s);
  }
  {
    // Neither WIN.INI's folder nor the default holds the host, and nobody can be asked.
    Scenario s;
    s.Name = "SilentWithoutHostEndsNotFound";
    s.Arguments = "/S";
    s.Exit = 2;
    s.Layout = {WinIni("[Applications]\r\nQuorlin=D:\\Gone\r\n"), File("C:\\TARN\\quorlinx.exe", "MZ")};
    table.push_back(s);
  }
  {
    // A given folder must hold the host program, as one chosen in the dialog must.
    Scenario s;
    s.Name = "SilentGivenFolderWithoutHostProgramEndsNotFound";
    s.Arguments = "/S /D=D:\\Q";
    s.Exit = 2;
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("D:\\Q\\quorlin.ini", "[Common]\r\nVersion=42\r\n")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "SilentGateRefusal";
    s.Arguments = "/S";
    s.Exit = 3;
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=40\r\n");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "SilentWhileQuorlinIsOpenGivesUpAtOnce";
    s.Arguments = "/S /WAIT=0";
    s.Exit = 4;
    s.HeldWindow = "Quorlin";
    s.Layout = Host("C:\\TARN");
    table.push_back(s);
  }
  {
    // The host's window closes a second after the installer logged that it waits; the run waits for
    // it and installs.
    Scenario s;
    s.Name = "SilentWaitsUntilQuorlinIsClosed";
    s.Arguments = "/S /WAIT=2 /LOG=" + kLog;
    s.HeldWindow = "Quorlin";
    s.CloseWindowAfterMs = 1000;
    s.Layout = Host("C:\\TARN");
    s.Changes = Installed("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = std::vector<std::string>{
                     "start: <time>, options: " + s.Arguments,
                     "box \"Lexorin\": Installation of Lexorin for 32-bit Quorlin is about to begin. -> silent, OK",
                     "host folder: C:\\TARN (the default)", "wait: Quorlin is open; waiting for it to be closed",
                     "wait: Quorlin was closed"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{"box \"\": Installation completed successfully.\\r\\rYou can spell-checK a "
                                          "new text in Quorlin by pressing Alt-K. -> silent, OK",
                                          "outcome: installed, exit code 0"};
    table.push_back(s);
  }
  {
    // No box can be shown at all, and none is needed.
    Scenario s;
    s.Name = "SilentRunWithoutDisplayInstalls";
    s.Arguments = "/S";
    s.NoDisplay = true;
    s.Layout = Host("C:\\TARN");
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }

  // The log.
  {
    // A typical interactive run with a log: every box with its answer, the host folder and where
    // it came from, every file, every entry, every user, and the outcome.
    Scenario s;
    s.Name = "LogOfTypicalRun";
    s.Arguments = "/LOG=" + kLog;
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n::users\\gone=\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\users\\anna")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\anna");
    s.LogFile = kLog;
    const std::string user = "entry: C:\\TARN\\users\\anna\\quorlin.ini [SSCE User] ";
    s.LogLines = std::vector<std::string>{
                     "start: <time>, options: /LOG=" + kLog,
                     "box \"Lexorin\": Installation of Lexorin for 32-bit Quorlin is about to begin. -> OK",
                     "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{user + "UserLexPath=C:\\TARN\\users\\anna", user + "UserLexFiles=user.tlx",
                                          user + "LastSelectedLex=user.tlx", "user: C:\\TARN\\users\\anna set up",
                                          "user: C:\\TARN\\users\\gone skipped (no such folder)",
                                          "box \"\": Installation completed successfully.\\r\\rYou can spell-checK a "
                                          "new text in Quorlin by pressing Alt-K. -> OK",
                                          "outcome: installed, exit code 0"};
    table.push_back(s);
  }
  {
    // A silent run refused by a gate: the box that nobody saw is in the log.
    Scenario s;
    s.Name = "LogOfRefusedSilentRun";
    s.Arguments = "/S /LOG=" + kLog;
    s.Exit = 3;
    s.Layout = Host("D:\\Q", "[Common]\r\nVersion=40\r\n") +
               std::vector<Item>{WinIni("[Applications]\r\nQuorlin=D:\\Q\r\n")};
    s.LogFile = kLog;
    s.LogLines = {"start: <time>, options: /S /LOG=" + kLog,
                  "box \"Lexorin\": Installation of Lexorin for 32-bit Quorlin is about to begin. -> silent, OK",
                  "host folder: D:\\Q (WIN.INI)",
                  "box \"Error\": Quorlin version must be 41 or newer.\\rYour version is 40.\\r\\rYou can download "
                  "the newest Quorlin version from " LEXORIN_DOWNLOAD_SITE " -> silent, OK",
                  "outcome: refused by a gate, exit code 3"};
    table.push_back(s);
  }

  // A log that cannot be written changes nothing of the run: a read-only log keeps its lines, a
  // log in a folder that does not exist is not made.
  struct UnwritableLog {
    const char* Name;
    std::string Path;
    std::vector<Item> Layout;
  };
  for (const UnwritableLog& log :
       {UnwritableLog{"ReadOnlyLogDoesNotStopTheRun", kLog, {ReadOnly(File(kLog, "an earlier run\r\n"))}},
        UnwritableLog{"LogInMissingFolderDoesNotStopTheRun", "C:\\no such folder\\setup.log", {}}}) {
    Scenario s;
    s.Name = log.Name;
    s.Arguments = "/S /LOG=\"" + log.Path + "\"";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther)} + log.Layout;
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }

  // The list of options, options that cannot be read, and a run cancelled with options: nothing
  // is installed, and the exit code tells which.
  struct Refused {
    const char* Name;
    const char* Arguments;
    int Exit;
    Step Shown;
  };
  for (const Refused& row : {Refused{"OptionsAreListed", "/?", 1, Options()},
                             Refused{"UnreadableOptionIsShown", "/WAIT=soon", 6, Options("/WAIT=soon")},
                             Refused{"CancelWithOptionsEndsCancelled", "/WAIT=5", 1, Welcome(Answer::Cancel)}}) {
    Scenario s;
    s.Name = row.Name;
    s.Arguments = row.Arguments;
    s.Exit = row.Exit;
    s.Layout = Host("C:\\TARN");
    s.Steps = {row.Shown};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "UnknownOptionIsRefused";
    s.Arguments = "/S /LOG=" + kLog + " /Q";
    s.Exit = 6;
    s.Layout = Host("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = {"start: <time>, options: " + s.Arguments,
                  "box \"Lexorin\": " + Logged(Options("/Q").Text) + " -> silent, OK", "outcome: failed, exit code 6"};
    table.push_back(s);
  }
  {
    // A given folder without the host program, in a run with a person: the person is asked to
    // locate it.
    Scenario s;
    s.Name = "GivenFolderWithoutHostProgramIsLocated";
    s.Arguments = "/D=D:\\Old";
    s.Layout = Host("D:\\Q") + std::vector<Item>{Folder("D:\\Old")};
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "D:\\Q")} + Installed("D:\\Q");
    table.push_back(s);
  }

  // One copy at a time: a second copy started while the first shows its welcome box is turned
  // away, with a box or, silent, with its exit code and a log line; the first goes on undisturbed.
  struct Second {
    const char* Name;
    std::string Arguments;
    std::vector<Step> Steps;
    int Exit;
    std::vector<std::string> LogLines;
  };
  for (const Second& second :
       {Second{"SecondCopyIsTurnedAway", "", {AlreadyRunning()}, 0, {}},
        Second{"SilentSecondCopyIsTurnedAway", "/S /LOG=" + kLog, {}, 6,
               {"start: <time>, options: /S /LOG=" + kLog,
                "box \"Lexorin\": Lexorin setup is already running. -> silent, OK", "outcome: failed, exit code 6"}}}) {
    Scenario s;
    s.Name = second.Name;
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    s.Second.AtStep = 1;
    s.Second.Arguments = second.Arguments;
    s.Second.Steps = second.Steps;
    s.Second.Exit = second.Exit;
    if (!second.LogLines.empty()) s.LogFile = kLog;
    s.LogLines = second.LogLines;
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
