// The table of end-to-end scenarios (scenario.h): the helpers that write it, and its first part,
// the payload's extraction and the final report.

#include <algorithm>

#include "scenario.h"

namespace e2e {

// The other fields keep their defaults: writable, not hidden, Modified 0 (the usual date).
Item File(const std::string& path, const std::string& bytes) {
  Item item;
  item.Path = path;
  item.Bytes = bytes;
  return item;
}

Item Folder(const std::string& path) {
  Item item;
  item.Type = Item::Kind::Folder;
  item.Path = path;
  return item;
}

Item Fifo(const std::string& path) {
  Item item;
  item.Type = Item::Kind::Fifo;
  item.Path = path;
  return item;
}

// The target goes into Bytes, the field Item uses for a link's destination.
Item Link(const std::string& path, const std::string& target) {
  Item item;
  item.Type = Item::Kind::Link;
  item.Path = path;
  item.Bytes = target;
  return item;
}

// ReadOnly and Hidden take the item by value and return the changed copy, so they wrap a helper
// directly: ReadOnly(File(...)).
Item ReadOnly(Item item) {
  item.ReadOnly = true;
  return item;
}

Item Hidden(Item item) {
  item.Hidden = true;
  return item;
}

Item WinIni(const std::string& bytes) { return File("C:\\windows\\win.ini", bytes); }

// Two files: the program and its INI. The INI defaults to a single [Common] section.
std::vector<Item> Host(const std::string& folder, const std::string& ini) {
  return {File(folder + "\\quorlinx.exe", "MZ stand-in for the host program\r\n"), File(folder + "\\quorlin.ini", ini)};
}

// For vectors of Item, this non-template overload wins over the header's template of equal match.
// It appends in the same way.
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A count of -1 means the whole payload. A positive count means only its first Count files.
Change Payload(const std::string& folder, int count) {
  Change change;
  change.Type = Change::Kind::Payload;
  change.Path = folder;
  change.Count = count;
  return change;
}

Change Ini(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
  Change change;
  change.Type = Change::Kind::Ini;
  change.Path = path;
  change.Section = section;
  change.Key = key;
  change.Value = value;
  return change;
}

Change FileNow(const std::string& path, const std::string& bytes) {
  Change change;
  change.Type = Change::Kind::File;
  change.Path = path;
  change.Bytes = bytes;
  return change;
}

// For "C:\\TARN": Engine32 = C:\\TARN\\ssce5332.dll, HelpFile = C:\\TARN\\ssce.hlp, MainLexPath =
// C:\\TARN, and the two main lexicon names. All are in C:\\TARN\\quorlin.ini.
std::vector<Change> Registered(const std::string& folder) {
  const std::string ini = folder + "\\quorlin.ini";
  return {Ini(ini, "Spell Check", "Engine32", folder + "\\ssce5332.dll"),
          Ini(ini, "SSCE", "HelpFile", folder + "\\ssce.hlp"), Ini(ini, "SSCE", "MainLexPath", folder),
          Ini(ini, "SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX")};
}

std::vector<Change> Installed(const std::string& folder) { return std::vector<Change>{Payload(folder)} + Registered(folder); }

std::vector<Change> UserSetUp(const std::string& folder, const std::string& lexicon) {
  const std::string ini = folder + "\\quorlin.ini";
  std::vector<Change> changes = {Ini(ini, "SSCE User", "UserLexPath", folder),
                                 Ini(ini, "SSCE User", "UserLexFiles", "user.tlx"),
                                 Ini(ini, "SSCE User", "LastSelectedLex", "user.tlx")};
  // The lexicon file, when one is expected, comes first. An empty `lexicon` leaves only the three
  // INI entries, and the lexicon file then goes unchecked.
  if (!lexicon.empty()) changes.insert(changes.begin(), FileNow(folder + "\\user.tlx", lexicon));
  return changes;
}

std::vector<Change> operator+(std::vector<Change> a, const std::vector<Change>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The only box here offering Cancel besides LocatePrompt, so `reply` decides whether installation
// goes on.
Box Welcome(Answer reply) {
  return Box{"Lexorin", "Installation of Lexorin for 32-bit Quorlin is about to begin.", ButtonSet::OkCancel, false,
             reply};
}

// No caption. The "\r\r" puts an empty line between the two sentences.
Box AltK() {
  return Box{"", "Installation completed successfully.\r\rYou can spell-checK a new text in Quorlin by pressing Alt-K."};
}

// The text depends on LEXORIN_DOWNLOAD_SITE and ends with a line break after it.
Box NeedDictionaries() {
  return Box{"", std::string("Installation completed successfully.\r\rYou will now need to install one or more "
                             "dictionaries.\rDownload them from ") +
                     LEXORIN_DOWNLOAD_SITE + "\r"};
}

// Every failure shows OK only, with the error icon; the reply stays Ok.
Box Failure(const std::string& caption, const std::string& text) { return Box{caption, text, ButtonSet::Ok, true}; }

Box LocatePrompt(Answer reply) {
  return Box{"Quorlin not found in default folder", "Please locate the Quorlin program (quorlinx.exe)",
             ButtonSet::OkCancel, false, reply};
}

Dialog Locate(const std::string& typed) { return Dialog{"Locate Quorlin Folder", "quorlinx.exe", typed}; }

// Built once, on first call, as a function-local static. It joins the payload, host and user parts
// in that order, which fixes each row's index and so its test parameter.
const std::vector<Scenario>& AllScenarios() {
  static const std::vector<Scenario> table = [] {
    std::vector<Scenario> all;
    for (auto part : {PayloadScenarios, HostScenarios, UserScenarios}) {
      std::vector<Scenario> scenarios = part();
      all.insert(all.end(), scenarios.begin(), scenarios.end());
    }
    return all;
  }();
  return table;
}

// For 120: "D:" (2) gets parts of 50, 50 and then 15 characters. Each part adds one backslash,
// giving 53, 104 and 120. The loop runs only while `length` exceeds the size, so the subtraction
// never goes below zero. For `length` of 2 or less, the result is just "D:".
std::string LongFolder(size_t length) {
  std::string path = "D:";
  while (path.size() < length) {
    const size_t part = std::min<size_t>(50, length - path.size() - 1);
    path += "\\" + std::string(part, 'q');
  }
  return path;
}

std::vector<Scenario> PayloadScenarios() {
  std::vector<Scenario> table;
  // A WIN.INI with an [Applications] section but no Quorlin key, so the default folder is used.
  const std::string winIniOtherApp = "[Applications]\r\nOther=C:\\OTHER\r\n";

  {
    Scenario s;
    s.Name = "CancelAtWelcomeWritesNothing";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{WinIni(winIniOtherApp)};
    // No Changes: every laid-out file must keep its bytes and date, and nothing may appear.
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
    Scenario s;
    s.Name = "FullPayloadInFolderFromWinIni";
    // C:\\TARN exists here but holds no host. The WIN.INI entry must decide the folder.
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
    // Same payload as ReportAsksForDictionaries. A folder named extra.clx in the host folder is
    // enough to turn the final box into AltK.
    s.Name = "FolderNamedLikeDictionaryCounts";
    s.Installer = "no-clx";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Folder("C:\\TARN\\extra.clx")};
    s.Steps = {Welcome(), AltK()};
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
    // The empty vector demands no file writes. Only the engine entries change; no payload file
    // appears.
    s.NativeWrites = std::vector<uint32_t>();
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "MissingName003StopsAtThirdFile";
    s.Installer = "missing-name003";
    // The first two payload files must be written and the run stops before the third. The laid-out
    // ssceam.tlx is judged with them.
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\ssceam.tlx", "old lexicon")};
    s.Steps = {Welcome(), Failure("Internal error", "Resource \"NAME003\" not found. Aborting.")};
    s.Changes = {Payload("C:\\TARN", 2)};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "NegativeSizeIsRefused";
    s.Installer = "negative-size";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\SSCE5332.dll", "old engine")};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created (wrong size).")};
    s.Changes = {Payload("C:\\TARN", 1)};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "NegativeSizeWithoutDataReportsMissingData";
    s.Installer = "negative-size-no-data";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), Failure("Internal error", "Resource \"DATA002\" not found. Aborting.")};
    s.Changes = {Payload("C:\\TARN", 1)};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "ChunkEdgeSizes";
    s.Installer = "chunk-edges";
    s.Layout = Host("C:\\TARN");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    // The native trace must match this exact order, 15 writes in all: 0, 16384, 16384, 1, ten of
    // 16384, then 4096 and 10.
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
    // The existing 40000-byte help file must end up holding the payload's bytes under Installed.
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
    s.Changes = {Payload("C:\\TARN", 1)};
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "HiddenTargetIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Hidden(File("C:\\TARN\\ssce.hlp", "old help"))};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE.HLP could not be created.")};
    // With no Changes the run must write nothing. Even payload files that would come before the
    // help file may not appear.
    table.push_back(s);
  }
  {
    // Another program holds the engine library open without sharing it: it cannot be replaced.
    Scenario s;
    s.Name = "TargetHeldOpenByAnotherProgramIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{File("C:\\TARN\\SSCE5332.dll", "engine in use")};
    s.LockedFile = "C:\\TARN\\SSCE5332.dll";
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created.")};
    s.Changes = {Payload("C:\\TARN", 1)};
    // Skip.Why is printed with the skip message in every test's output.
    s.Skip.Native = true;
    s.Skip.Why = "Linux has no way for a program to hold a file open against others";
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "FolderInPlaceOfTargetIsKept";
    s.Layout = Host("C:\\TARN") + std::vector<Item>{Folder("C:\\TARN\\ssceam.tlx")};
    s.Steps = {Welcome(), Failure("Fatal error", "ssceam.tlx could not be created.")};
    // The run stops at the folder; only the first two payload files must be written.
    s.Changes = {Payload("C:\\TARN", 2)};
    table.push_back(s);
  }
  {
    // The disk fills while the engine library is written: the old library stays as it was and
    // no temporary file is left behind.
    Scenario s;
    s.Name = "FullDiskKeepsOldFile";
    // Drive D becomes a 160 KiB file system. The 60000-byte engine library already uses part of
    // it.
    s.SmallDriveD = 160;
    s.Layout = Host("D:\\Q") + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=D:\\Q\r\n"),
                                                 File("D:\\Q\\SSCE5332.dll", std::string(60000, 'o'))};
    s.Steps = {Welcome(), Failure("Fatal error", "SSCE5332.dll could not be created.")};
    s.Changes = {Payload("D:\\Q", 1)};
    table.push_back(s);
  }
  // The dates are converted with the offset in force now: in December daylight saving is in
  // force in New Zealand and not in New York.
  struct Zone {
    const char* Name;
    const char* TimeZone;
  };
  // Each zone's TZ rule becomes the scenario's TimeZone. The payload's dates must still come out
  // right in each zone.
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
    // Locating the folder must also write its path into WIN.INI as Applications/Quorlin, besides
    // the whole installation into D:\\Q.
    s.Changes = std::vector<Change>{Ini("C:\\windows\\win.ini", "Applications", "Quorlin", "D:\\Q")} + Installed("D:\\Q");
    s.Skip.Native = true;
    s.Skip.Why = "there are no DLLs on Linux";
    table.push_back(s);
  }

  // Damaged resources end the run before the file of that number is created.
  struct Damage {
    const char* Name;
    const char* Installer;
    const char* Resource;
    int FilesWritten;
  };
  for (const Damage& damage : {Damage{"DataShorterThanSize", "damaged-data", "DATA002", 1},
                               Damage{"TimeShorterThanFourBytes", "damaged-time", "TIME002", 1},
                               Damage{"SizeShorterThanFourBytes", "damaged-size", "SIZE002", 1},
                               Damage{"NameWithoutNul", "damaged-name", "NAME002", 1},
                               Damage{"NameLeadingOutOfFolder", "escaping-name", "NAME002", 1},
                               Damage{"EmptyFilesResource", "damaged-files", "FILES", 0}}) {
    Scenario s;
    s.Name = std::string("Damaged") + damage.Name;
    s.Installer = damage.Installer;
    // The host is in C:\\TARN\\Q, found through WIN.INI.
    s.Layout = Host("C:\\TARN\\Q") + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=C:\\TARN\\Q\r\n")};
    s.Steps = {Welcome(),
               Failure("Internal error", std::string("Resource \"") + damage.Resource + "\" is damaged. Aborting.")};
    // With 0, as for the damaged FILES resource, Changes stays empty: no payload file may appear.
    if (damage.FilesWritten > 0) s.Changes = {Payload("C:\\TARN\\Q", damage.FilesWritten)};
    table.push_back(s);
  }

  {
    // A payload file whose name leaves no room in the (otherwise long enough) host folder.
    Scenario s;
    s.Name = "PayloadNameTooLongForFolder";
    s.Installer = "long-name";
    const std::string folder = LongFolder(120);
    s.Layout = Host(folder) + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=" + folder + "\r\n")};
    // The failure text names the full 140-character file name plus ".dat". Only the first payload
    // file must be written into the 120-character folder.
    s.Steps = {Welcome(), Failure("Fatal error", std::string(140, 'n') + ".dat could not be created (path too long).")};
    s.Changes = {Payload(folder, 1)};
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
