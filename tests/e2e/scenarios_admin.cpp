// Scenarios of the options for administrators: silent runs, a given host folder, the wait for the
// host, the exit codes, the list of options and one copy at a time.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kWinIniOther = "[Applications]\r\nOther=C:\\OTHER\r\n";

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
    // /WAIT=0 looks once and gives up at once: no line of a wait.
    Scenario s;
    s.Name = "SilentWhileQuorlinIsOpenGivesUpAtOnce";
    s.Arguments = "/S /WAIT=0 /LOG=" + kLog;
    s.Exit = 4;
    s.HeldWindow = "Quorlin";
    s.Layout = Host("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = {"start: " + s.Arguments,
                  BoxLogged(Welcome(), "silent, OK"),
                  "host folder: C:\\TARN (the default)",
                  BoxLogged(HostRunning(), "silent, Cancel"),
                  "outcome: host still running, exit code 4"};
    table.push_back(s);
  }
  {
    // Without /S a person is there: /WAIT= changes nothing, and the wait box asks at once (a wait
    // of a day first would end the run by its time limit).
    Scenario s;
    s.Name = "WaitWithoutSilentStillAsks";
    s.Arguments = "/WAIT=86400";
    s.HeldWindow = "Quorlin";
    s.CloseWindowAtStep = 2;
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), HostRunning(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // With options, a person's Cancel at the wait box ends with 1, as at the welcome box.
    Scenario s;
    s.Name = "CancelAtTheWaitBoxWithOptionsEndsCancelled";
    s.Arguments = "/WAIT=5";
    s.Exit = 1;
    s.HeldWindow = "Quorlin";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), HostRunning(Answer::Cancel)};
    table.push_back(s);
  }
  {
    // And at the locate prompt.
    Scenario s;
    s.Name = "CancelAtTheLocatePromptWithOptionsEndsCancelled";
    s.Arguments = "/LOG=" + kLog;
    s.Exit = 1;
    s.Layout = Host("D:\\Q");
    s.Steps = {Welcome(), LocatePrompt(Answer::Cancel)};
    s.LogFile = kLog;
    s.LogLines = {"start: " + s.Arguments,
                  BoxLogged(Welcome(), "OK"),
                  BoxLogged(LocatePrompt(), "Cancel"),
                  "outcome: cancelled, exit code 1"};
    table.push_back(s);
  }
  {
    // A user who cannot be set up ends a silent installation with 5, and the log says what failed,
    // with the system's code and words.
    const std::string anna = "C:\\TARN\\users\\anna";
    Scenario s;
    s.Name = "SilentInstallWithAUserNotSetUpEndsWithFive";
    s.Arguments = "/S /LOG=" + kLog;
    s.Exit = 5;
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{ReadOnly(Folder(anna)), File(anna + "\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n")};
    s.Changes = Installed("C:\\TARN") + UserSetUp(anna, "");
    s.LogFile = kLog;
    const std::string user = "entry: " + anna + "\\quorlin.ini [SSCE User] ";
    s.LogLines = std::vector<std::string>{
                     "start: " + s.Arguments,
                     BoxLogged(Welcome(), "silent, OK"),
                     "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{"failed: CreateFile " + anna + "\\lxu.tmp: error 5: " + kSystemText,
                                          user + "UserLexPath=" + anna, user + "UserLexFiles=user.tlx",
                                          user + "LastSelectedLex=user.tlx", "user: " + anna + " failed (no lexicon)",
                                          BoxLogged(DoneWithErrors(), "silent, OK"),
                                          "outcome: installed with user errors, exit code 5"};
    table.push_back(s);
  }
  {
    // A host INI that cannot be written ends a silent run with 6 after the payload is in place;
    // the log names the file and the system's code and words.
    Scenario s;
    s.Name = "SilentRunWithReadOnlyHostIniEndsWithSixAndSaysWhy";
    s.Arguments = "/S /LOG=" + kLog;
    s.Exit = 6;
    s.Layout = {File("C:\\TARN\\quorlinx.exe", "MZ"), ReadOnly(File("C:\\TARN\\quorlin.ini", "[Common]\r\nVersion=42\r\n"))};
    s.Changes = {Payload("C:\\TARN")};
    s.LogFile = kLog;
    s.LogLines = std::vector<std::string>{
                     "start: " + s.Arguments,
                     BoxLogged(Welcome(), "silent, OK"),
                     "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") +
                 std::vector<std::string>{
                     "failed: WritePrivateProfileString C:\\TARN\\quorlin.ini: error 5: " + std::string(kSystemText),
                     "entry: C:\\TARN\\quorlin.ini [Spell Check] Engine32=C:\\TARN\\ssce5332.dll (could not be written)",
                     "box: \"Fatal error\" The spelling engine could not be registered: C:\\TARN\\quorlin.ini could not "
                     "be written. -> silent, OK",
                     "outcome: failed, exit code 6"};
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
                     "start: " + s.Arguments,
                     BoxLogged(Welcome(), "silent, OK"),
                     "host folder: C:\\TARN (the default)", "wait: Quorlin is open; waiting for it to be closed",
                     "wait: Quorlin was closed"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{BoxLogged(AltK(), "silent, OK"), "outcome: installed, exit code 0"};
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

  // The list of options, options that cannot be read, and a run cancelled with options: nothing
  // is installed, and the exit code tells which.
  struct Refused {
    const char* Name;
    const char* Arguments;
    int Exit;
    Step Shown;
  };
  for (const Refused& row : {Refused{"OptionsAreListed", "/?", 1, OptionList()},
                             Refused{"UnreadableOptionIsShown", "/WAIT=soon", 6, OptionList("/WAIT=soon")},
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
    s.LogLines = {"start: " + s.Arguments,
                  BoxLogged(OptionList("/Q"), "silent, OK"), "outcome: failed, exit code 6"};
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
        Second{"SilentSecondCopyIsTurnedAway", "/S /LOG=" + kLog, {}, 7,
               {"start: /S /LOG=" + kLog,
                BoxLogged(AlreadyRunning(), "silent, OK"),
                "outcome: another copy running, exit code 7"}}}) {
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
