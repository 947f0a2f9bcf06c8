// Scenarios of the payload's extraction and the final report.

#include "scenario.h"

namespace e2e {

std::vector<Scenario> PayloadScenarios() {
  std::vector<Scenario> table;
  const std::string winIniOtherApp = "[Applications]\r\nOther=C:\\OTHER\r\n";

  {
    Scenario s;
    s.Name = "CancelAtWelcomeWritesNothing";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(winIniOtherApp)};
    s.Steps = {Welcome(Answer::Cancel)};
    table.push_back(s);
  }
  {
    // No "Quorlin" entry in WIN.INI: the folder is C:\TARN, and WIN.INI stays as it was.
    Scenario s;
    s.Name = "FullPayloadInDefaultFolder";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(winIniOtherApp)};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // The typical installation again, with the signed copy of the product.
    Scenario s;
    s.Name = "SignedFullPayloadInDefaultFolder";
    s.Installer = kSignedProduct;
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(winIniOtherApp)};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    s.Skip.Native = true;
    s.Skip.Why = "an Authenticode signature belongs to Windows executables; the native program has none";
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "FullPayloadInFolderFromWinIni";
    s.Layout = Host("D:\\Mail\\Quorlin") +
               std::vector<Item>{WinIni("[Applications]\r\nQuorlin=D:\\Mail\\Quorlin\r\n"), Folder("C:\\TARN")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("D:\\Mail\\Quorlin");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "ReportAsksForDictionaries";
    s.Installer = "no-clx";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), NeedDictionaries()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "FolderNamedLikeDictionaryCounts";
    s.Installer = "no-clx";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Folder("C:\\TARN\\extra.clx")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // Only ".clx" names a dictionary: a file whose extension differs in its last letter does not.
    Scenario s;
    s.Name = "OtherExtensionIsNoDictionary";
    s.Installer = "no-clx";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\notes.cls", "not a dictionary")};
    s.Steps = {Welcome(), NeedDictionaries()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "NoFilesInPayload";
    s.Installer = "no-files";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), NeedDictionaries()};
    s.Changes = Registered("C:\\TARN");
    s.NativeWrites = std::vector<uint32_t>();
    table.push_back(s);
  }
  {
    Scenario s;
    // All of the payload or none of it: the two files before the third stay as they were.
    s.Name = "MissingName003StopsAtThirdFile";
    s.Installer = "missing-name003";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\ssceam.tlx", "old lexicon")};
    s.Steps = {Welcome(), Failure("Internal error", "Resource \"NAME003\" not found. Aborting.")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "NegativeSizeIsRefused";
    s.Installer = "negative-size";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\SSCE5332.dll", "old engine")};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created (wrong size).")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "NegativeSizeWithoutDataReportsMissingData";
    s.Installer = "negative-size-no-data";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), Failure("Internal error", "Resource \"DATA002\" not found. Aborting.")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "ChunkEdgeSizes";
    s.Installer = "chunk-edges";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    std::vector<uint32_t> writes = {0, 16384, 16384, 1};
    writes.insert(writes.end(), 10, 16384);
    writes.push_back(4096);
    writes.push_back(10);
    s.NativeWrites = writes;
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "LargerExistingFileIsReplaced";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\ssce.hlp", std::string(40000, 'x'))};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "ReadOnlyTargetIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{ReadOnly(File("C:\\TARN\\SSCE5332.dll", "old engine"))};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created.")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "HiddenTargetIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Hidden(File("C:\\TARN\\ssce.hlp", "old help"))};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE.HLP could not be created.")};
    table.push_back(s);
  }
  {
    // Another program holds the engine library open without sharing it: the move over it fails,
    // the help file already moved in is taken back, and no temporary file is left.
    Scenario s;
    s.Name = "TargetHeldOpenByAnotherProgramIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\SSCE5332.dll", "engine in use")};
    s.LockedFile = "C:\\TARN\\SSCE5332.dll";
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created.")};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "FolderInPlaceOfTargetIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Folder("C:\\TARN\\ssceam.tlx")};
    s.Steps = {Welcome(), Failure("Fatal error", "ssceam.tlx could not be created.")};
    table.push_back(s);
  }
  {
    // The disk fills while the engine library is written: the old library stays as it was, the
    // help file written before it is not moved in, and no temporary file is left behind.
    Scenario s;
    s.Name = "FullDiskKeepsOldFile";
    s.SmallDriveD = 160;
    s.Layout = Host("D:\\Q") + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=D:\\Q\r\n"),
                                                 File("D:\\Q\\SSCE5332.dll", std::string(60000, 'o'))};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created.")};
    table.push_back(s);
  }
  // The dates are converted with the offset in force now: in December daylight saving is in
  // force in New Zealand and not in New York.
  struct Zone {
    const char* Name;
    const char* TimeZone;
  };
  for (const Zone& zone : {Zone{"DatesInZoneWithDaylightSavingInForceNow", "NZST-12NZDT,M9.5.0,M4.1.0/3"},
                           Zone{"DatesInZoneWestOfGreenwich", "EST5EDT,M3.2.0,M11.1.0"}}) {
    Scenario s;
    s.Name = zone.Name;
    s.TimeZone = zone.TimeZone;
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // The installer usually runs from a downloads folder, where anything may lie. DLLs named like
    // the system DLLs that message boxes, theming and the open-file dialog use are planted beside
    // it; Wine is told to prefer them to its own, as Windows would for DLLs outside its list of
    // known DLLs. version.dll is not among them: Wine's own user32 imports it at start-up, before
    // any code of the program runs, so under Wine no program can keep a planted one out. The
    // host folder is located, so that the open-file dialog is shown too.
    Scenario s;
    s.Name = "PlantedDllsAreNotLoaded";
    s.Layout = Host("D:\\Q") + std::vector<Item>{WinIni(winIniOtherApp)};
    s.PlantedDlls = {"uxtheme.dll", "msimg32.dll", "comctl32.dll", "dwmapi.dll", "propsys.dll"};
    s.Steps = {Welcome(), LocatePrompt(), Locate("D:\\Q\\quorlinx.exe"), AltK()};
    s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "D:\\Q")} + Installed("D:\\Q");
    s.Skip.Native = true;
    s.Skip.Why = "there are no DLLs on Linux";
    table.push_back(s);
  }

  // Damaged resources end the run before any file replaces the one that stands there: the old
  // engine library is kept, the file written before it is not moved in, and no temporary file is
  // left. Bytes whose CRC-32 is not their SUM are found only once they have been written, into the
  // temporary file.
  struct Damage {
    const char* Name;
    const char* Installer;
    const char* Resource;
  };
  for (const Damage& damage : {Damage{"DataShorterThanSize", "damaged-data", "DATA002"},
                               Damage{"TimeShorterThanFourBytes", "damaged-time", "TIME002"},
                               Damage{"SizeShorterThanFourBytes", "damaged-size", "SIZE002"},
                               Damage{"NameWithoutNul", "damaged-name", "NAME002"},
                               Damage{"NameLeadingOutOfFolder", "escaping-name", "NAME002"},
                               Damage{"NameLeadingOutOfFolderBySlash", "escaping-slash-name", "NAME002"},
                               // The first name, of 200 characters, is the longest allowed.
                               Damage{"NameOf201CharactersAfterOneOf200", "name-lengths", "NAME002"},
                               Damage{"EmptyFilesResource", "damaged-files", "FILES"},
                               // A bit flipped in the middle of a block of three chunks.
                               Damage{"DataBitFlipped", "damaged-data-bit", "DATA002"},
                               // A bit flipped in the last byte that the size covers.
                               Damage{"DataLastByteFlipped", "damaged-data-last-byte", "DATA002"},
                               // No sum: the data cannot be vouched for.
                               Damage{"SumMissing", "missing-sum002", "DATA002"},
                               // A sum of the wrong length names itself.
                               Damage{"SumShorterThanFourBytes", "damaged-sum-short", "SUM002"},
                               Damage{"SumLongerThanFourBytes", "damaged-sum-long", "SUM002"}}) {
    Scenario s;
    s.Name = std::string("Damaged") + damage.Name;
    s.Installer = damage.Installer;
    s.Layout = Host("C:\\TARN\\Q") + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=C:\\TARN\\Q\r\n"),
                                                       File("C:\\TARN\\Q\\SSCE5332.dll", "old engine")};
    s.Steps = {Welcome(),
               Failure("Internal error", std::string("Resource \"") + damage.Resource + "\" is damaged. Aborting.")};
    table.push_back(s);
  }
  {
    // A byte of DATA beyond its size is not part of the file, nor of its sum: damage there
    // changes nothing.
    Scenario s;
    s.Name = "DataPastSizeIsNotChecked";
    s.Installer = "data-past-size";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }

  // A payload file of 144 characters in host folders that are otherwise long enough: its path has
  // 259 characters, the longest that fits, or more.
  struct TargetPath {
    const char* Name;
    size_t FolderLength;
    bool Fits;
  };
  for (const TargetPath& target : {TargetPath{"PayloadTargetPathOf259Fits", 114, true},
                                   TargetPath{"PayloadTargetPathOf260IsRefused", 115, false},
                                   TargetPath{"PayloadNameTooLongForFolder", 120, false}}) {
    Scenario s;
    s.Name = target.Name;
    s.Installer = "long-name";
    const std::string folder = LongFolder(target.FolderLength);
    s.Layout = Host(folder) + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=" + folder + "\r\n")};
    if (target.Fits) {
      s.Steps = {Welcome(), NeedDictionaries()};
      s.Changes = Installed(folder);
    } else {
      s.Steps = {Welcome(),
                 Failure("Fatal error", std::string(140, 'n') + ".dat could not be created (path too long).")};
    }
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
