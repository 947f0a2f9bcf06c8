// Implements the path mapping, attributes and access rules of posix.h.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace posix {
namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const char* Root() {
  const char* root = std::getenv("LEXORIN_ROOT");
  return (root != nullptr && root[0] != 0) ? root : nullptr;
}

bool IsInvalidNameChar(char c, bool wildcards) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32) return true;
  if (wildcards && (c == '*' || c == '?')) return false;
  return std::strchr("<>:\"|?*", c) != nullptr;
}

// Links followed one after another before the chain counts as a loop (Linux's own limit).
constexpr int kMaxLinks = 40;

// The real (link-free) paths of the drive folders that exist. They are found again only when the
// root or its list of entries changed since the last time (its modification time tells): finding
// them costs a realpath() for each of 26 letters, and every write asks for them.
std::vector<std::string> DriveFolders() {
  static std::string cachedRoot;
  static struct timespec cachedTime = {};
  static std::vector<std::string> cached;
  const char* root = Root();
  if (root == nullptr) return {};
  struct stat info;
  const bool known = ::stat(root, &info) == 0;
  if (known && cachedRoot == root && info.st_mtim.tv_sec == cachedTime.tv_sec &&
      info.st_mtim.tv_nsec == cachedTime.tv_nsec) {
    return cached;
  }
  std::vector<std::string> drives;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    char* real = ::realpath((std::string(root) + "/" + letter).c_str(), nullptr);
    if (real == nullptr) continue;
    drives.push_back(real);
    std::free(real);
  }
  if (known) {
    cachedRoot = root;
    cachedTime = info.st_mtim;
    cached = drives;
  }
  return drives;
}

// The path that `path` names once every link in it is followed; the last part need not exist.
// With `followLast` false a link in the last part is left as it is. False when a folder on the
// way does not exist or links loop.
bool Resolve(std::string path, bool followLast, std::string* resolved) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string leaf = path.substr(slash + 1);
    char* real = ::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string folder = real;
    std::free(real);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      real = ::realpath(path.c_str(), nullptr);
      if (real == nullptr) return false;
      *resolved = real;
      std::free(real);
      return true;
    }
    const std::string candidate = (folder == "/" ? "" : folder) + "/" + leaf;
    struct stat info;
    if (!followLast || ::lstat(candidate.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *resolved = candidate;
      return true;
    }
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size() - 1);
    if (length <= 0) return false;
    const std::string next(target.data(), static_cast<size_t>(length));
    path = next[0] == '/' ? next : folder + "/" + next;
  }
  return false;
}

// Finds the entry of `folder` whose name matches `name` without regard to case; an exact match
// wins. Returns false when there is none.
bool FindEntry(const std::string& folder, const std::string& name, std::string* found) {
  struct stat info;
  if (::lstat((folder + "/" + name).c_str(), &info) == 0) {
    *found = name;
    return true;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool matched = false;
  while (struct dirent* entry = ::readdir(dir)) {
    if (SameName(entry->d_name, name.c_str())) {
      *found = entry->d_name;
      matched = true;
      break;
    }
  }
  ::closedir(dir);
  return matched;
}

}  // namespace

bool SameLetter(char a, char b) { return FoldCase(a) == FoldCase(b); }

bool SameName(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (!SameLetter(*a, *b)) return false;
  }
  return *a == *b;
}

MapResult SplitPath(const char* windowsPath, bool wildcards, char* drive, std::vector<std::string>* parts) {
  parts->clear();
  const size_t length = std::strlen(windowsPath);
  if (length > MaxPathLength) return MapResult::TooLong;
  if (length == 0) return MapResult::Invalid;

  // "\" and "/" both separate parts. The path is read where it is: every file operation splits
  // one, and only the parts are copied.
  const char* path = windowsPath;
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  *drive = 'c';
  size_t start = 0;
  if (length >= 2 && path[1] == ':') {
    char letter = static_cast<char>(FoldCase(path[0]) - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return MapResult::Invalid;
    *drive = letter;
    start = 2;
  } else if (length >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    return MapResult::Invalid;  // UNC and device paths are not provided
  }

  // Split into parts, resolving "." and ".." and dropping what Windows drops.
  if (parts->capacity() < 8) parts->reserve(8);
  size_t i = start;
  while (i <= length) {
    const size_t end = i + std::strcspn(path + i, "\\/");
    const char* part = path + i;
    size_t size = end - i;
    const bool last = end == length;
    i = end + 1;
    if (size == 0 || (size == 1 && part[0] == '.')) continue;
    if (size == 2 && part[0] == '.' && part[1] == '.') {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    while (size > 0 && (part[size - 1] == '.' || part[size - 1] == ' ')) --size;
    if (size == 0) continue;
    for (size_t c = 0; c < size; ++c) {
      if (IsInvalidNameChar(part[c], wildcards && last)) return MapResult::Invalid;
    }
    parts->emplace_back(part, size);
  }
  return MapResult::Ok;
}

MapResult MapPath(const char* windowsPath, MappedPath* mapped, bool wildcards) {
  *mapped = MappedPath();
  const char* root = Root();
  if (root == nullptr) return MapResult::NoDrive;
  char drive;
  std::vector<std::string> parts;
  const MapResult split = SplitPath(windowsPath, wildcards, &drive, &parts);
  if (split != MapResult::Ok) return split;

  std::string native = std::string(root) + "/" + drive;
  struct stat info;
  if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return MapResult::NoDrive;

  // Most paths exist as they are spelt: then one look-up of the whole path answers for every part
  // (each part's own look-up below would find its exact name first). A pattern is never looked up.
  const bool patternLast = wildcards && !parts.empty() && parts.back().find_first_of("*?") != std::string::npos;
  if (!parts.empty() && !patternLast) {
    std::string whole = native;
    for (const std::string& part : parts) whole += "/" + part;
    if (::lstat(whole.c_str(), &info) == 0) {
      mapped->Linux = whole;
      mapped->Exists = true;
      mapped->ParentExists = true;
      return MapResult::Ok;
    }
  }

  bool exists = true;
  bool parentExists = true;
  for (size_t p = 0; p < parts.size(); ++p) {
    const bool last = p + 1 == parts.size();
    std::string found;
    if (exists && !(last && patternLast) && FindEntry(native, parts[p], &found)) {
      native += "/" + found;
    } else {
      if (!last) parentExists = false;
      exists = false;
      native += "/" + parts[p];
    }
  }
  mapped->Linux = native;
  mapped->Exists = exists;
  mapped->ParentExists = parentExists && !parts.empty();  // a drive root has no parent
  return MapResult::Ok;
}

bool MayWrite(const struct stat& info) {
  if (::geteuid() == info.st_uid) return (info.st_mode & S_IWUSR) != 0;
  if (::getegid() == info.st_gid) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

uint32_t AttributesOf(const std::string& linuxPath, const struct stat& info) {
  uint32_t attributes = S_ISDIR(info.st_mode) ? SysAttributeDirectory : SysAttributeArchive;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= SysAttributeReadOnly;
  char word[32];
  ssize_t got = ::getxattr(linuxPath.c_str(), "user.DOSATTRIB", word, sizeof word - 1);
  if (got > 0) {
    word[got] = 0;
    unsigned long dos = std::strtoul(word, nullptr, 16);
    attributes |= static_cast<uint32_t>(dos) & (SysAttributeHidden | SysAttributeSystem);
  }
  return attributes;
}

WritePlace::~WritePlace() {
  if (folder_ >= 0) ::close(folder_);
}

bool FindWritePlace(const std::string& linuxPath, bool followLast, WritePlace* place) {
  std::string resolved;
  if (!Resolve(linuxPath, followLast, &resolved)) return false;
  for (const std::string& drive : DriveFolders()) {
    if (resolved.compare(0, drive.size() + 1, drive + "/") != 0) continue;
    // Walk down from the drive folder without following any link, so that a link put in the way
    // after the path was resolved makes the walk fail instead of leading elsewhere.
    int folder = ::open(drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = drive.size() + 1;
    for (size_t slash; folder >= 0 && (slash = resolved.find('/', start)) != std::string::npos; start = slash + 1) {
      const int next = ::openat(folder, resolved.substr(start, slash - start).c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(folder);
      folder = next;
    }
    if (folder < 0) return false;
    if (place->folder_ >= 0) ::close(place->folder_);
    place->folder_ = folder;
    place->name_ = resolved.substr(start);
    return true;
  }
  return false;  // outside every drive folder
}

int RegularOnly(int fd) {
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenRegularForReading(const std::string& linuxPath) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  return RegularOnly(::open(linuxPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int CreateExclusively(int folder, const char* name, int access, mode_t mode) {
  // O_EXCL with O_CREAT never opens an existing entry, and never follows a link there.
  return ::openat(folder, name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

void Trace(const char* format, ...) {
  static const char* enabled = std::getenv("LEXORIN_TRACE");
  if (enabled == nullptr || enabled[0] == 0) return;
  std::fputs("trace: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace posix
