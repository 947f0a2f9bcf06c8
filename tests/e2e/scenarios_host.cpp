// Scenarios of finding the host folder, probing the host INI, and the gates that refuse or hold
// the run.

#include "scenario.h"
#include "../utf16_text.h"

namespace e2e {
namespace {

const std::string kWinIni = "C:\\windows\\win.ini";

Change Recorded(const std::string& folder) { return Ini(kWinIni, "Applications", "Quorlin", folder); }

Box Undetermined() {
  return Failure("Error",
                 "Your Quorlin version could not be determined.\r\rIf you have just now installed it, you need to "
                 "first run it once and then run this program again.");
}

Box TooOld(const std::string& version) {
  return Failure("Error", "Quorlin version must be 41 or newer.\rYour version is " + version +
                              ".\r\rYou can download the newest Quorlin version from " + LEXORIN_DOWNLOAD_SITE);
}

Box WrongWidth() {
  return Failure("Error",
                 "Wrong setup program. \r\rYou have a 16-bit Quorlin and are trying to run the 32-bit Lexorin setup "
                 "program.");
}

Box FolderTooLong() {
  return Failure("Error",
                 "The path of the Quorlin folder is too long.\r\rPlease install Quorlin in a folder with a shorter "
                 "path and then run this program again.");
}

}  // namespace

std::vector<Scenario> HostScenarios() {
  std::vector<Scenario> table;

  // Finding the host folder.
  {
    // A folder named like the host INI is no INI: the user is asked to locate the program.
    Scenario s;
    s.Name = "FolderNamedQuorlinIniStartsLocating";
    s.Layout = {File("C:\\TARN\\quorlinx.exe", "MZ"), Folder("C:\\TARN\\quorlin.ini")};
    s.Steps = {Welcome(), LocatePrompt(), Locate("C:\\TARN\\quorlinx.exe"), Undetermined()};
    s.Changes = {Recorded("C:\\TARN")};
    table.push_back(s);
  }
  {
    // Another program of the host picked in a folder without quorlinx.exe: asked again, and the
    // next dialog opens in that folder (a name typed there without a folder is found in it), with
    // quorlinx.exe proposed. Then the right folder.
    Scenario s;
    s.Name = "LocateLoopUntilTheHostProgramIsFound";
    s.Layout = Host("D:\\Q") + std::vector<Item>{Folder("C:\\TARN"), File("D:\\Old\\quorlin16.exe", "MZ 16")};
    s.Steps = {Welcome(),      LocatePrompt(), Locate("D:\\Old\\quorlin16.exe"), LocatePrompt(), Locate("quorlin16.exe"),
               LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Recorded("D:\\Q")} + Installed("D:\\Q");
    table.push_back(s);
  }
  {
    // The host program at the root of a drive: the folder is the drive alone, "D:".
    Scenario s;
    s.Name = "HostAtDriveRoot";
    s.Layout = Host("D:");
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Recorded("D:")} + Installed("D:");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "CancelInDialogThenInPromptWritesNothing";
    s.Layout = {Folder("C:\\TARN"), WinIni("[Applications]\r\nOther=1\r\n")};
    s.Steps = {Welcome(), LocatePrompt(), Locate(""), LocatePrompt(Answer::Cancel)};
    table.push_back(s);
  }
  {
    // Without any way to show a box, the welcome box lets the run go on, but the locate prompt
    // ends it: the loop never runs on without a person.
    Scenario s;
    s.Name = "PromptThatCannotBeShownEndsTheRun";
    s.NoDisplay = true;
    s.Layout = {Folder("C:\\TARN"), File("D:\\Q\\quorlinx.exe", "MZ")};
    table.push_back(s);
  }
  // A host folder from WIN.INI of 246 characters leaves room for the longest name made in it
  // ("\ssce5332.dll", 13 characters, and a path of 259); a longer one does not, so it cannot be the
  // host's: the user is asked to locate the host, and choosing that folder after all ends the run.
  struct FolderLength {
    const char* Name;
    size_t Length;
    bool Fits;
  };
  for (const FolderLength& row : {FolderLength{"HostFolderOf246Fits", 246, true},
                                  FolderLength{"HostFolderOf247IsTooLong", 247, false},
                                  FolderLength{"HostFolderFromWinIniTooLong", 250, false}}) {
    Scenario s;
    s.Name = row.Name;
    const std::string folder = LongFolder(row.Length);
    s.Layout = Host(folder) + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=" + folder + "\r\n"),
                                                File(folder + "\\q.exe", "MZ")};
    if (row.Fits) {
      s.Steps = {Welcome(), AltK()};
      s.Changes = Installed(folder);
    } else {
      // (The host program's own path there is too long for the dialog: another file is picked.)
      s.Steps = {Welcome(), LocatePrompt(), Locate(folder + "\\q.exe"), FolderTooLong()};
    }
    table.push_back(s);
  }
  {
    // WIN.INI still names a long folder where the host no longer is: the host is located, and its
    // new folder replaces the stale one in WIN.INI.
    Scenario s;
    s.Name = "StaleLongFolderInWinIniIsReplaced";
    s.Layout = Host("D:\\Q") + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=" + LongFolder(249) + "\r\n")};
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Recorded("D:\\Q")} + Installed("D:\\Q");
    table.push_back(s);
  }
  {
    // A program picked in a folder that leaves no room for the files to be made in it: the run
    // ends before the folder is recorded.
    Scenario s;
    s.Name = "HostFolderFromDialogTooLong";
    const std::string folder = LongFolder(248);
    s.Layout = {Folder("C:\\TARN"), File(folder + "\\q.exe", "MZ")};
    s.Steps = {Welcome(), LocatePrompt(), Locate(folder + "\\q.exe"), FolderTooLong()};
    table.push_back(s);
  }

  // The version gate compares texts, not numbers; the width gate comes after it.
  struct Version {
    const char* Name;
    const char* Ini;
    Box Refusal;  // an empty caption: the run passes
  };
  const Box passes;
  for (const Version& version : {
           Version{"41", "[Common]\r\nVersion=41\r\n", passes},
           Version{"42", "[Common]\r\nVersion=42\r\n", passes},
           Version{"40", "[Common]\r\nVersion=40\r\n", TooOld("40")},
           Version{"4IsAPrefixOf41", "[Common]\r\nVersion=4\r\n", TooOld("4")},
           Version{"5SortsAfter41", "[Common]\r\nVersion=5\r\n", passes},
           Version{"100IsReadAs10", "[Common]\r\nVersion=100\r\n", TooOld("10")},
           Version{"FromQuorlinSection", "[Common]\r\nOther=1\r\n[Quorlin]\r\nVersion=45\r\n", passes},
           Version{"CommonWinsOverQuorlin", "[Common]\r\nVersion=39\r\n[Quorlin]\r\nVersion=45\r\n", TooOld("39")},
           // Bytes compare as unsigned: 0x80, the lowest byte above ASCII, sorts after "1".
           Version{"HighByteSortsAfterDigits", "[Common]\r\nVersion=4\x80\r\n", passes},
           Version{"Missing", "[Common]\r\nOther=1\r\n", Undetermined()},
           Version{"WithCarriageReturnsAlone", "[Common]\rVersion=42\r", passes},
           Version{"InBrokenIni", "garbage\x01\x02\r\n[Common\r\nVersion 42\r\n=41\r\n[]\r\n", Undetermined()},
           Version{"OldWith16BitEngineGetsVersionBox",
                   "[Common]\r\nVersion=30\r\n[Spell Check]\r\nEngine16=C:\\TARN\\ssce5316.dll\r\n", TooOld("30")},
           Version{"16BitEngineIsRefused",
                   "[Common]\r\nVersion=42\r\n[Spell Check]\r\nEngine16=C:\\TARN\\ssce5316.dll\r\n", WrongWidth()},
           Version{"Empty16BitEntryPasses", "[Common]\r\nVersion=42\r\n[Spell Check]\r\nEngine16=\r\n", passes},
       }) {
    Scenario s;
    s.Name = std::string("HostVersion") + version.Name;
    s.Layout = Host("C:\\TARN", version.Ini);
    if (version.Refusal.Caption.empty()) {
      s.Steps = {Welcome(), AltK()};
      s.Changes = Installed("C:\\TARN");
    } else {
      s.Steps = {Welcome(), version.Refusal};
    }
    table.push_back(s);
  }

  {
    // Windows reads a UTF-8 byte order mark as three characters of the first line, which is then no
    // section header: the version is not found.
    Scenario s;
    s.Name = "HostVersionAfterByteOrderMarkIsNotRead";
    s.Layout = Host("C:\\TARN", "\xEF\xBB\xBF[Common]\r\nVersion=42\r\n");
    s.Steps = {Welcome(), Undetermined()};
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "Wine takes a UTF-8 byte order mark for an encoding mark (a known Wine difference, see "
                 "tests/differential)";
    table.push_back(s);
  }

  {
    // The host's INI and a user's saved as "Unicode" (UTF-16): read as the code page's text, so
    // the version and the user are found, and written in UTF-16, every other character kept (one
    // that the code page lacks too).
    Scenario s;
    s.Name = "HostAndUserIniInUtf16";
    s.Layout = Host(kHost, Utf16(u"[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n")) +
               std::vector<Item>{File(kAnna + "\\quorlin.ini", Utf16(u"[Mail]\r\nSignature=Anna \u5b57\u00e9\r\n"))};
    s.Steps = {Welcome(), AltK()};
    // The INI files are judged byte for byte.
    s.Changes = {
        Payload(kHost), FileNow(kAnna + "\\user.tlx", "#LID 24941\r\n"),
        FileNow(kHost + "\\quorlin.ini",
                Utf16(u"[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n[Spell Check]\r\n"
                      u"Engine32=C:\\TARN\\ssce5332.dll\r\n[SSCE]\r\nHelpFile=C:\\TARN\\ssce.hlp\r\n"
                      u"MainLexPath=C:\\TARN\r\nMainLexFiles=SSCEAM.TLX,SSCEAM2.CLX\r\n")),
        FileNow(kAnna + "\\quorlin.ini",
                Utf16(u"[Mail]\r\nSignature=Anna \u5b57\u00e9\r\n[SSCE User]\r\nUserLexPath=C:\\TARN\\users\\anna\r\n"
                      u"UserLexFiles=user.tlx\r\nLastSelectedLex=user.tlx\r\n"))};
    table.push_back(s);
  }

  // The host's windows hold the run until they are closed; the whole title counts, in any case.
  struct Held {
    const char* Name;
    const char* Title;
    size_t Waits;  // how often the wait box is answered OK; the window closes before the last OK
  };
  for (const Held& held : {Held{"WaitsWhileQuorlinIsOpen", "Quorlin", 2},  // still open at the first OK
                           Held{"WaitsWhileUserSelectionIsOpen", "Select Quorlin User", 1},
                           Held{"WaitsWhileQUORLINIsOpen", "QUORLIN", 1},
                           Held{"WindowTitleStartingWithQuorlinDoesNotHold", "Quorlin - C:\\TARN", 0}}) {
    Scenario s;
    s.Name = held.Name;
    s.HeldWindow = held.Title;
    s.CloseWindowAtStep = held.Waits > 0 ? 1 + held.Waits : 0;
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome()};
    s.Steps.insert(s.Steps.end(), held.Waits, HostRunning());
    s.Steps.push_back(AltK());
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // The host runs and no box can be shown: the wait box ends the run instead of going round
    // without a person.
    Scenario s;
    s.Name = "WaitBoxThatCannotBeShownEndsTheRun";
    s.HeldWindow = "Quorlin";
    s.NoDisplay = true;
    s.Layout = Host("C:\\TARN");
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "without a display Wine opens no window at all (CreateWindowExA fails), so the host's window "
                 "cannot be held open where no box can be shown";
    table.push_back(s);
  }
  {
    // Cancel while the host runs: only the located folder has been recorded by then.
    Scenario s;
    s.Name = "CancelWhileQuorlinIsOpenWritesOnlyWinIni";
    s.HeldWindow = "Quorlin";
    s.Layout = Host("D:\\Q") + std::vector<Item>{Folder("C:\\TARN")};
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), HostRunning(Answer::Cancel)};
    s.Changes = {Recorded("D:\\Q")};
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
