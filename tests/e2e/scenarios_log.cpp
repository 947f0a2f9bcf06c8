// Scenarios of the log of /LOG=: what it says of a run, and a log that cannot be written, that
// ends inside a line, or whose disk is full.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kWinIniOther = "[Applications]\r\nOther=C:\\OTHER\r\n";

}  // namespace

std::vector<Scenario> LogScenarios() {
  std::vector<Scenario> table;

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
                     "start: /LOG=" + kLog,
                     BoxLogged(Welcome(), "OK"),
                     "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{user + "UserLexPath=C:\\TARN\\users\\anna", user + "UserLexFiles=user.tlx",
                                          user + "LastSelectedLex=user.tlx", "user: C:\\TARN\\users\\anna set up",
                                          "user: C:\\TARN\\users\\gone skipped (no such folder)",
                                          BoxLogged(AltK(), "OK"),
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
    s.LogLines = {"start: /S /LOG=" + kLog,
                  BoxLogged(Welcome(), "silent, OK"),
                  "host folder: D:\\Q (WIN.INI)",
                  "box: \"Error\" Quorlin version must be 41 or newer.\\rYour version is 40.\\r\\rYou can download "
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

  {
    // An earlier run's last line was cut short (a crash, or a version that wrote part of a line):
    // this run's lines start on a line of their own.
    Scenario s;
    s.Name = "LogEndingInsideALineGoesOnOnANewLine";
    s.Arguments = "/S /LOG=" + kLog;
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther), File(kLog, "an earlier run, cut sho")};
    s.Changes = Installed("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = std::vector<std::string>{kLaidOut + std::string("an earlier run, cut sho")} +
                 SilentInstallLogged(s.Arguments, "C:\\TARN", "the default");
    table.push_back(s);
  }
  {
    // A log write that stops short (a disk that has just become full) is taken back whole and
    // counts as a lost line, said on the next line.
    Scenario s;
    s.Name = "ShortLogWriteIsTakenBackAndCounted";
    s.Arguments = "/S /LOG=" + kLog;
    // The second write of the run is the log's second line.
    s.Environment = {"LEXORIN_FAULT=WriteFile#2:short"};
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther)};
    s.Changes = Installed("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = SilentInstallLogged(s.Arguments, "C:\\TARN", "the default");
    s.LogLines[1] = "lost: lines not written before this one: 1";
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "a write that stops short is made by the posix layer's fault plan";
    table.push_back(s);
  }
  {
    // A user's folder whose attributes cannot be read (no right to look) may well be there: its
    // user is not set up, and the run says so with the system's code, where a folder that is not
    // there is passed over.
    const std::string anna = "C:\\TARN\\users\\anna";
    Scenario s;
    s.Name = "UserFolderThatCannotBeLookedAtIsAFailureNotASkip";
    s.Arguments = "/S /LOG=" + kLog;
    s.Exit = 5;
    // The run's 22nd look at attributes is the one at Anna's folder.
    s.Environment = {"LEXORIN_FAULT=GetFileAttributes#22"};
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n::users\\gone=\r\n") +
               std::vector<Item>{Folder(anna), WinIni(kWinIniOther)};
    s.Changes = Installed("C:\\TARN");
    s.LogFile = kLog;
    s.LogLines = std::vector<std::string>{"start: " + s.Arguments, BoxLogged(Welcome(), "silent, OK"),
                                          "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{"failed: GetFileAttributes " + anna + ": error 5: " + kSystemText,
                                          "user: C:\\TARN\\users\\gone skipped (no such folder)",
                                          BoxLogged(DoneWithErrors(), "silent, OK"),
                                          "outcome: installed with user errors, exit code 5"};
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "a folder that cannot be looked at is made by the posix layer's fault plan (the tests run as root)";
    table.push_back(s);
  }
  {
    // A user's INI file whose flush fails, and which then cannot be looked at, may hold entries
    // that never reached the disk: the user is not reported set up, and the file's copy and its
    // journal stay for the next run, which keeps the file (it holds every entry of the copy).
    const std::string anna = "C:\\TARN\\users\\anna";
    const std::string annas = "[Mail]\r\nSignature=Anna\r\n";
    Scenario s;
    s.Name = "UserIniThatCannotBeFlushedOrLookedAtIsNotReportedSetUp";
    s.Arguments = "/S /LOG=" + kLog;
    s.Exit = 5;
    // Anna's INI file's flush and its second try fail, then the look at whether it is there.
    s.Environment = {"LEXORIN_FAULT=FlushFileBuffers#11,CreateFile#27,GetFileAttributes#25"};
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File(anna + "\\quorlin.ini", annas), WinIni(kWinIniOther)};
    s.Changes = Installed("C:\\TARN") + UserSetUp(anna) +
                std::vector<Change>{FileNow("C:\\TARN\\lxc.tmp", annas),
                                    FileNow("C:\\TARN\\lxj.tmp", anna + "\\quorlin.ini\r\n")};
    s.LogFile = kLog;
    const std::string user = "entry: " + anna + "\\quorlin.ini [SSCE User] ";
    s.LogLines = std::vector<std::string>{"start: " + s.Arguments, BoxLogged(Welcome(), "silent, OK"),
                                          "host folder: C:\\TARN (the default)"} +
                 PayloadLogged("C:\\TARN") + RegisteredLogged("C:\\TARN") +
                 std::vector<std::string>{user + "UserLexPath=" + anna, user + "UserLexFiles=user.tlx",
                                          user + "LastSelectedLex=user.tlx",
                                          "failed: FlushFileBuffers " + anna + "\\quorlin.ini: error 5: " + kSystemText,
                                          "user: " + anna + " failed (entries not written)",
                                          BoxLogged(DoneWithErrors(), "silent, OK"),
                                          "outcome: installed with user errors, exit code 5"};
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "the failing flush and look are made by the posix layer's fault plan";
    table.push_back(s);
  }
  {
    // A log on a disk that is full for a whole run: not a byte of its 13 lines stays (the first
    // one's start that fitted is taken back), and their count waits in the temporary folder until
    // a later run into the log, with room again, says it.
    const std::string log = "D:\\setup.log";
    const std::string earlier(4088, 'x');
    Scenario s;
    s.Name = "LinesLostToAFullDiskAreCountedByTheNextRun";
    s.Arguments = "/S /LOG=" + log;
    s.SmallDriveD = 64;
    // The filler and the log's one page take the 64 KiB; the log's page has 6 bytes left.
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther), Folder(UserTemp()),
                                                     File("D:\\filler", std::string(60 * 1024, 'f')),
                                                     File(log, earlier + "\r\n")};
    s.Environment = {"TEMP=" + UserTemp()};
    PriorRun full;
    full.Arguments = s.Arguments;
    full.Afterwards = {File("D:\\filler", "")};
    s.Before = {full};
    s.Changes = Installed("C:\\TARN") + std::vector<Change>{FileNow("D:\\filler", "")};
    s.LogFile = log;
    s.LogLines = std::vector<std::string>{kLaidOut + earlier,
                                          "lost: lines not written before this one: 13"} +
                 SilentInstallLogged(s.Arguments, "C:\\TARN", "the default");
    table.push_back(s);
  }
  {
    // A host folder that a person located: the log says so, after the entry that records it.
    Scenario s;
    s.Name = "LogSaysTheFolderWasLocated";
    s.Arguments = "/LOG=" + kLog;
    s.Layout = Host("D:\\Q");
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "D:\\Q")} + Installed("D:\\Q");
    s.LogFile = kLog;
    s.LogLines = std::vector<std::string>{
                     "start: " + s.Arguments,
                     BoxLogged(Welcome(), "OK"),
                     BoxLogged(LocatePrompt(), "OK"),
                     "entry: WIN.INI [Applications] Quorlin=D:\\Q", "host folder: D:\\Q (located)"} +
                 PayloadLogged("D:\\Q") + RegisteredLogged("D:\\Q") +
                 std::vector<std::string>{BoxLogged(AltK(), "OK"),
                                          "outcome: installed, exit code 0"};
    table.push_back(s);
  }
  {
    // A WIN.INI that cannot be written does not stop the installation; the log says that the
    // folder was not recorded, and why.
    Scenario s;
    s.Name = "WinIniThatCannotBeWrittenIsLogged";
    s.Arguments = "/S /LOG=" + kLog + " /D=D:\\Q";
    s.Layout = Host("D:\\Q") + std::vector<Item>{ReadOnly(WinIni(kWinIniOther))};
    s.Changes = Installed("D:\\Q");
    s.LogFile = kLog;
    s.LogLines = SilentInstallLogged(s.Arguments, "D:\\Q", "/D=");
    s.LogLines.insert(s.LogLines.begin() + 2,
                      {"failed: WriteProfileString WIN.INI [Applications] Quorlin: error 5: " + std::string(kSystemText),
                       "entry: WIN.INI [Applications] Quorlin=D:\\Q (could not be written)"});
    table.push_back(s);
  }
  {
    // A removal's outcome is logged as a removal.
    const std::string ini = "[Common]\r\nVersion=42\r\n";
    Scenario s;
    s.Name = "LogOfARemovalSaysRemoved";
    s.Arguments = "/U /S /LOG=" + kLog;
    s.Layout = Host("C:\\TARN", ini);
    PriorRun installation;
    installation.Arguments = "/S";
    s.Before = {installation};
    s.Changes = {FileNow("C:\\TARN\\quorlin.ini", ini)};
    s.LogFile = kLog;
    s.LogLines = {"start: " + s.Arguments,
                  BoxLogged(ConfirmRemoval(), "silent, OK"),
                  "host folder: C:\\TARN (the default)",
                  "entry removed: C:\\TARN\\quorlin.ini [Spell Check] Engine32",
                  "entry removed: C:\\TARN\\quorlin.ini [SSCE] HelpFile",
                  "entry removed: C:\\TARN\\quorlin.ini [SSCE] MainLexPath",
                  "entry removed: C:\\TARN\\quorlin.ini [SSCE] MainLexFiles",
                  "removed: C:\\TARN\\SSCE.HLP",
                  "removed: C:\\TARN\\SSCE5332.dll",
                  "removed: C:\\TARN\\ssceam.tlx",
                  "removed: C:\\TARN\\ssceam2.clx",
                  "box: \"\" Lexorin was removed from Quorlin: 4 files and 4 settings entries.\\r\\rThe users' own "
                  "lexicons (user.tlx) stay. -> silent, OK",
                  "outcome: removed, exit code 0"};
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
