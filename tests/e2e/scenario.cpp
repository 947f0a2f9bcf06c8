// The table of end-to-end scenarios (scenario.h): the helpers that write its rows, and the table
// made of its parts, one file of rows each (scenarios_payload.cpp, scenarios_host.cpp, ...).

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include "scenario.h"

namespace e2e {

// Returns an item whose Type is left at Item's default, with `bytes` as the file's contents.
Item File(const std::string& path, const std::string& bytes) {
  Item item;
  item.Path = path;
  item.Bytes = bytes;
  return item;
}

// Only Type and Path are set, so Bytes stays empty.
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

// Bytes is used here for the link's target path rather than for contents.
Item Link(const std::string& path, const std::string& target) {
  Item item;
  item.Type = Item::Kind::Link;
  item.Path = path;
  item.Bytes = target;
  return item;
}

// ReadOnly, Hidden and Dated take the item by value and return the changed copy, so they nest
// around File and the others, as in ReadOnly(Hidden(File(path, bytes))).
Item ReadOnly(Item item) {
  item.ReadOnly = true;
  return item;
}

Item Hidden(Item item) {
  item.Hidden = true;
  return item;
}

Item Dated(Item item, int64_t modified) {
  item.Modified = modified;
  return item;
}

Item WinIni(const std::string& bytes) { return File("C:\\windows\\win.ini", bytes); }

// Two items in `folder`: the host's program, whose bytes are only a short line of text, and its
// ini file with `ini` as its contents.
std::vector<Item> Host(const std::string& folder, const std::string& ini) {
  return {File(folder + "\\quorlinx.exe", "MZ stand-in for the host program\r\n"), File(folder + "\\quorlin.ini", ini)};
}

// Installed calls this with the folder alone, so it relies on the default of `count`.
Change Payload(const std::string& folder, int count) {
  Change change;
  change.Type = Change::Kind::Payload;
  change.Path = folder;
  change.Count = count;
  return change;
}

// One key's value in one section of the ini file at `path`.
Change Ini(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
  Change change;
  change.Type = Change::Kind::Ini;
  change.Path = path;
  change.Section = section;
  change.Key = key;
  change.Value = value;
  return change;
}

Change Gone(const std::string& path) {
  Change change;
  change.Type = Change::Kind::Gone;
  change.Path = path;
  return change;
}

Change FileNow(const std::string& path, const std::string& bytes) {
  Change change;
  change.Type = Change::Kind::File;
  change.Path = path;
  change.Bytes = bytes;
  return change;
}

// Four entries, all in the ini file of `folder`, in the same order that RegisteredLogged writes
// them.
std::vector<Change> Registered(const std::string& folder) {
  const std::string ini = folder + "\\quorlin.ini";
  return {Ini(ini, "Spell Check", "Engine32", folder + "\\ssce5332.dll"),
          Ini(ini, "SSCE", "HelpFile", folder + "\\ssce.hlp"), Ini(ini, "SSCE", "MainLexPath", folder),
          Ini(ini, "SSCE", "MainLexFiles", "SSCEAM.TLX,SSCEAM2.CLX")};
}

// The payload comes first, then the four entries of Registered.
std::vector<Change> Installed(const std::string& folder) { return std::vector<Change>{Payload(folder)} + Registered(folder); }

// Three entries in the [SSCE User] section; a non-empty `lexicon` adds the writing of user.tlx in
// front of them, giving four changes, while an empty one leaves three.
std::vector<Change> UserSetUp(const std::string& folder, const std::string& lexicon) {
  const std::string ini = folder + "\\quorlin.ini";
  std::vector<Change> changes = {Ini(ini, "SSCE User", "UserLexPath", folder),
                                 Ini(ini, "SSCE User", "UserLexFiles", "user.tlx"),
                                 Ini(ini, "SSCE User", "LastSelectedLex", "user.tlx")};
  if (!lexicon.empty()) changes.insert(changes.begin(), FileNow(folder + "\\user.tlx", lexicon));
  return changes;
}

Box Welcome(Answer reply) {
  return Box{"Lexorin", "Installation of Lexorin for 32-bit Quorlin is about to begin.", ButtonSet::OkCancel, false,
             reply};
}

// Boxes use '\r' between lines; Logged turns each one into the two characters backslash and r.
Box AltK() {
  return Box{"", "Installation completed successfully.\r\rYou can spell-checK a new text in Quorlin by pressing Alt-K."};
}

Box NeedDictionaries() {
  return Box{"", std::string("Installation completed successfully.\r\rYou will now need to install one or more "
                             "dictionaries.\rDownload them from ") +
                     LEXORIN_DOWNLOAD_SITE + "\r"};
}

// Only an OK button, with true where the other boxes pass false.
Box Failure(const std::string& caption, const std::string& text) { return Box{caption, text, ButtonSet::Ok, true}; }

Box LocatePrompt(Answer reply) {
  return Box{"Quorlin not found in default folder", "Please locate the Quorlin program (quorlinx.exe)",
             ButtonSet::OkCancel, false, reply};
}

Box HostRunning(Answer reply) {
  return Box{"Quorlin is running",
             "The installation cannot continue before Quorlin is closed.\rPlease do so and then press OK to continue.",
             ButtonSet::OkCancel, false, reply};
}

Box AlreadyRunning() { return Box{"Lexorin", "Lexorin setup is already running."}; }

Box DoneWithErrors() { return Box{"", "Installation done, but errors encountered during installation."}; }

Box ConfirmRemoval(Answer reply) {
  return Box{"Lexorin",
             "Lexorin is about to be removed from Quorlin: the spelling engine's files and its entries in the "
             "settings of Quorlin and of its users. The users' own lexicons stay.",
             ButtonSet::OkCancel, false, reply};
}

Dialog Locate(const std::string& typed) { return Dialog{"Locate Quorlin Folder", "quorlinx.exe", typed}; }

// An empty `badOption` gives the plain list. Otherwise it gives a refusal: for "/X" its text is
// "This option cannot be read: /X", then "\r\r", then the list.
Box OptionList(const std::string& badOption) {
  return badOption.empty() ? Box{"Lexorin", OptionListText()} : OptionRefusal("This option cannot be read: " + badOption);
}

// Both OptionList and OptionRefusal take the list from here, so a change to it reaches every box
// that shows it.
std::string OptionListText() {
  return "lexorin-setup [/U] [/S] [/WAIT=seconds] [/LOG[=file]] [/D=folder]\r\r"
         "/U\tRemove Lexorin; what others changed since, and the users' lexicons, stay.\r"
         "/S\tSilent: no boxes; the run ends where a person would have to act.\r"
         "/WAIT=n\tWith /S: wait up to n seconds for Quorlin to be closed.\r"
         "/LOG=file\tLog each event to the file (/LOG alone: %TEMP%\\lexorin-setup.log).\r"
         "/D=folder\tThe Quorlin folder (with quorlinx.exe): the last option, or in quotes.\r"
         "/?\tShow this list.\r\r"
         "Exit codes with an option: 0 done, 1 cancelled, 2 Quorlin not found, 3 Quorlin refused, 4 Quorlin "
         "running, 5 done with errors, 6 failed, 7 another copy running.";
}

Box OptionRefusal(const std::string& why) { return Failure("Lexorin", why + "\r\r" + OptionListText()); }

// Four file lines, in this fixed order, with each name cased as written here.
std::vector<std::string> PayloadLogged(const std::string& folder) {
  return {"file: " + folder + "\\SSCE.HLP, 17613 bytes, 2001-05-29 11:07:50",
          "file: " + folder + "\\SSCE5332.dll, 167936 bytes, 2001-05-31 14:41:00",
          "file: " + folder + "\\ssceam.tlx, 7691 bytes, 1996-11-01 00:00:00",
          "file: " + folder + "\\ssceam2.clx, 325094 bytes, 2001-05-30 17:18:52"};
}

// Each line reads "entry: <folder>\quorlin.ini [Section] Key=Value", in the order of Registered.
std::vector<std::string> RegisteredLogged(const std::string& folder) {
  const std::string ini = "entry: " + folder + "\\quorlin.ini ";
  return {ini + "[Spell Check] Engine32=" + folder + "\\ssce5332.dll", ini + "[SSCE] HelpFile=" + folder + "\\ssce.hlp",
          ini + "[SSCE] MainLexPath=" + folder, ini + "[SSCE] MainLexFiles=SSCEAM.TLX,SSCEAM2.CLX"};
}

// Only '\r' is changed; for example "a\rb" (three characters) becomes a\rb written out as four
// characters.
std::string Logged(const std::string& text) {
  std::string logged;
  for (char c : text) logged += c == '\r' ? std::string("\\r") : std::string(1, c);
  return logged;
}

// The form is: box: "caption" text -> answer, with the text passed through Logged.
std::string BoxLogged(const Box& box, const std::string& answer) {
  return "box: \"" + box.Caption + "\" " + Logged(box.Text) + " -> " + answer;
}

// The payload's files, then the ini entries, then the closing AltK box with `answer`.
std::vector<std::string> InstallationLogged(const std::string& folder, const std::string& answer) {
  return PayloadLogged(folder) + RegisteredLogged(folder) + std::vector<std::string>{BoxLogged(AltK(), answer)};
}

// Lines follow this order: the start with `arguments`, the welcome box answered "silent, OK", the
// host folder with the source given in `from`, the whole installation, then the outcome with exit
// code 0.
std::vector<std::string> SilentInstallLogged(const std::string& arguments, const std::string& folder,
                                             const std::string& from) {
  return std::vector<std::string>{"start: " + arguments, BoxLogged(Welcome(), "silent, OK"),
                                  "host folder: " + folder + " (" + from + ")"} +
         InstallationLogged(folder, "silent, OK") + std::vector<std::string>{"outcome: installed, exit code 0"};
}

std::string UserTemp() {
  const struct passwd* user = ::geteuid() == 0 ? nullptr : ::getpwuid(::geteuid());
  return std::string("C:\\users\\") + (user != nullptr ? user->pw_name : "nobody") + "\\Temp";
}

// The table is built once, on the first call, by appending each part's rows in the order listed,
// so a scenario's place stays the same. Every later call returns a reference to that same table.
const std::vector<Scenario>& AllScenarios() {
  static const std::vector<Scenario> table = [] {
    std::vector<Scenario> all;
    for (auto part : {PayloadScenarios, HostScenarios, UserScenarios, AdminScenarios, LogScenarios, OptionScenarios,
                      RemovalScenarios, InterruptedScenarios}) {
      std::vector<Scenario> scenarios = part();
      all.insert(all.end(), scenarios.begin(), scenarios.end());
    }
    return all;
  }();
  return table;
}

// Starting from "D:", each step adds a backslash and up to 50 'q's, sized so the path ends exactly
// at `length`. For length 60: the first part has 50 letters (size 53), the next has 60-53-1=6
// (size 60). Length 3 gives "D:\", and a length below 2 still gives "D:".
std::string LongFolder(size_t length) {
  std::string path = "D:";
  while (path.size() < length) {
    const size_t part = std::min<size_t>(50, length - path.size() - 1);
    path += "\\" + std::string(part, 'q');
  }
  return path;
}

}  // namespace e2e
