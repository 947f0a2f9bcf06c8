// Fuzz target: the host's [Users] key list through the per-user set-up, on the memory drive
// (memory_drive.h). The input is the bytes of the host's quorlin.ini. The drive holds a host
// folder with a user folder in it, "ann" (the key "::ann"), and a user folder elsewhere,
// C:\USERS\bob; a key may name either, another folder (the host folder itself, the Windows folder,
// the drive root), or none. The probe and the gates that read the same file are the target
// "host_ini".
//
// What must always hold: the set-up writes nothing but a user INI file and a user lexicon in a
// user folder that exists, and nothing at all for a folder that the list does not name; it
// deletes nothing; and it counts no more failed users than the list has keys.
//
// With LEXORIN_FUZZ_COMPARE set (CTest's replay sets it), each input runs on the posix layer too,
// on real files from the same start, and the two runs must agree: the same platform calls with
// the same results and error codes, the same files with the same bytes afterwards, the same
// reads of the host INI, error count and end of run.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "memory_drive.h"
#include "platform/posix/posix.h"

namespace {

constexpr char kHost[] = "C:\\HOST";
constexpr char kHostIni[] = "C:\\HOST\\quorlin.ini";
// The folders of drive C at the start of every input.
constexpr const char* kFolders[] = {"C:\\HOST", "C:\\HOST\\ann", "C:\\USERS\\bob", "C:\\WINDOWS"};

// Every file and folder of drive C, as MemoryDrive::Tree gives them.
using Tree = std::map<std::string, std::string>;
// The path from the drive root of the folder at a Windows path, as Tree spells it; false for none.
using FolderFinder = std::function<bool(const char* path, std::string* found)>;

// What a run of the set-up left.
struct UsersRun {
  fuzz::RunResult End;
  int32_t Errors;
  std::string Keys;     // the [Users] key list that the probe read
  std::string Version;  // the host version that it read
  bool Is16Bit;
  Tree Files;                      // drive C afterwards
  std::vector<std::string> Calls;  // the platform calls, when compared
};

std::string Upper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

UsersRun SetUp(bool noteCalls) {
  UsersRun outcome = {};
  if (noteCalls) fuzz::NoteCalls(&outcome.Calls);
  outcome.End = fuzz::Run([] {
    Setup.Options.Silent = true;
    JoinText(Setup.HostDir, HostDirSize, {kHost});
    ProbeHost();
    SetUpUsers();
  });
  fuzz::NoteCalls(nullptr);
  outcome.Errors = Setup.ErrorCount;
  outcome.Keys.assign(Setup.UserKeyList, static_cast<size_t>(Setup.UserKeyListLength));
  outcome.Version = Setup.HostVersion;
  outcome.Is16Bit = Setup.Is16BitHost;
  return outcome;
}

// Checks what must always hold of a run that started from `before`.
void CheckOutcome(const Tree& before, const UsersRun& outcome, const FolderFinder& findFolder) {
  // The folders that the list names, as the set-up reads them (the last NUL-closed key).
  std::set<std::string> named;
  uint32_t keys = 0;
  for (size_t at = 0; at < outcome.Keys.size();) {
    const std::string key(outcome.Keys.c_str() + at);
    at += key.size() + 1;
    ++keys;
    named.insert(Upper(key.compare(0, 2, "::") == 0 ? std::string(kHost) + "\\" + key.substr(2) : key));
  }
  fuzz::Check(outcome.Errors >= 0 && static_cast<uint32_t>(outcome.Errors) <= keys, "no more failed users than keys");
  // The folders that the keys name and that exist; looked for only when a file was written.
  std::set<std::string> folders;
  bool found = false;
  for (const auto& [path, bytes] : outcome.Files) {
    const auto old = before.find(path);
    if (old != before.end() && old->second == bytes) continue;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (!found) {
      found = true;
      for (const std::string& key : named) {
        std::string place;
        if (findFolder(key.c_str(), &place)) folders.insert(place);
      }
    }
    fuzz::Check((name == "quorlin.ini" || name == "user.tlx") && folders.count(folder) == 1,
                "the set-up writes only a user's INI file and lexicon in a folder that the list names");
  }
  for (const auto& [path, bytes] : before) {
    fuzz::Check(outcome.Files.count(path) == 1, "the set-up deletes nothing");
  }
}

UsersRun RunOnMemory(const std::string& content, bool noteCalls) {
  fuzz::MemoryDrive drive;
  for (const char* folder : kFolders) drive.MakeFolder(folder);
  drive.PutFile(kHostIni, content);
  const Tree before = drive.Tree();
  fuzz::UseDrive(&drive);
  UsersRun outcome = SetUp(noteCalls);
  fuzz::UseDrive(nullptr);
  outcome.Files = drive.Tree();
  CheckOutcome(before, outcome,
               [&drive](const char* path, std::string* found) { return drive.FindFolder(path, found); });
  return outcome;
}

UsersRun RunOnPosix(const std::string& content) {
  fuzz::HostIni();
  const std::filesystem::path drive = std::filesystem::path(fuzz::Root()) / "c";
  fuzz::EmptyDriveC();
  for (const char* folder : kFolders) {
    posix::MappedPath mapped;
    posix::MapPath(folder, &mapped);
    std::filesystem::create_directories(mapped.Linux);
  }
  fuzz::WriteLinuxFile(fuzz::OnDriveC("HOST/quorlin.ini"), content);
  const Tree before = fuzz::PosixTree();
  UsersRun outcome = SetUp(true);
  outcome.Files = fuzz::PosixTree();
  CheckOutcome(before, outcome, [&drive](const char* path, std::string* found) {
    posix::MappedPath place;
    if (posix::MapPath(path, &place) != posix::MapResult::Ok || !place.Exists ||
        !std::filesystem::is_directory(place.Linux)) {
      return false;
    }
    *found = std::filesystem::path(place.Linux).lexically_relative(drive).generic_string();
    if (*found == ".") found->clear();
    return true;
  });
  return outcome;
}

template <typename T>
void Differs(const char* what, const T& memory, const T& real) {
  if (memory == real) return;
  std::fprintf(stderr, "fuzz: the memory drive and the posix layer differ in %s\n", what);
}

void CheckSame(const UsersRun& memory, const UsersRun& real) {
  const bool same = memory.End.Ended == real.End.Ended && memory.End.Status == real.End.Status &&
                    memory.Errors == real.Errors && memory.Keys == real.Keys && memory.Version == real.Version &&
                    memory.Is16Bit == real.Is16Bit && memory.Files == real.Files && memory.Calls == real.Calls;
  if (!same) {
    Differs("the end of the run", memory.End.Ended, real.End.Ended);
    Differs("the exit status", memory.End.Status, real.End.Status);
    Differs("the error count", memory.Errors, real.Errors);
    Differs("the key list", memory.Keys, real.Keys);
    Differs("the host version", memory.Version, real.Version);
    Differs("the engine width", memory.Is16Bit, real.Is16Bit);
    for (const auto& [which, files] : {std::make_pair("memory", &memory.Files), std::make_pair("posix", &real.Files)}) {
      const Tree& other = files == &memory.Files ? real.Files : memory.Files;
      for (const auto& [path, bytes] : *files) {
        const auto there = other.find(path);
        if (there == other.end() || there->second != bytes) std::fprintf(stderr, "  %s: %s\n", which, path.c_str());
      }
    }
    fuzz::PrintFirstDifference(memory.Calls, real.Calls);
  }
  fuzz::Check(same, "the memory drive and the posix layer agree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool compare = [] {
    const char* value = std::getenv("LEXORIN_FUZZ_COMPARE");
    return value != nullptr && value[0] != 0;
  }();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const UsersRun memory = RunOnMemory(content, compare);
  if (compare) CheckSame(memory, RunOnPosix(content));
  return 0;
}
