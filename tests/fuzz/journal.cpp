// Fuzz target: what an interrupted run left in the host folder, through the repairs that the next
// run makes before it changes anything, on the memory drive (memory_drive.h): the journal
// ("lxj.tmp") and the copy of an INI file ("lxc.tmp") through RepairIniCopies, then the staged and
// old payload files ("lxn001.tmp", "lxo001.tmp") through RepairInterruptedRun, as a silent run,
// with a log or without.
//
// The drive: the host folder C:\HOST with the host's INI file and program, a user's INI file
// outside it (C:\USERS\ann\quorlin.ini), WIN.INI, a user folder without an INI file
// (C:\USERS\bob), and the log, C:\setup.log. The payload has two files, ssce5332.dll and
// ssce.hlp.
//
// The input: a byte that chooses the path that the journal names (kNamed), whether the run keeps
// a log (kLogged) and whether the copy is read-only (kCopyReadOnly), a byte of flags (kNoJournal
// ...), a byte for the payload's work files and their targets (Target), then three fields, each
// two bytes of length (little-endian, cut at the input's end) and its bytes: what follows the path
// in the journal (or the whole journal), the copy, the old payload files' bytes; the rest is the
// bytes of the file that the journal names.
//
// With LEXORIN_FUZZ_COMPARE set (CTest's replay sets it), each input runs on the posix layer too,
// on real files from the same start, and the two runs must agree: the same platform calls with the
// same results and error codes, the same files, bytes and read-only ones after each repair, the
// same ends of the runs.
//
// What must always hold, from the promises of journal.cpp and leftovers.cpp:
// - the repairs write nothing outside the host folder but the file that the journal names (and the
//   log), and that one only when it is an INI file (its name ends in ".ini") that a write may
//   change (neither missing, nor a folder, nor read-only); they make no file or folder anywhere,
//   so a file deleted since is not made again;
// - the copy goes back only over the file that a whole journal names, only when that file lost an
//   entry that the copy holds or holds no section at all, and only when the copy is not read-only;
//   then the file holds the copy's bytes exactly. Where the journal is whole and plain and the
//   file lost an entry, it does go back, or the run ends naming the copy (a read-only one), which
//   stays;
// - an old payload file goes back only where its target is missing or holds the payload's bytes,
//   and the target then holds the old file's bytes exactly; a target that holds anything else
//   stays as it is, with its old file, and the run ends naming the old file;
// - a repair that does not end the run leaves no journal, no copy and no work file; one that ends
//   it does so with a box that names what was left;
// - every change is in the log, and every change that the log tells was made; no byte of a file
//   that is kept (not put back) is lost.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "memory_drive.h"
#include "payload/crc32.h"
#include "payload/payload.h"
#include "platform/posix/posix.h"
#include "resource_table.h"

namespace {

constexpr char kHost[] = "C:\\HOST";
constexpr char kJournal[] = "C:\\HOST\\lxj.tmp";
constexpr char kCopy[] = "C:\\HOST\\lxc.tmp";
constexpr char kLog[] = "C:\\setup.log";
constexpr uint32_t kFailed = static_cast<uint32_t>(Outcome::Failed);
// The room of the repair's lists of section and key names (journal.cpp). A profile read returns
// the room less two for a list that it cut and for one that fills the room but for two bytes: the
// repair takes either for cut.
constexpr size_t kListRoom = 65536;
// What the repair reads of a journal: a path and its line break.
constexpr size_t kJournalRead = PathBufferSize + 2;

// The paths that the first byte chooses; the last one takes the journal's field as the whole
// journal.
struct Named {
  const char* Path;
  const char* File;   // its path from the drive root; null for a path with no file to write
  bool Ini;           // an INI file
};
constexpr Named kNamed[] = {
    {"C:\\HOST\\quorlin.ini", "HOST/quorlin.ini", true},             // the host's INI file
    {"C:\\USERS\\ann\\quorlin.ini", "USERS/ann/quorlin.ini", true},  // a user's, outside the host folder
    {"C:\\WINDOWS\\win.ini", "WINDOWS/win.ini", true},               // WIN.INI
    {"C:\\USERS\\bob\\quorlin.ini", nullptr, true},                  // a file deleted since
    {"C:\\USERS\\ann", nullptr, false},                              // a folder
    {"C:\\HOST\\quorlinx.exe", "HOST/quorlinx.exe", false},          // a file of the host's, no INI file
    {kCopy, nullptr, false},                                         // the copy itself
    {nullptr, nullptr, false},                                       // the journal as given
};
static_assert(sizeof kNamed / sizeof kNamed[0] == 8, "the first byte's three low bits choose the path");
// The first byte's next two bits: a run keeps a log (/LOG=) only when both are set, in one input
// in four that the fuzzer makes up; the checks of what the log says are made on those.
constexpr uint8_t kLogged = 0x18;
// The first byte's next bit: the copy is read-only.
constexpr uint8_t kCopyReadOnly = 0x20;

// The journal's and the copy's flags.
constexpr uint8_t kNoJournal = 1;
constexpr uint8_t kNoCopy = 2;
constexpr uint8_t kCut = 4;               // the line has no line break
constexpr uint8_t kZeros = 8;             // every byte of the journal is zero, as a power cut leaves it
constexpr uint8_t kReadOnly = 16;         // the file named is read-only
constexpr uint8_t kSpelled = 32;          // the path in lower case, with "/" and a ".." in it
constexpr uint8_t kJournalReadOnly = 64;  // the journal is read-only: it cannot be removed
// The payload's work files and their targets as the third byte says; without it, none, and the
// leftovers' repair is not run: with no work file there, it would only look.
constexpr uint8_t kWorkFiles = 128;

// The third byte: bits 0 and 1 a staged file of payload file 1 and 2, bits 2 and 3 an old one;
// then two bits for each file's target.
enum class Target { Missing, Payload, Other, Folder };

struct Work {
  const char* Name;  // the payload file's name
  const char* Data;  // its bytes
};
constexpr Work kWork[] = {{"ssce5332.dll", "the engine's bytes"}, {"ssce.hlp", "the help file's bytes"}};
constexpr uint32_t kWorkCount = sizeof kWork / sizeof kWork[0];

// The fixed contents of the files that the journal does not name.
constexpr char kHostIni[] = "[Common]\r\nVersion=41\r\n[Users]\r\n::ann=1\r\n";
constexpr char kAnnIni[] = "[Mail]\r\nSignature=Ann\r\n";
constexpr char kWinIni[] = "[Applications]\r\nQuorlin=C:\\HOST\r\n";
constexpr char kProgram[] = "MZ\x90\x00 the host's program";

// The payload resources: FILES, and NAME, TIME, SIZE, SUM and DATA of each file.
struct Resources {
  uint8_t Files[1] = {kWorkCount};
  std::string Numbers[kWorkCount][2];  // SIZE and SUM
  std::vector<std::string> ResourceNames;
};

void MakePayload() {
  static Resources resources;
  static const uint8_t kTime[4] = {0, 0, 0x21, 0x58};
  std::vector<std::string>& names = resources.ResourceNames;
  for (uint32_t i = 0; i < kWorkCount; ++i) {
    const std::string number = "00" + std::to_string(i + 1);
    for (const char* kind : {"NAME", "TIME", "SIZE", "SUM", "DATA"}) names.push_back(kind + number);
  }
  names.push_back("FILES");
  unsigned count = 0;
  for (uint32_t i = 0; i < kWorkCount; ++i) {
    const uint32_t size = static_cast<uint32_t>(std::strlen(kWork[i].Data));
    const uint32_t sum = Crc32Update(Crc32Empty, reinterpret_cast<const uint8_t*>(kWork[i].Data), size);
    std::string* numbers = resources.Numbers[i];
    numbers[0].assign(reinterpret_cast<const char*>(&size), 4);
    numbers[1].assign(reinterpret_cast<const char*>(&sum), 4);
    const auto bytes = [](const char* text, size_t length) {
      return std::make_pair(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(length));
    };
    const std::pair<const unsigned char*, unsigned> data[] = {bytes(kWork[i].Name, std::strlen(kWork[i].Name) + 1),
                                                              {kTime, 4},
                                                              bytes(numbers[0].data(), 4),
                                                              bytes(numbers[1].data(), 4),
                                                              bytes(kWork[i].Data, size)};
    for (const auto& [at, length] : data) {
      EmbeddedResources[count] = {names[count].c_str(), at, length};
      ++count;
    }
  }
  EmbeddedResources[count] = {names[count].c_str(), resources.Files, 1};
  EmbeddedResourceCount = count + 1;
}

// One entry of drive C, by its path from the drive root as Tree spells it ("HOST/lxc.tmp").
struct Entry {
  bool Folder = false;
  bool ReadOnly = false;
  std::string Bytes;
  bool operator==(const Entry& other) const {
    return Folder == other.Folder && ReadOnly == other.ReadOnly && Bytes == other.Bytes;
  }
};
using Tree = std::map<std::string, Entry>;

const Entry* Find(const Tree& tree, const std::string& path) {
  const auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

std::string WindowsPath(const std::string& path) {
  std::string windows = "C:\\" + path;
  for (char& c : windows) c = c == '/' ? '\\' : c;
  return windows;
}

// The picture of a drive from its files and folders as MemoryDrive::Tree gives them, and whether
// each is read-only.
template <typename ReadOnly>
Tree Picture(const std::map<std::string, std::string>& files, const ReadOnly& readOnly) {
  Tree tree;
  for (const auto& [path, bytes] : files) {
    const bool folder = !path.empty() && path.back() == '/';
    const std::string at = folder ? path.substr(0, path.size() - 1) : path;
    tree[at] = {folder, readOnly(at), bytes};
  }
  return tree;
}

// Makes `tree` on a fresh memory drive.
void Make(const Tree& tree, fuzz::MemoryDrive* drive) {
  // A folder comes before what it holds: its path is a beginning of theirs.
  for (const auto& [path, entry] : tree) {
    const std::string windows = WindowsPath(path);
    if (entry.Folder) {
      drive->MakeFolder(windows.c_str());
    } else {
      drive->PutFile(windows.c_str(), entry.Bytes);
    }
    if (entry.ReadOnly) drive->SetAttributes(windows.c_str(), SysAttributeReadOnly);
  }
}

// Makes `tree` as drive C of the posix layer, after removing whatever it held.
void MakeOnPosix(const Tree& tree) {
  fuzz::EmptyDriveC();
  for (const auto& [path, entry] : tree) {
    if (entry.Folder) {
      std::filesystem::create_directories(fuzz::OnDriveC(path));
    } else {
      fuzz::WriteLinuxFile(fuzz::OnDriveC(path), entry.Bytes);
    }
  }
  // Once everything is there: a read-only folder takes no new entries.
  for (const auto& [path, entry] : tree) {
    if (entry.ReadOnly) ::chmod(fuzz::OnDriveC(path).c_str(), entry.Folder ? 0555 : 0444);
  }
}

Tree PosixPicture() {
  return Picture(fuzz::PosixTree(), [](const std::string& path) {
    struct stat info;
    return ::lstat(fuzz::OnDriveC(path).c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
  });
}

bool Logged(const std::string& log, const std::string& line) {
  return log.find(" repair: " + line + "\r\n") != std::string::npos;
}

// A value that a profile read of a file of `bytes` gives, or "\n" (no value has a line break) for none. As
// everywhere in the installer, a value that starts with MissingValue's character counts as none.
std::string Value(const std::string& bytes, const char* section, const char* key) {
  std::vector<char> buffer(bytes.size() + 2);
  const uint32_t count = posix::ReadProfileFile(bytes, section, key, "\n", buffer.data(), buffer.size());
  const std::string value(buffer.data(), count);
  return value.compare(0, 1, MissingValue) == 0 ? "\n" : value;
}

// A list of names as a profile read gives it, without its room's limit.
std::vector<std::string> List(const std::string& bytes, const char* section) {
  std::vector<char> buffer(bytes.size() + 2);
  const uint32_t count = posix::ReadProfileFile(bytes, section, nullptr, "", buffer.data(), buffer.size());
  std::vector<std::string> names;
  for (uint32_t at = 0; at < count; at += static_cast<uint32_t>(std::strlen(buffer.data() + at)) + 1) {
    names.push_back(buffer.data() + at);
  }
  return names;
}

bool HoldsNoSection(const std::string& content) { return List(content, nullptr).empty(); }

size_t ListBytes(const std::vector<std::string>& names) {
  size_t bytes = 1;
  for (const std::string& name : names) bytes += name.size() + 1;
  return bytes;
}

// Whether `file` lost an entry that `copy` holds: a key that the copy lists for one of the sections
// that it lists, which reads as none in the file. `fits` tells whether every list fits the
// repair's room: where one does not, the repair compares less.
bool LostAnEntry(const std::string& file, const std::string& copy, bool* fits) {
  const std::vector<std::string> sections = List(copy, nullptr);
  *fits = ListBytes(sections) < kListRoom - 1;
  bool lost = false;
  for (const std::string& section : sections) {
    const std::vector<std::string> keys = List(copy, section.c_str());
    *fits = *fits && ListBytes(keys) < kListRoom - 1;
    for (const std::string& key : keys) lost = lost || Value(file, section.c_str(), key.c_str()) == "\n";
  }
  return lost;
}

// Takes a field of two bytes of length and its bytes from the input.
std::string Field(const uint8_t** data, size_t* size) {
  if (*size < 2) {
    *size = 0;
    return std::string();
  }
  size_t length = (*data)[0] | static_cast<size_t>((*data)[1]) << 8;
  *data += 2;
  *size -= 2;
  if (length > *size) length = *size;
  std::string field(reinterpret_cast<const char*>(*data), length);
  *data += length;
  *size -= length;
  return field;
}

std::string Spelled(const char* path) {
  std::string spelled = std::string("c:/x/..") + (path + 2);
  for (char& c : spelled) c = c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return spelled;
}

// A run's settings: silent, with a log or without, in the host folder.
void StartRun(bool logging) {
  Setup.Options.Given = Setup.Options.Silent = true;
  if (logging) JoinText(Setup.Options.LogPath, PathBufferSize, {kLog});
  JoinText(Setup.HostDir, HostDirSize, {kHost});
}

// The name of a work file of payload file `i` ("lxn001.tmp").
std::string WorkName(const char* prefix, uint32_t i) { return prefix + ("00" + std::to_string(i + 1)) + ".tmp"; }

bool HoldsPayload(const Entry* entry, uint32_t i) {
  const std::string data = kWork[i].Data;
  const auto sum = [](const std::string& bytes) {
    return Crc32Update(Crc32Empty, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  };
  return entry != nullptr && !entry->Folder && entry->Bytes.size() == data.size() && sum(entry->Bytes) == sum(data);
}

// The paths whose entries differ before and after a run, are gone or are new.
std::vector<std::string> Changed(const Tree& before, const Tree& after) {
  std::vector<std::string> changed;
  for (const auto& [path, entry] : before) {
    const Entry* now = Find(after, path);
    if (now == nullptr || !(*now == entry)) changed.push_back(path);
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) changed.push_back(path);
  }
  return changed;
}

// What the two repairs did on a drive: the INI files' repair, then, when it did not end the run
// and the payload's work files are there, the leftovers' repair.
struct RepairRun {
  fuzz::RunResult Ini;
  Tree AfterIni;
  bool WorkRan;
  fuzz::RunResult Work;
  Tree Done;
  std::vector<std::string> Calls;  // when compared
};

// The paths of the payload's work files.
const std::vector<std::string>& WorkFiles() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < kWorkCount; ++i) {
      for (const char* prefix : {StagedFilePrefix, OldFilePrefix}) names.push_back("HOST/" + WorkName(prefix, i));
    }
    return names;
  }();
  return paths;
}

template <typename Picture>
RepairRun Repair(bool logging, bool noteCalls, const Picture& picture) {
  RepairRun outcome = {};
  if (noteCalls) fuzz::NoteCalls(&outcome.Calls);
  outcome.Ini = fuzz::Run([&] {
    StartRun(logging);
    RepairIniCopies();
  });
  outcome.AfterIni = picture();
  // With no work file there, the leftovers' repair would only look.
  const auto there = [&](const std::string& path) { return Find(outcome.AfterIni, path) != nullptr; };
  if (!outcome.Ini.Ended && std::any_of(WorkFiles().begin(), WorkFiles().end(), there)) {
    outcome.WorkRan = true;
    outcome.Work = fuzz::Run([&] {
      StartRun(logging);
      RepairInterruptedRun();
    });
    outcome.Done = picture();
  }
  fuzz::NoteCalls(nullptr);
  return outcome;
}

void CheckSame(const RepairRun& memory, const RepairRun& real) {
  const auto sameEnd = [](const fuzz::RunResult& a, const fuzz::RunResult& b) {
    return a.Ended == b.Ended && a.Status == b.Status;
  };
  const bool same = sameEnd(memory.Ini, real.Ini) && memory.AfterIni == real.AfterIni &&
                    memory.WorkRan == real.WorkRan && sameEnd(memory.Work, real.Work) && memory.Done == real.Done &&
                    memory.Calls == real.Calls;
  if (!same) {
    std::fprintf(stderr, "fuzz: the memory drive and the posix layer differ\n");
    for (const auto& [memoryTree, realTree] : {std::make_pair(&memory.AfterIni, &real.AfterIni),
                                               std::make_pair(&memory.Done, &real.Done)}) {
      for (const std::string& path : Changed(*memoryTree, *realTree)) std::fprintf(stderr, "  %s\n", path.c_str());
    }
    fuzz::PrintFirstDifference(memory.Calls, real.Calls);
  }
  fuzz::Check(same, "the memory drive and the posix layer agree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const bool compare = [] {
    const char* value = std::getenv("LEXORIN_FUZZ_COMPARE");
    return value != nullptr && value[0] != 0;
  }();
  static const bool made = [] {
    MakePayload();
    // The log's record of lost lines (in the temporary folder) is looked for on a drive that is not
    // there: no line is lost here.
    ::setenv("TMP", "Q:\\", 1);
    return true;
  }();
  (void)made;
  const Named& named = kNamed[data[0] & 7];
  const bool logging = (data[0] & kLogged) == kLogged;
  const bool copyReadOnly = (data[0] & kCopyReadOnly) != 0;
  const uint8_t flags = data[1];
  const uint8_t work = (flags & kWorkFiles) != 0 ? data[2] : 0;
  data += 3;
  size -= 3;
  const std::string extra = Field(&data, &size);
  const std::string copy = Field(&data, &size);
  const std::string old = Field(&data, &size);
  const std::string content(reinterpret_cast<const char*>(data), size);

  // The drive as the input has it: the folders, the files that no journal names, then the input's.
  static const std::string host = "HOST/", log = "setup.log", copyFile = "HOST/lxc.tmp", journalFile = "HOST/lxj.tmp";
  Tree before;
  for (const char* folder : {"HOST", "USERS", "USERS/ann", "USERS/bob", "WINDOWS"}) before[folder] = {true, false, ""};
  before["HOST/quorlin.ini"] = {false, false, kHostIni};
  before["HOST/quorlinx.exe"] = {false, false, {kProgram, sizeof kProgram - 1}};
  before["USERS/ann/quorlin.ini"] = {false, false, kAnnIni};
  before["WINDOWS/win.ini"] = {false, false, kWinIni};
  const std::string path = named.Path == nullptr     ? std::string()
                           : (flags & kSpelled) != 0 ? Spelled(named.Path)
                                                     : named.Path;
  std::string journal = named.Path == nullptr ? extra : path + extra + ((flags & kCut) != 0 ? "" : "\r\n");
  if ((flags & kZeros) != 0) journal.assign(journal.size(), '\0');
  if (named.File != nullptr) before[named.File] = {false, (flags & kReadOnly) != 0, content};
  if ((flags & kNoCopy) == 0) before[copyFile] = {false, copyReadOnly, copy};
  if ((flags & kNoJournal) == 0) before[journalFile] = {false, (flags & kJournalReadOnly) != 0, journal};
  for (uint32_t i = 0; i < kWorkCount; ++i) {
    if ((work & (1u << i)) != 0) before[host + WorkName(StagedFilePrefix, i)] = {false, false, "staged"};
    if ((work & (4u << i)) != 0) before[host + WorkName(OldFilePrefix, i)] = {false, false, old};
    const std::string target = host + kWork[i].Name;
    switch (static_cast<Target>((work >> (4 + 2 * i)) & 3)) {
      case Target::Missing:
        break;
      case Target::Payload:
        before[target] = {false, false, kWork[i].Data};
        break;
      case Target::Other:
        before[target] = {false, false, old + "+"};
        break;
      case Target::Folder:
        before[target] = {true, false, ""};
        break;
    }
  }

  // What the repair reads of the journal: room for a path and its line break; what follows is not
  // looked at. The file that it names: a whole line, as the repair reads it, that leads to an entry.
  const Entry* journalBefore = Find(before, journalFile);
  const std::string noted = journalBefore == nullptr ? std::string() : journalBefore->Bytes.substr(0, kJournalRead);
  const bool whole = noted.size() > 2 && noted.compare(noted.size() - 2, 2, "\r\n") == 0;
  const std::string line =
      whole ? std::string(noted.c_str(), std::min(std::strlen(noted.c_str()), noted.size() - 2)) : std::string();

  fuzz::MemoryDrive drive;
  Make(before, &drive);
  std::string file;
  if (!whole || !drive.FindEntry(line.c_str(), &file)) file.clear();
  fuzz::UseDrive(&drive);
  const RepairRun outcome = Repair(logging, compare, [&drive] {
    return Picture(drive.Tree(), [&drive](const std::string& at) {
      return (drive.GetFileAttributes(WindowsPath(at).c_str()) & SysAttributeReadOnly) != 0;
    });
  });
  fuzz::UseDrive(nullptr);
  if (compare) {
    MakeOnPosix(before);
    CheckSame(outcome, Repair(logging, true, PosixPicture));
  }

  const Tree& after = outcome.AfterIni;
  const auto inHost = [&](const std::string& at) { return at.compare(0, host.size(), host) == 0; };
  const auto readLog = [&](const Tree& tree) {
    const Entry* entry = Find(tree, log);
    return entry == nullptr ? std::string() : entry->Bytes;
  };
  const auto leftoverBox = [&](const std::string& text, const std::string& leftover) {
    return text.find("\" " + leftover + " was left by an interrupted installation") != std::string::npos;
  };

  // The INI files' repair.
  const fuzz::RunResult& iniRun = outcome.Ini;
  const std::string iniLog = readLog(after);
  const Entry* fileBefore = file.empty() ? nullptr : Find(before, file);
  const Entry* fileAfter = file.empty() ? nullptr : Find(after, file);
  const Entry* copyBefore = Find(before, copyFile);
  const bool ourOwn = file == copyFile || file == journalFile;
  // Whether the file is an INI file, as every file is that a run changes with a copy kept.
  const std::string name = file.substr(file.rfind('/') + 1);
  const bool journaled = name.size() > 4 && std::equal(name.end() - 4, name.end(), ".ini", [](char a, char b) {
                           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                         });
  const bool fileChanged = fileBefore != nullptr && (fileAfter == nullptr || !(*fileAfter == *fileBefore));
  // Whether the copy went back: as the log tells it, or as the file shows it in a run without one.
  const bool putBack = logging ? whole && Logged(iniLog, line + " put back from " + kCopy) : fileChanged;

  for (const std::string& at : Changed(before, after)) {
    if (at == log) continue;
    fuzz::Check(before.count(at) == 1, "the repair makes no file or folder, a file deleted since neither");
    fuzz::Check(inHost(at) || at == file, "the repair writes nothing outside the host folder but the file named");
    fuzz::Check(at == file || at == copyFile || at == journalFile,
                "the repair changes nothing in the host folder but its copy, its journal and the file named");
    if (at == file && !ourOwn) {
      fuzz::Check(!fileBefore->Folder && !fileBefore->ReadOnly, "the repair writes only a file that may be written");
      fuzz::Check(journaled, "the repair writes only an INI file");
      fuzz::Check(copyBefore != nullptr && !copyBefore->ReadOnly, "a read-only copy never goes back");
      fuzz::Check(copyBefore != nullptr && fileAfter != nullptr && fileAfter->Bytes == copyBefore->Bytes,
                  "a file that is kept keeps every byte; one put back takes the copy's whole");
      bool fits;
      fuzz::Check(copyBefore != nullptr &&
                      (HoldsNoSection(fileBefore->Bytes) || LostAnEntry(fileBefore->Bytes, copyBefore->Bytes, &fits)),
                  "the copy goes back only over a file that lost an entry of the copy's or holds no section");
      fuzz::Check(putBack, "a file put back is in the log");
    }
    if (at == copyFile || at == journalFile) {
      fuzz::Check(Find(after, at) == nullptr, "the copy and the journal are removed or kept as they are");
      fuzz::Check(!logging || Logged(iniLog, (at == copyFile ? kCopy : kJournal) + std::string(" removed")),
                  "a copy or journal removed is in the log");
    }
  }
  if (putBack && !ourOwn) {
    fuzz::Check(fileAfter != nullptr && copyBefore != nullptr && fileAfter->Bytes == copyBefore->Bytes,
                "a file put back holds the copy's bytes");
  }
  for (const auto& [leftover, at] : {std::make_pair(kCopy, copyFile), std::make_pair(kJournal, journalFile)}) {
    if (Logged(iniLog, leftover + std::string(" removed"))) {
      fuzz::Check(Find(after, at) == nullptr, "what the log says is removed is gone");
    }
  }
  // A plain journal as a run writes it, naming a file that may be written, with a copy: the copy
  // goes back when the file lost one of its entries; a read-only copy stays then, and the run ends
  // naming it.
  if (named.Ini && named.File != nullptr && extra.empty() && (flags & (kCut | kZeros | kNoJournal | kReadOnly)) == 0 &&
      copyBefore != nullptr && fileBefore != nullptr) {
    // A copy of at most 65,535 bytes (its field's length) cannot fill the lists' room: a copy whose
    // names do not fit is a scenario's row.
    bool fits = false;
    const bool lost = LostAnEntry(fileBefore->Bytes, copyBefore->Bytes, &fits) || HoldsNoSection(fileBefore->Bytes);
    fuzz::Check(fits, "the copy's lists of names fit the repair's room");
    const bool holdsCopy = fileAfter != nullptr && fileAfter->Bytes == copyBefore->Bytes;
    const bool copyStays = Find(after, copyFile) != nullptr && *Find(after, copyFile) == *copyBefore;
    const bool namesCopy = iniRun.Ended && (!logging || leftoverBox(iniLog, kCopy));
    if (copyBefore->ReadOnly && lost) {
      fuzz::Check(!fileChanged && copyStays && namesCopy, "a read-only copy stays, and the run ends naming it");
    } else {
      fuzz::Check(logging ? putBack == lost
                  : lost  ? holdsCopy
                          : !fileChanged,
                  "the copy goes back when the file lost an entry of the copy's");
    }
  }
  if (iniRun.Ended) {
    fuzz::Check(iniRun.Status == kFailed && (!logging || leftoverBox(iniLog, kCopy) || leftoverBox(iniLog, kJournal)),
                "a repair that fails ends the run with a box that names its copy or journal");
    return 0;
  }
  fuzz::Check(Find(after, copyFile) == nullptr && Find(after, journalFile) == nullptr,
              "a repair that succeeds leaves neither journal nor copy");

  // The payload's work files.
  if (!outcome.WorkRan) return 0;
  const fuzz::RunResult& workRun = outcome.Work;
  const Tree& done = outcome.Done;
  const std::string workLog = readLog(done).substr(iniLog.size());
  std::vector<std::string> allowed, targets;
  bool stopped = false;
  for (uint32_t i = 0; i < kWorkCount; ++i) {
    const std::string staged = std::string(kHost) + "\\" + WorkName(StagedFilePrefix, i);
    const std::string aside = std::string(kHost) + "\\" + WorkName(OldFilePrefix, i);
    const std::string target = std::string(kHost) + "\\" + kWork[i].Name;
    const std::string stagedFile = host + WorkName(StagedFilePrefix, i), asideFile = host + WorkName(OldFilePrefix, i);
    const std::string targetFile = host + kWork[i].Name;
    targets.push_back(targetFile);
    if (stopped) continue;
    allowed.insert(allowed.end(), {stagedFile, asideFile, targetFile});
    if (Find(after, stagedFile) != nullptr) {
      fuzz::Check(Find(done, stagedFile) == nullptr || workRun.Ended, "a staged file goes");
      fuzz::Check(Find(done, stagedFile) != nullptr || !logging || Logged(workLog, staged + " removed"),
                  "a staged file removed is in the log");
    }
    const Entry* oldBefore = Find(after, asideFile);
    const Entry* targetBefore = Find(after, targetFile);
    const Entry* targetAfter = Find(done, targetFile);
    const bool mayGoBack = targetBefore == nullptr || HoldsPayload(targetBefore, i);
    if (oldBefore != nullptr && !mayGoBack) {
      fuzz::Check(targetAfter != nullptr && *targetAfter == *targetBefore && Find(done, asideFile) != nullptr &&
                      *Find(done, asideFile) == *oldBefore,
                  "a target that holds anything else stays, and so does its old file");
      fuzz::Check(workRun.Ended && workRun.Status == kFailed && (!logging || leftoverBox(workLog, aside)),
                  "a target that holds anything else ends the run with a box that names the old file");
      stopped = true;
    } else if (oldBefore != nullptr && Find(done, asideFile) == nullptr) {
      fuzz::Check(targetAfter != nullptr && *targetAfter == *oldBefore, "an old file put back keeps every byte");
      fuzz::Check(!logging || Logged(workLog, aside + " put back as " + target), "an old file put back is in the log");
    } else {
      const bool same = (targetAfter == nullptr) == (targetBefore == nullptr) &&
                        (targetAfter == nullptr || *targetAfter == *targetBefore);
      fuzz::Check(same, "a target goes back only to its old file");
      fuzz::Check(!Logged(workLog, aside + " put back as " + target), "an old file that the log puts back is gone");
    }
  }
  for (const std::string& at : Changed(after, done)) {
    if (at == log) continue;
    fuzz::Check(std::find(allowed.begin(), allowed.end(), at) != allowed.end(),
                "the leftovers' repair changes nothing but the work files and their targets");
    fuzz::Check(after.count(at) == 1 || std::find(targets.begin(), targets.end(), at) != targets.end(),
                "the leftovers' repair makes nothing but a target");
  }
  if (workRun.Ended) {
    fuzz::Check(workRun.Status == kFailed &&
                    (!logging || workLog.find(" was left by an interrupted installation") != std::string::npos),
                "a leftovers' repair that fails ends the run with a box that names what was left");
  } else {
    for (const std::string& at : WorkFiles()) {
      fuzz::Check(Find(done, at) == nullptr, "a leftovers' repair that succeeds leaves no work file");
    }
  }
  return 0;
}
