// The memory drive of the fuzz targets (memory_drive.h) and the wraps that put it under the
// platform calls (memory_calls.inc).

#include "memory_drive.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <utility>

#include "harness.h"
#include "platform/posix/posix.h"

// The posix layer's own error code, for the calls that it answers.
extern "C" uint32_t __real__Z15SysGetLastErrorv();

namespace fuzz {

namespace {

// Orders names as the same when they differ only in the case of ASCII letters. The letters are
// folded through a table: every look-up of a path compares names, and a comparison per character
// more is a callback more for the fuzzer's instrumentation.
struct NameLess {
  struct Folding {
    unsigned char Upper[256];
    Folding() {
      for (int c = 0; c < 256; ++c) Upper[c] = static_cast<unsigned char>(UpperAscii(static_cast<char>(c)));
    }
  };
  bool operator()(const std::string& a, const std::string& b) const {
    static const Folding folding;
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      if (folding.Upper[x[i]] != folding.Upper[y[i]]) return folding.Upper[x[i]] < folding.Upper[y[i]];
    }
    return a.size() < b.size();
  }
};

}  // namespace

// A file or a folder. Open files hold their node too, so that it stays the same file whatever
// becomes of its entry.
struct MemoryDrive::Node {
  bool Folder = false;
  uint32_t Flags = 0;  // read-only, hidden and system
  std::string Bytes;
  // A folder's entries by their names as spelt, found without regard to case.
  std::map<std::string, std::shared_ptr<Node>, NameLess> Entries;
  const Node* Parent = nullptr;  // a folder's, for its ".." entry; none for the drive root
};

// Where a path leads, as posix::MappedPath tells it for the posix layer.
struct MemoryDrive::Place {
  bool Exists = false;           // every part exists
  bool ParentExists = false;     // every part but the last exists (a drive root has no parent)
  std::shared_ptr<Node> Found;   // what the path names, when it exists
  std::shared_ptr<Node> Holder;  // what holds the last part, when the parent exists: a folder or a file
  std::string Name;              // the last part, as spelt when it exists and as written otherwise
};

struct MemoryDrive::OpenFile {
  std::shared_ptr<Node> File;
  bool Reads = false;
  bool Writes = false;
  size_t At = 0;
};

struct MemoryDrive::Search {
  std::vector<SysFindData> Matches;
};

namespace {

constexpr uint32_t kKeptAttributes = SysAttributeReadOnly | SysAttributeHidden | SysAttributeSystem;

uint32_t AttributesOf(const MemoryDrive::Node& node) {
  return (node.Folder ? SysAttributeDirectory : SysAttributeArchive) | node.Flags;
}

bool IsReadOnly(const MemoryDrive::Node& node) { return (node.Flags & SysAttributeReadOnly) != 0; }

}  // namespace

MemoryDrive::MemoryDrive() : root_(std::make_shared<Node>()) { root_->Folder = true; }

MemoryDrive::~MemoryDrive() = default;

// Follows posix::MapPath: each part is looked up while the parts before it exist; a file holds
// no entries. Only drive C exists.
bool MemoryDrive::Find(const char* path, Place* place, bool wildcards, std::string* spelt) const {
  *place = Place();
  if (spelt != nullptr) spelt->clear();
  char drive;
  // The parts go into the drive's own vector, whose room (and its names') serves the next look-up.
  std::vector<std::string>& parts = parts_;
  const posix::MapResult result = posix::SplitPath(path, wildcards, &drive, &parts);
  if (result != posix::MapResult::Ok) {
    // The codes of posix::FailToMap.
    return Fail(result == posix::MapResult::Invalid   ? SysErrorInvalidName
                : result == posix::MapResult::TooLong ? SysErrorNameTooLong
                                                      : SysErrorPathNotFound);
  }
  if (drive != 'c') return Fail(SysErrorPathNotFound);
  // The walk points at the entries' own pointers, so that it copies one only for the place.
  const std::shared_ptr<Node>* at = &root_;
  bool exists = true;
  bool parentExists = true;
  for (size_t p = 0; p < parts.size(); ++p) {
    const bool last = p + 1 == parts.size();
    if (last && exists) place->Holder = *at;
    const bool pattern = wildcards && last && parts[p].find_first_of("*?") != std::string::npos;
    Node& node = **at;
    const auto entry = exists && !pattern && node.Folder ? node.Entries.find(parts[p]) : node.Entries.end();
    if (exists && entry != node.Entries.end()) {
      at = &entry->second;
      if (spelt != nullptr) {
        if (p > 0) *spelt += '/';
        *spelt += entry->first;
      }
      if (last) place->Name = entry->first;
    } else {
      if (!last) parentExists = false;
      exists = false;
      if (last) place->Name = parts[p];
    }
  }
  place->Exists = exists;
  place->ParentExists = parentExists && !parts.empty();
  if (exists) place->Found = *at;
  return true;
}

bool MemoryDrive::Fail(uint32_t code) const {
  lastError_ = code;
  return false;
}

int32_t MemoryDrive::FailedIo(uint32_t code) {
  Fail(code);
  return -1;
}

bool MemoryDrive::FailMissing(const Place& place) {
  return Fail(place.ParentExists ? SysErrorFileNotFound : SysErrorPathNotFound);
}

bool MemoryDrive::FindExisting(const char* path, Place* place) {
  return Find(path, place) && (place->Exists || FailMissing(*place));
}

bool MemoryDrive::MayWriteIn(const Place& place) {
  if (!place.ParentExists || !place.Holder->Folder) return Fail(SysErrorPathNotFound);
  return !IsReadOnly(*place.Holder) || Fail(SysErrorAccessDenied);
}

bool MemoryDrive::MayReplace(const Place& place, uint32_t refused) {
  const Node& node = *place.Found;
  if (node.Folder || IsReadOnly(node) || (node.Flags & refused) != 0) return Fail(SysErrorAccessDenied);
  return MayWriteIn(place);
}

std::shared_ptr<MemoryDrive::Node> MemoryDrive::OpenForWriting(const Place& place, uint32_t refused) {
  if (place.Exists ? !MayReplace(place, refused) : !MayWriteIn(place)) return nullptr;
  if (place.Exists) {
    place.Found->Bytes.clear();
    return place.Found;
  }
  return NewFile(place);
}

std::shared_ptr<MemoryDrive::Node> MemoryDrive::NewFile(const Place& place) {
  auto file = std::make_shared<Node>();
  place.Holder->Entries[place.Name] = file;
  return file;
}

SysFile MemoryDrive::Open(const std::shared_ptr<Node>& node, bool reads, bool writes) {
  auto open = std::make_unique<OpenFile>();
  open->File = node;
  open->Reads = reads;
  open->Writes = writes;
  OpenFile* handle = open.get();
  files_[handle] = std::move(open);
  return reinterpret_cast<SysFile>(handle);
}

MemoryDrive::OpenFile* MemoryDrive::Opened(SysFile file) const {
  const auto open = files_.find(reinterpret_cast<OpenFile*>(file));
  Check(open != files_.end(), "a file handle that the memory drive did not give");
  return open->second.get();
}

void MemoryDrive::MakeFolder(const char* path) {
  char drive;
  std::vector<std::string> parts;
  Check(posix::SplitPath(path, false, &drive, &parts) == posix::MapResult::Ok && drive == 'c',
        "a folder of the memory drive is on drive C");
  Node* at = root_.get();
  for (const std::string& part : parts) {
    std::shared_ptr<Node>& entry = at->Entries[part];
    if (entry == nullptr) {
      entry = std::make_shared<Node>();
      entry->Folder = true;
      entry->Parent = at;
    }
    Check(entry->Folder, "a folder of the memory drive is not a file");
    at = entry.get();
  }
}

void MemoryDrive::PutFile(const char* path, const std::string& bytes) {
  Place place;
  Check(Find(path, &place) && place.ParentExists && place.Holder->Folder, "a file of the memory drive has a folder");
  std::shared_ptr<Node>& entry = place.Holder->Entries[place.Name];
  if (entry == nullptr) entry = std::make_shared<Node>();
  Check(!entry->Folder, "a file of the memory drive is not a folder");
  entry->Bytes = bytes;
}

void MemoryDrive::SetAttributes(const char* path, uint32_t attributes) {
  Place place;
  Check(Find(path, &place) && place.Exists, "what the memory drive sets attributes of exists");
  place.Found->Flags = attributes & kKeptAttributes;
}

std::map<std::string, std::string> MemoryDrive::Tree() const {
  std::map<std::string, std::string> tree;
  const auto walk = [&tree](const auto& self, const Node& folder, const std::string& path) -> void {
    for (const auto& [name, node] : folder.Entries) {
      const std::string inside = path + name;
      if (node->Folder) {
        tree[inside + "/"];
        self(self, *node, inside + "/");
      } else {
        tree[inside] = node->Bytes;
      }
    }
  };
  walk(walk, *root_, "");
  return tree;
}

bool MemoryDrive::FindFolder(const char* path, std::string* found) const {
  Place place;
  return Find(path, &place, false, found) && place.Exists && place.Found->Folder;
}

bool MemoryDrive::FindEntry(const char* path, std::string* found) const {
  Place place;
  return Find(path, &place, false, found) && place.Exists;
}

uint32_t MemoryDrive::GetLastError() { return lastError_; }

uint32_t MemoryDrive::GetPrivateProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                                              uint32_t size, const char* file) {
  if (size == 0) return 0;
  // A missing file and a folder read as empty.
  Place place;
  const bool isFile = Find(file, &place) && place.Exists && !place.Found->Folder;
  static const std::string empty;
  return posix::ReadProfileFile(isFile ? place.Found->Bytes : empty, section, key, fallback, buffer, size);
}

bool MemoryDrive::WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr) return Fail(SysErrorInvalidParameter);
  Place place;
  if (!Find(file, &place)) return false;
  // A write needs the folder that holds its file (a drive root has none).
  if (!place.ParentExists || !place.Holder->Folder) return Fail(SysErrorPathNotFound);
  std::shared_ptr<Node> node = place.Found;
  if (!place.Exists) {
    // A missing file is made only for a write that adds something.
    std::string text;
    if (!posix::EditProfileText(std::string(), section, key, value, &text)) return true;
    if (IsReadOnly(*place.Holder)) return Fail(SysErrorAccessDenied);
    node = NewFile(place);
  } else if (node->Folder || IsReadOnly(*node)) {
    return Fail(SysErrorAccessDenied);
  }
  std::string text;
  switch (posix::EditProfileFile(node->Bytes, section, key, value, &text)) {
    case posix::FileEdit::Untranslatable:
      return Fail(SysErrorNoUnicodeTranslation);
    case posix::FileEdit::Made:
      node->Bytes = std::move(text);
      return true;
    case posix::FileEdit::None:
      return true;
  }
  return true;
}

uint32_t MemoryDrive::GetProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                                       uint32_t size) {
  char winIni[PathBufferSize];
  SysGetWinIniPath(winIni);
  return GetPrivateProfileString(section, key, fallback, buffer, size, winIni);
}

bool MemoryDrive::WriteProfileString(const char* section, const char* key, const char* value) {
  char winIni[PathBufferSize];
  SysGetWinIniPath(winIni);
  return WritePrivateProfileString(section, key, value, winIni);
}

uint32_t MemoryDrive::GetFileAttributes(const char* path) {
  Place place;
  if (!FindExisting(path, &place)) return SysInvalidAttributes;
  return AttributesOf(*place.Found);
}

SysSearch MemoryDrive::FindFirstFile(const char* pattern, SysFindData* found) {
  Place place;
  if (!Find(pattern, &place, true)) return nullptr;
  if (!place.ParentExists || !place.Holder->Folder) {
    Fail(SysErrorPathNotFound);
    return nullptr;
  }
  auto search = std::make_unique<Search>();
  const auto take = [&](const std::string& name, const Node& node) {
    if (!posix::MatchesPattern(place.Name.c_str(), name.c_str())) return;
    SysFindData data;
    data.Attributes = AttributesOf(node);
    std::snprintf(data.Name, sizeof data.Name, "%s", name.c_str());
    search->Matches.push_back(data);
  };
  // A folder lists itself and its parent too, as Linux's folders do; the drive root's parent is
  // an ordinary folder.
  static const Node outside = [] {
    Node folder;
    folder.Folder = true;
    return folder;
  }();
  const Node& folder = *place.Holder;
  take(".", folder);
  take("..", folder.Parent != nullptr ? *folder.Parent : outside);
  for (const auto& [name, node] : folder.Entries) take(name, *node);
  if (search->Matches.empty()) {
    Fail(SysErrorFileNotFound);
    return nullptr;
  }
  // In name order, as the posix layer gives them.
  std::sort(search->Matches.begin(), search->Matches.end(),
            [](const SysFindData& a, const SysFindData& b) { return strcasecmp(a.Name, b.Name) < 0; });
  *found = search->Matches.front();
  Search* handle = search.get();
  searches_[handle] = std::move(search);
  return reinterpret_cast<SysSearch>(handle);
}

void MemoryDrive::FindClose(SysSearch search) {
  if (search == nullptr) return;
  Check(searches_.erase(reinterpret_cast<Search*>(search)) == 1, "a search that the memory drive did not start");
}

SysFile MemoryDrive::CreateFile(const char* path, uint32_t access, uint32_t /*share: none kept*/) {
  Place place;
  if (!Find(path, &place)) return nullptr;
  const std::shared_ptr<Node> file = OpenForWriting(place, SysAttributeHidden | SysAttributeSystem);
  return file == nullptr ? nullptr : Open(file, access == SysAccessReadWrite, true);
}

SysFile MemoryDrive::CreateNewFile(const char* path, uint32_t access, uint32_t /*share: none kept*/) {
  Place place;
  if (!Find(path, &place)) return nullptr;
  if (place.Exists) {
    Fail(SysErrorFileExists);
    return nullptr;
  }
  const std::shared_ptr<Node> file = OpenForWriting(place, 0);
  return file == nullptr ? nullptr : Open(file, access == SysAccessReadWrite, true);
}

SysFile MemoryDrive::OpenForReading(const char* path) {
  Place place;
  if (!FindExisting(path, &place)) return nullptr;
  if (place.Found->Folder) {
    Fail(SysErrorAccessDenied);
    return nullptr;
  }
  return Open(place.Found, true, false);
}

int32_t MemoryDrive::ReadFile(SysFile file, void* buffer, uint32_t length) {
  if (file == nullptr) return FailedIo(SysErrorInvalidParameter);
  OpenFile& open = *Opened(file);
  // Linux refuses a read of a file opened only to write (EBADF).
  if (!open.Reads) return FailedIo(SysErrorInvalidHandle);
  const std::string& bytes = open.File->Bytes;
  const size_t got = open.At >= bytes.size() ? 0 : std::min<size_t>(length, bytes.size() - open.At);
  if (got != 0) std::memcpy(buffer, bytes.data() + open.At, got);
  open.At += got;
  return static_cast<int32_t>(got);
}

int32_t MemoryDrive::WriteFile(SysFile file, const void* data, uint32_t length) {
  if (file == nullptr) return FailedIo(SysErrorInvalidHandle);
  OpenFile& open = *Opened(file);
  if (!open.Writes) return FailedIo(SysErrorInvalidHandle);
  std::string& bytes = open.File->Bytes;
  // A write past the end (the file was cut meanwhile) leaves zeros before it, as on Linux.
  if (bytes.size() < open.At + length) bytes.resize(open.At + length);
  if (length != 0) std::memcpy(&bytes[open.At], data, length);
  open.At += length;
  return static_cast<int32_t>(length);
}

void MemoryDrive::CloseFile(SysFile file) {
  if (file == nullptr) return;
  Opened(file);
  files_.erase(reinterpret_cast<OpenFile*>(file));
}

bool MemoryDrive::FlushFile(SysFile file) {
  if (file == nullptr) return Fail(SysErrorInvalidHandle);
  Opened(file);
  return true;
}

bool MemoryDrive::FlushFileByPath(const char* path) {
  Place place;
  if (!FindExisting(path, &place)) return false;
  return (!place.Found->Folder && !IsReadOnly(*place.Found)) || Fail(SysErrorAccessDenied);
}

bool MemoryDrive::Move(const char* from, const char* to, bool replace) {
  Place source, target;
  if (!FindExisting(from, &source)) return false;
  if (source.Found->Folder) return Fail(SysErrorAccessDenied);
  if (!MayWriteIn(source)) return false;
  if (!Find(to, &target)) return false;
  if (target.Exists && !replace) return Fail(SysErrorAlreadyExists);
  if (target.Exists ? !MayReplace(target, 0) : !MayWriteIn(target)) return false;
  // A file moved onto its own entry stays as it is.
  if (target.Found == source.Found) return true;
  source.Holder->Entries.erase(source.Name);
  target.Holder->Entries[target.Name] = source.Found;
  return true;
}

bool MemoryDrive::MoveFileReplace(const char* from, const char* to) { return Move(from, to, true); }

bool MemoryDrive::MoveFileNoReplace(const char* from, const char* to) { return Move(from, to, false); }

bool MemoryDrive::DeleteFile(const char* path) {
  Place place;
  if (!FindExisting(path, &place)) return false;
  if (place.Found->Folder) return Fail(SysErrorAccessDenied);
  if (!MayReplace(place, 0)) return false;
  place.Holder->Entries.erase(place.Name);
  return true;
}

bool MemoryDrive::CopyFile(const char* from, const char* to, bool failIfExists) {
  Place source, target;
  if (!FindExisting(from, &source)) return false;
  if (!Find(to, &target)) return false;
  if (target.Exists && failIfExists) return Fail(SysErrorFileExists);
  if (source.Found->Folder) return Fail(SysErrorAccessDenied);
  // The target is cut first and then filled, so a file copied onto itself ends empty, as the
  // posix layer leaves it.
  const std::shared_ptr<Node> copy = OpenForWriting(target, SysAttributeHidden);
  if (copy == nullptr) return false;
  copy->Bytes = source.Found->Bytes;
  copy->Flags = (copy->Flags & ~SysAttributeReadOnly) | (source.Found->Flags & SysAttributeReadOnly);
  return true;
}

bool MemoryDrive::AppendLines(const char* path, const char* text, uint32_t length) {
  Place place;
  if (!Find(path, &place)) return false;
  // A file that exists takes lines unless it is read-only, whatever its folder allows.
  if (place.Exists) {
    if (place.Found->Folder || IsReadOnly(*place.Found)) return Fail(SysErrorAccessDenied);
  } else if (!MayWriteIn(place)) {
    return false;
  }
  const std::shared_ptr<Node> file = place.Exists ? place.Found : NewFile(place);
  // The text starts with a line break, which a file that ends with one (or is empty) does not get.
  std::string& bytes = file->Bytes;
  const uint32_t skipped = bytes.empty() || bytes.back() == '\n' ? std::min<uint32_t>(2, length) : 0;
  bytes.append(text + skipped, length - skipped);
  return true;
}

namespace {

MemoryDrive* Active = nullptr;
std::vector<std::string>* Notes = nullptr;

void Put(std::string* line, const char* text) {
  *line += text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}
void Put(std::string* line, char* /*a buffer filled by the call*/) { *line += "buffer"; }
void Put(std::string* line, bool value) { *line += value ? "true" : "false"; }
void Put(std::string* line, int32_t value) { *line += std::to_string(value); }
void Put(std::string* line, uint32_t value) { *line += std::to_string(value); }
template <typename T>
void Put(std::string* line, T* pointer) {
  *line += pointer == nullptr ? "null" : "handle";
}

template <typename... Args>
std::string Describe(const Args&... args) {
  std::string line;
  ((Put(&line, args), line += " "), ...);
  return line;
}

// Whether a result says that the call failed (and so left an error code).
bool Failed(bool result) { return !result; }
bool Failed(int32_t result) { return result < 0; }
bool Failed(uint32_t result) { return result == SysInvalidAttributes; }
template <typename T>
bool Failed(T* result) {
  return result == nullptr;
}

uint32_t LastErrorNow() { return Active != nullptr ? Active->GetLastError() : __real__Z15SysGetLastErrorv(); }

template <typename Result, typename Call>
Result Noted(const char* name, const Call& call, const std::string& arguments) {
  std::string line = std::string(name) + " " + arguments + "=";
  if constexpr (std::is_void_v<Result>) {
    call();
    Notes->push_back(line);
  } else {
    const Result result = call();
    line += " ";
    Put(&line, result);
    if (Failed(result)) line += " error " + std::to_string(LastErrorNow());
    Notes->push_back(line);
    return result;
  }
}

[[noreturn]] void Refuse(const char* name) {
  std::fprintf(stderr, "fuzz: the memory drive has no Sys%s\n", name);
  Check(false, "every platform call that a target on the memory drive makes is the memory drive's");
  std::abort();
}

}  // namespace

std::map<std::string, std::string> PosixTree() {
  std::map<std::string, std::string> tree;
  const std::filesystem::path drive = std::filesystem::path(Root()) / "c";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
    const std::string path = entry.path().lexically_relative(drive).generic_string();
    if (entry.is_directory()) {
      tree[path + "/"];
    } else {
      ReadLinuxFile(entry.path().string(), &tree[path]);
    }
  }
  return tree;
}

void UseDrive(MemoryDrive* drive) { Active = drive; }

void NoteCalls(std::vector<std::string>* calls) { Notes = calls; }

void PrintFirstDifference(const std::vector<std::string>& memory, const std::vector<std::string>& posix) {
  for (size_t i = 0; i < memory.size() || i < posix.size(); ++i) {
    const std::string mine = i < memory.size() ? memory[i] : "(none)";
    const std::string theirs = i < posix.size() ? posix[i] : "(none)";
    if (mine == theirs) continue;
    std::fprintf(stderr, "  call %zu: memory %s\n           posix  %s\n", i, mine.c_str(), theirs.c_str());
    return;
  }
}

}  // namespace fuzz

#define DRIVE_CALL(mangled, Result, Name, parameters, arguments)                                  \
  extern "C" Result __real_##mangled parameters;                                                  \
  extern "C" Result __wrap_##mangled parameters {                                                 \
    const auto call = [&]() -> Result {                                                           \
      return fuzz::Active != nullptr ? fuzz::Active->Name arguments : __real_##mangled arguments; \
    };                                                                                            \
    if (fuzz::Notes == nullptr) return call();                                                    \
    return fuzz::Noted<Result>(#Name, call, fuzz::Describe arguments);                            \
  }
#define LOUD_CALL(mangled, Result, Name, parameters, arguments) \
  extern "C" Result __real_##mangled parameters;                \
  extern "C" Result __wrap_##mangled parameters {               \
    if (fuzz::Active != nullptr) fuzz::Refuse(#Name);           \
    return __real_##mangled arguments;                          \
  }
#define LAYER_CALL(name)

#include "memory_calls.inc"
