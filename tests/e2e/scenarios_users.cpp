// Scenarios of the engine's entries in the host INI and of setting up the host's users.

#include "scenario.h"

namespace e2e {
namespace {

const std::string kHostIni = "[Common]\r\nVersion=42\r\n";

}  // namespace

std::vector<Scenario> UserScenarios() {
  std::vector<Scenario> table;
  {
    Scenario s;
    s.Name = "EmptyUsersSection";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n") + std::vector<Item>{Folder("C:\\TARN\\users\\anna")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // "::" names a folder inside the host folder; a folder that does not exist is passed over.
    Scenario s;
    s.Name = "UsersInsideTheHostFolder";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n::users\\gone=\r\n::users\\ben=x\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\users\\anna"), Folder("C:\\TARN\\users\\ben")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\anna") + UserSetUp("C:\\TARN\\users\\ben");
    table.push_back(s);
  }
  {
    // A key that names a file, not a folder, is passed over like a missing folder.
    Scenario s;
    s.Name = "UserKeyNamingAFileIsPassedOver";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n::users\\ben=\r\n") +
               std::vector<Item>{File("C:\\TARN\\users\\anna", "a file named like a user folder"),
                                 Folder("C:\\TARN\\users\\ben")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\ben");
    table.push_back(s);
  }
  {
    // One leading colon is no "::": the key is taken as it is, names no folder, and is passed
    // over; a full path is taken as it is.
    Scenario s;
    s.Name = "SingleColonAndFullPathTakenAsTheyAre";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n:users\\anna=\r\nD:\\mail\\ben=\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\users\\anna"), Folder("D:\\mail\\ben")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("D:\\mail\\ben");
    table.push_back(s);
  }
  {
    // "::" alone is the host folder itself, with a separator after it.
    Scenario s;
    s.Name = "DoubleColonAloneSetsUpTheHostFolder";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::=\r\n");
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\");
    table.push_back(s);
  }
  {
    // An existing lexicon is left alone, whatever its date; the entries are written all the same.
    Scenario s;
    s.Name = "ExistingUserLexiconIsKept";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n::users\\ben=\r\n") +
               std::vector<Item>{Dated(File("C:\\TARN\\users\\anna\\user.tlx", "#LID 24941\r\nanna's words\r\n"),
                                       157766400),  // 1975
                                 Dated(File("C:\\TARN\\users\\ben\\user.tlx", "#LID 24941\r\nben's words\r\n"),
                                       7258118400)};  // 2200
    s.Steps = {Welcome(), AltK()};
    s.Changes =
        Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\anna", "") + UserSetUp("C:\\TARN\\users\\ben", "");
    table.push_back(s);
  }
  {
    Scenario s;
    s.Name = "HostLexiconIsCopiedToTheUser";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File("C:\\TARN\\user.tlx", "#LID 24941\r\nhost words\r\n"),
                                 Folder("C:\\TARN\\users\\anna")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\anna", "#LID 24941\r\nhost words\r\n");
    table.push_back(s);
  }
  // A user whose set-up fails in any way counts once, and the next user is set up: Anna's folder
  // may not be written to, so her lexicon cannot be made, or the host's cannot be copied there
  // (her existing INI file still gets the entries); or her INI file is read-only, so her entries
  // cannot be written.
  struct UserFailure {
    const char* Name;
    std::string HostLexicon;  // the host folder's user.tlx; "" for none (a new one is made)
    std::vector<Item> Anna;
    std::vector<Change> AnnaChanges;
  };
  const std::string anna = "C:\\TARN\\users\\anna";
  const std::string words = "#LID 24941\r\nhost words\r\n";
  for (const UserFailure& failure :
       {UserFailure{"LexiconThatCannotBeMadeIsReported", "",
                    {ReadOnly(Folder(anna)), File(anna + "\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n")},
                    UserSetUp(anna, "")},
        UserFailure{"LexiconThatCannotBeCopiedIsReported", words,
                    {ReadOnly(Folder(anna)), File(anna + "\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n")},
                    UserSetUp(anna, "")},
        UserFailure{"UserEntriesThatCannotBeWrittenAreReported", words,
                    {File(anna + "\\user.tlx", "#LID 24941\r\nanna's words\r\n"),
                     ReadOnly(File(anna + "\\quorlin.ini", "[Mail]\r\nSignature=Anna\r\n"))},
                    {}}}) {
    Scenario s;
    s.Name = failure.Name;
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n::users\\ben=\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\users\\ben")} + failure.Anna;
    if (!failure.HostLexicon.empty()) s.Layout.push_back(File("C:\\TARN\\user.tlx", failure.HostLexicon));
    s.Steps = {Welcome(), DoneWithErrors()};
    s.Changes = Installed("C:\\TARN") + failure.AnnaChanges +
                (failure.HostLexicon.empty() ? UserSetUp("C:\\TARN\\users\\ben")
                                             : UserSetUp("C:\\TARN\\users\\ben", failure.HostLexicon));
    table.push_back(s);
  }
  {
    // The host INI cannot be written: the payload is in place, but without the engine entries the
    // host cannot find the engine, and the run says so instead of reporting success.
    Scenario s;
    s.Name = "RegistrationThatCannotBeWrittenIsReported";
    s.Layout = {File("C:\\TARN\\quorlinx.exe", "MZ"), ReadOnly(File("C:\\TARN\\quorlin.ini", kHostIni))};
    s.Steps = {Welcome(), Failure("Fatal error",
                                  "The spelling engine could not be registered: C:\\TARN\\quorlin.ini could not be "
                                  "written.")};
    s.Changes = {Payload("C:\\TARN")};
    table.push_back(s);
  }
  {
    // The disk has room for the payload but not for the host INI's new text.
    Scenario s;
    s.Name = "RegistrationOnFullDiskIsReported";
    s.SmallDriveD = 700;
    std::string ini = kHostIni + "[Mail]\r\n";
    for (int i = 0; ini.size() < 120 * 1024; ++i) ini += "Folder" + std::to_string(i) + "=" + std::string(60, 'm') + "\r\n";
    s.Layout = Host("D:\\Q", ini) + std::vector<Item>{WinIni("[Applications]\r\nQuorlin=D:\\Q\r\n")};
    s.Steps = {Welcome(), Failure("Fatal error",
                                  "The spelling engine could not be registered: D:\\Q\\quorlin.ini could not be "
                                  "written.")};
    s.Changes = {Payload("D:\\Q")};
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "Wine rewrites an INI file in place, where its old text stood, so the full disk is not met there";
    table.push_back(s);
  }
  {
    // A user folder of 249 characters, too deep for its INI path (261 characters), is not set up
    // and counts as a failed lexicon; the next user is set up.
    Scenario s;
    s.Name = "UserFolderTooDeepIsReported";
    const std::string deep = "users\\" + std::string(50, 'd') + "\\" + std::string(50, 'd') + "\\" +
                             std::string(50, 'd') + "\\" + std::string(50, 'd') + "\\" + std::string(31, 'd');
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::" + deep + "=\r\n::users\\ben=\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\" + deep), Folder("C:\\TARN\\users\\ben")};
    s.Steps = {Welcome(), DoneWithErrors()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\ben");
    table.push_back(s);
  }
  {
    // 45 keys of 64 characters do not fit the 2561-byte list: it is cut in the 40th key, whose
    // cut name is used as it is and names no folder. Keys 1 to 39 are set up.
    Scenario s;
    s.Name = "KeyListLongerThanItsBuffer";
    std::string users = "[Users]\r\n";
    std::vector<Item> folders;
    std::vector<Change> setUp;
    for (int i = 1; i <= 45; ++i) {
      const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
      const std::string folder = "users\\u" + number + std::string(53, 'x');
      users += "::" + folder + "=\r\n";
      if (i == 1 || i == 39 || i == 40 || i == 41) folders.push_back(Folder("C:\\TARN\\" + folder));
      if (i == 1 || i == 39) setUp = setUp + UserSetUp("C:\\TARN\\" + folder);
    }
    s.Layout = Host("C:\\TARN", kHostIni + users) + folders;
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + setUp;
    table.push_back(s);
  }
  {
    // "[Users]]" is the section "Users]", not the host's users.
    Scenario s;
    s.Name = "UsersSectionWithTwoClosingBrackets";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]]\r\n::users\\anna=\r\n") +
               std::vector<Item>{Folder("C:\\TARN\\users\\anna")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN");
    table.push_back(s);
  }
  {
    // A user INI that is a link to a shared file: the shared file gets the entries, the link stays.
    Scenario s;
    s.Name = "UserIniThatIsALinkUpdatesItsTarget";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File("D:\\shared\\quorlin.ini", "[Mail]\r\nSignature=All\r\n"),
                                 Link("C:\\TARN\\users\\anna\\quorlin.ini", "D:\\shared\\quorlin.ini")};
    s.Steps = {Welcome(), AltK()};
    const std::string shared = "D:\\shared\\quorlin.ini";
    s.Changes = Installed("C:\\TARN") +
                std::vector<Change>{FileNow("C:\\TARN\\users\\anna\\user.tlx", "#LID 24941\r\n"),
                                    Ini(shared, "SSCE User", "UserLexPath", "C:\\TARN\\users\\anna"),
                                    Ini(shared, "SSCE User", "UserLexFiles", "user.tlx"),
                                    Ini(shared, "SSCE User", "LastSelectedLex", "user.tlx")};
    table.push_back(s);
  }
  {
    // A user INI that is a FIFO is passed over at once, as one that cannot be written, and the
    // user counts as one whose set-up failed; the user still gets a lexicon, and the next user is
    // set up.
    Scenario s;
    s.Name = "UserIniThatIsAFifoIsPassedOver";
    s.Layout = Host("C:\\TARN", kHostIni + "[Users]\r\n::users\\anna=\r\n::users\\ben=\r\n") +
               std::vector<Item>{Fifo("C:\\TARN\\users\\anna\\quorlin.ini"), Folder("C:\\TARN\\users\\ben")};
    s.Steps = {Welcome(), DoneWithErrors()};
    s.Changes = Installed("C:\\TARN") +
                std::vector<Change>{FileNow("C:\\TARN\\users\\anna\\user.tlx", "#LID 24941\r\n")} +
                UserSetUp("C:\\TARN\\users\\ben");
    s.Skip.Wine = s.Skip.Shipped = true;
    s.Skip.Why = "Windows has no FIFOs";
    table.push_back(s);
  }
  {
    // A second run leaves one copy of each entry and every other entry as it was.
    Scenario s;
    s.Name = "SecondRunLeavesOneCopyOfEachEntry";
    s.Runs = 2;
    s.Layout = Host("C:\\TARN", kHostIni +
                                    "[Spell Check]\r\nDictionary=keep\r\n[SSCE]\r\nExtra=keep\r\n"
                                    "[Users]\r\n::users\\anna=\r\n") +
               std::vector<Item>{File("C:\\TARN\\users\\anna\\quorlin.ini",
                                      "[SSCE User]\r\nOther=keep\r\n[Mail]\r\nSignature=Anna\r\n")};
    s.Steps = {Welcome(), AltK()};
    s.Changes = Installed("C:\\TARN") + UserSetUp("C:\\TARN\\users\\anna");
    table.push_back(s);
  }
  return table;
}

}  // namespace e2e
