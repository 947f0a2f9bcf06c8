// Scenarios of reading the command line: options in quotes as deployment tools write them, empty
// arguments, a host folder made full, a log that would land on the installation's own files, and
// every option at its edge. The options are read by the same code on every backend: rows that
// only read the command line run natively, those that meet the system (quoting as Windows passes
// it, full paths, the temporary folder) on every backend.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kLog = "C:\\setup.log";
const std::string kWinIniOther = "[Applications]\r\nOther=C:\\OTHER\r\n";
const std::string kOptionsOnly = "the options are read by the same code on every backend";

// A host in `folder`, installed silently from a command line that names it with /D=: WIN.INI
// records it, and the log says it was given.
Scenario GivenFolderInstalled(const std::string& name, const std::string& arguments, const std::string& folder,
                              const std::string& log) {
  Scenario s;
  s.Name = name;
  s.Arguments = arguments;
  s.Layout = Host(folder) + Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther), Folder("C:\\my logs")};
  s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", folder)} + Installed(folder);
  if (!log.empty()) {
    s.LogFile = log;
    s.LogLines = SilentInstallLogged(arguments, folder, "/D=");
    // The given folder is recorded in WIN.INI before it is logged as the host folder.
    s.LogLines.insert(s.LogLines.begin() + 2, "entry: WIN.INI [Applications] Quorlin=" + folder);
  }
  return s;
}

void NativeOnly(Scenario* s) {
  s->Skip.Wine = s->Skip.Shipped = true;
  s->Skip.Why = kOptionsOnly;
}

}  // namespace

std::vector<Scenario> OptionScenarios() {
  std::vector<Scenario> table;

  // Options in double quotes, with the command line exactly as the tools write it: PowerShell's
  // Start-Process -ArgumentList '/S','/D=C:\Other Place' and Wine's start quote a whole argument
  // that holds blanks; a winget manifest's switches quote the value.
  struct Quoted {
    const char* Name;
    std::string Arguments;
    std::string Log;
  };
  for (const Quoted& row :
       {Quoted{"FolderQuotedWholeAsPowerShellWritesIt", "/S \"/D=C:\\Other Place\"", ""},
        Quoted{"OptionsQuotedWholeMayComeInAnyOrder",
               "\"/D=C:\\Other Place\" \"/LOG=C:\\my logs\\setup.log\" /S", "C:\\my logs\\setup.log"},
        Quoted{"ValuesQuotedAsTheWingetManifestWritesThem",
               "/S /LOG=\"C:\\my logs\\setup.log\" /D=\"C:\\Other Place\"", "C:\\my logs\\setup.log"}}) {
    table.push_back(GivenFolderInstalled(row.Name, row.Arguments, "C:\\Other Place", row.Log));
  }

  // An empty argument ("") is passed over: with others, and alone, when the run is the
  // interactive one.
  {
    Scenario s = GivenFolderInstalled("EmptyArgumentIsPassedOver", "/S \"\" /LOG=" + kLog + " /D=C:\\Q", "C:\\Q", kLog);
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "EmptyArgumentAloneIsTheInteractiveRun";
    s.Arguments = "\"\"";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }

  // A folder given relative to the current one (C:\ for the installer under test), relative to a
  // drive's, with a separator at its end, or as a device path, is made full: WIN.INI, the host's
  // entries and the log name the full folder.
  struct Typed {
    const char* Name;
    const char* Folder;
  };
  for (const Typed& row : {Typed{"RelativeFolderIsMadeFull", "Mail\\Q"},
                           Typed{"FolderRelativeToTheDriveIsMadeFull", "C:Mail\\Q"},
                           Typed{"FolderWithDotsIsMadeFull", "..\\Mail\\.\\Q"},
                           Typed{"FolderWithASeparatorAtItsEndIsCut", "C:\\Mail\\Q\\"},
                           Typed{"DevicePathFolderIsMadeFull", "\\\\?\\C:\\Mail\\Q"}}) {
    const std::string arguments = "/S /LOG=" + kLog + " /D=" + row.Folder;
    table.push_back(GivenFolderInstalled(row.Name, arguments, "C:\\Mail\\Q", kLog));
  }
  // A drive's root is the drive alone, as when the host is found there: the engine's path then
  // takes one separator ("D:\ssce5332.dll"), not two.
  table.push_back(GivenFolderInstalled("FolderAtTheRootOfADriveIsTheDriveAlone", "/S /LOG=" + kLog + " /D=D:\\", "D:", kLog));

  // A bare /LOG writes lexorin-setup.log into the user's temporary folder.
  {
    Scenario s;
    s.Name = "BareLogWritesIntoTheTemporaryFolder";
    s.Arguments = "/S /LOG";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther), Folder(UserTemp())};
    s.Environment = {"TEMP=" + UserTemp()};
    s.Changes = Installed("C:\\TARN");
    s.LogFile = UserTemp() + "\\lexorin-setup.log";
    s.LogLines = SilentInstallLogged(s.Arguments, "C:\\TARN", "the default");
    table.push_back(s);
  }

  // A log that names a file which the installation reads or writes (compared as Windows compares
  // full paths) is refused before anything is written, with the list of options: a line in it
  // would damage the file. The engine's row runs on every backend; the others read the same check.
  struct Landing {
    const char* Name;
    const char* Log;
    const char* Full;
    bool Everywhere;
  };
  for (const Landing& row :
       {Landing{"LogOntoTheEngineIsRefused", "C:\\TARN\\ssce5332.dll", "C:\\TARN\\ssce5332.dll", true},
        Landing{"LogOntoAPayloadFileWithATrailingDotIsRefused", "C:\\TARN\\SSCE.HLP.", "C:\\TARN\\SSCE.HLP", false},
        Landing{"LogOntoALexiconsStreamIsRefused", "C:\\TARN\\ssceam.tlx::$DATA", "C:\\TARN\\ssceam.tlx::$DATA",
                false},
        Landing{"LogOntoTheHostProgramIsRefused", "C:\\TARN\\quorlinx.exe", "C:\\TARN\\quorlinx.exe", false},
        Landing{"LogOntoTheHostIniIsRefused", "c:\\tarn\\.\\QUORLIN.INI", "c:\\tarn\\QUORLIN.INI", false},
        Landing{"LogOntoWinIniIsRefused", "C:\\windows\\win.ini", "C:\\windows\\win.ini", false},
        Landing{"LogOntoAUsersIniIsRefused", "C:\\TARN\\users\\anna\\quorlin.ini", "C:\\TARN\\users\\anna\\quorlin.ini",
                false},
        Landing{"LogOntoAUsersLexiconIsRefused", "C:\\TARN\\users\\anna\\user.tlx", "C:\\TARN\\users\\anna\\user.tlx",
                false}}) {
    Scenario s;
    s.Name = row.Name;
    s.Arguments = std::string("/LOG=") + row.Log;
    s.Exit = 6;
    s.Layout = Host("C:\\TARN", "[Common]\r\nVersion=42\r\n[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{WinIni(kWinIniOther), File("C:\\TARN\\ssce5332.dll", "an older engine"),
                                 File("C:\\TARN\\users\\anna\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n"),
                                 File("C:\\TARN\\users\\anna\\user.tlx", "#LID 24941\r\nanna's words\r\n")};
    s.Steps = {OptionRefusal(std::string("The log cannot be a file that the installation reads or writes: ") + row.Full)};
    if (!row.Everywhere) NativeOnly(&s);
    table.push_back(s);
  }

  // Options that cannot be read, each at its edge: the first one is shown, cut to 63 characters.
  struct Unreadable {
    const char* Name;
    std::string Arguments;
    std::string Shown;
  };
  const std::string long63 = "/" + std::string(62, 'x');
  for (const Unreadable& row :
       {Unreadable{"WordThatOnlyStartsWithAnOptionIsRefused", "/SILENT", "/SILENT"},
        Unreadable{"OptionWithTextGluedOnIsRefused", "/Sx", "/Sx"},
        Unreadable{"WaitWithoutDigitsIsRefused", "/WAIT=", "/WAIT="},
        Unreadable{"WaitOfADayAndASecondIsRefused", "/WAIT=86401", "/WAIT=86401"},
        Unreadable{"FolderOfNothingIsRefused", "/D=", "/D="},
        Unreadable{"FolderOfBlanksIsRefused", "/D=   ", "/D="},
        Unreadable{"LogOfNothingIsRefused", "/LOG=", "/LOG="},
        Unreadable{"LogWithoutItsClosingQuoteIsRefused", "/LOG=\"C:\\my logs\\x.log /S",
                   "/LOG=\"C:\\my logs\\x.log /S"},
        Unreadable{"TextGluedAfterAClosingQuoteIsRefused", "/LOG=\"C:\\my logs\\x.log\"x /U",
                   "/LOG=\"C:\\my logs\\x.log\"x"},
        Unreadable{"OptionQuotedWholeWithTextGluedOnIsRefused", "\"/S\"x", "\"/S\"x"},
        Unreadable{"OptionQuotedWholeWithoutItsClosingQuoteIsRefused", "\"/D=C:\\Other Place",
                   "\"/D=C:\\Other Place"},
        Unreadable{"QuoteInsideAnOptionIsRefused", "/LOG=C:\\a\"b\"", "/LOG=C:\\a\"b\""},
        Unreadable{"FirstOfTwoUnreadableOptionsIsShown", "/Q /WAIT=soon", "/Q"},
        Unreadable{"UnreadableOptionOf63CharactersIsShownWhole", long63, long63},
        Unreadable{"UnreadableOptionOf64CharactersIsShownCut", long63 + "y", long63}}) {
    Scenario s;
    s.Name = row.Name;
    s.Arguments = row.Arguments;
    s.Exit = 6;
    s.Layout = Host("C:\\TARN");
    // Not silent, so that the box shows which option it names.
    s.Steps = {OptionList(row.Shown)};
    NativeOnly(&s);
    table.push_back(s);
  }

  // Options that are read, each at its edge.
  {
    // In lower case, with a wait of a day (the most), and a folder whose blanks at its end are cut.
    Scenario s = GivenFolderInstalled("OptionsInLowerCaseAtTheirEdges", "/s /wait=86400 /log=" + kLog + " /d=C:\\Q   ",
                                      "C:\\Q", kLog);
    NativeOnly(&s);
    table.push_back(s);
  }
  {
    // A quoted log name is the name without its quotes.
    Scenario s;
    s.Name = "QuotedLogNameIsTheNameWithoutItsQuotes";
    s.Arguments = "/S /LOG=\"C:\\my logs\\setup.log\"";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(kWinIniOther), Folder("C:\\my logs")};
    s.Changes = Installed("C:\\TARN");
    s.LogFile = "C:\\my logs\\setup.log";
    s.LogLines = SilentInstallLogged(s.Arguments, "C:\\TARN", "the default");
    NativeOnly(&s);
    table.push_back(s);
  }

  // A given folder must leave room for the names made in it, as a found one must.
  struct GivenLength {
    const char* Name;
    size_t Length;
  };
  for (const GivenLength& row : {GivenLength{"GivenFolderOf246Fits", 246}, GivenLength{"GivenFolderOf247IsRefused", 247}}) {
    const std::string folder = LongFolder(row.Length);
    Scenario s;
    s.Name = row.Name;
    s.Arguments = "/D=" + folder;
    s.Layout = Host(folder);
    if (row.Length == 246) {
      s.Steps = {Welcome(), AltK()};
      s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", folder)} + Installed(folder);
    } else {
      s.Exit = 6;
      s.Steps = {Welcome(), Failure("Error",
                                    "The path of the Quorlin folder is too long.\r\rPlease install Quorlin in a folder "
                                    "with a shorter path and then run this program again.")};
    }
    NativeOnly(&s);
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
