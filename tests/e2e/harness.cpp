// Laying out drives, taking snapshots and judging a run (harness.h).

#include "harness.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Every laid-out file is dated 2020-06-15 12:00:00 UTC, so that a file that was rewritten shows.
constexpr int64_t kLayoutTime = 1592222400;

}  // namespace

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first line that starts with "display=" wins, and its rest is returned as written:
// "display=:99" gives ":99". An unreadable state file reads as "", so it names no display.
std::string DisplayIn(const std::string& xvfbState) {
  std::istringstream lines(ReadAll(xvfbState));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("display=", 0) == 0) return line.substr(8);
  }
  return "";
}

// Returns whatever was read before the first failing read, so an error partway gives a shorter
// string rather than an exception; a failed open gives "".
std::string ReadAll(const std::string& path) {
  std::string bytes;
  // O_CLOEXEC keeps the descriptor out of any program the harness starts meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info;
  // The size is only a hint for the reservation; the loop below reads to end of file, so a file
  // that reports size 0 is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return bytes;
}

// Truncates any existing file; a failed open or write leaves the stream failed, and that is turned
// into an exception here.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The path of a Windows path below the drive folders, in Snapshot form ("c/TARN/x").
std::string DrivePath(const std::string& windowsPath) {
  // at(0) throws on an empty path. Only the drive letter is lowered, the rest keeps its case, and
  // substr(2) drops the letter and its colon.
  std::string out(1, static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath.at(0)))));
  std::string rest = windowsPath.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  // Windows reads two separators in a row as one; so must the snapshot's names.
  for (size_t twice; (twice = rest.find("//")) != std::string::npos;) rest.erase(twice, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  return out + rest;
}

// Compared without regard to case, so "Program Files" and "PROGRAMDATA" match as well.
bool IsSystemFolder(const std::string& name) {
  static const char* const kSystem[] = {"windows", "users", "program files", "program files (x86)",
                                        "programdata"};
  for (const char* system : kSystem) {
    if (Lower(name) == system) return true;
  }
  return false;
}

namespace {

// Adds every entry below `folder` as `name` + "/" + leaf, keyed in lower case; a folder that
// cannot be listed adds nothing, because the error is not reported.
void Walk(const std::string& folder, const std::string& name, Snapshot* snapshot) {
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
    const std::string leaf = item.path().filename().string();
    const std::string child = name + "/" + leaf;
    struct stat info;
    // lstat, not stat: links are skipped and never followed, and an entry that vanished between
    // listing and lstat is skipped too.
    if (::lstat(item.path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    // Only a drive's own level has a one-letter name ("c"), so system folders are left out only
    // directly below C.
    const bool top = name.size() == 1;
    if (top && name == "c" && IsSystemFolder(leaf)) {
      // Of the system folders, only win.ini in the windows folder is kept; it is looked up with
      // stat, so a link there would be followed.
      if (Lower(leaf) == "windows") {
        const std::string winIni = item.path().string() + "/win.ini";
        struct stat iniInfo;
        if (::stat(winIni.c_str(), &iniInfo) == 0) {
          Entry entry{child + "/win.ini", false, ReadAll(winIni), iniInfo.st_mtim.tv_sec,
                      (iniInfo.st_mode & 0222) == 0};
          (*snapshot)[Lower(entry.Name)] = std::move(entry);
        }
      }
      continue;
    }
    // Read-only means no write bit for anyone: 0444 and 0555 count, but 0644 does not.
    Entry entry{child, S_ISDIR(info.st_mode), "", info.st_mtim.tv_sec, (info.st_mode & 0222) == 0};
    if (!entry.Folder && !S_ISREG(info.st_mode)) {
      entry.Bytes = "(not a regular file)";  // a FIFO is never opened: that would wait for a writer
      (*snapshot)[Lower(child)] = std::move(entry);
    } else if (entry.Folder) {
      entry.Modified = 0;  // a folder's date changes with its contents; it is not checked
      (*snapshot)[Lower(child)] = std::move(entry);
      // Depth first: the folder's own entry is stored before its contents are walked.
      Walk(item.path().string(), child, snapshot);
    } else {
      entry.Bytes = ReadAll(item.path().string());
      (*snapshot)[Lower(child)] = std::move(entry);
    }
  }
}

}  // namespace

// Strips blanks, tabs and carriage returns from both ends; a line made only of these becomes "".
static std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Lines before the first section header are dropped. A line without "=" gets a marker value, so it
// differs from "key=", whose value is "".
std::vector<IniEntry> ParseIni(const std::string& bytes) {
  std::vector<IniEntry> entries;
  std::string section;
  bool inSection = false;
  // A carriage return or a line feed ends a line, each on its own too.
  for (size_t start = 0, end; start < bytes.size(); start = end + 1) {
    end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = Trim(bytes.substr(start, end - start));
    if (line.empty()) continue;
    // A header needs "[" first and a "]" somewhere after it. Inside a section, "[x" is not a
    // header, so it becomes a key without a value.
    if (line[0] == '[' && line.rfind(']') != std::string::npos && line.rfind(']') > 0) {
      section = Trim(line.substr(1, line.rfind(']') - 1));  // to the last "]": "[Users]]" is "Users]"
      inSection = true;
      entries.push_back({section, "", ""});  // the header itself, so that empty sections count
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      entries.push_back({section, line, "\x01(no value)"});
    } else {
      entries.push_back({section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
    }
  }
  return entries;
}

// Sections and keys match without regard to case; a key that is found keeps its own spelling, and
// only its value is replaced. `header` stays at size() until the section's first entry is seen.
void SetIni(std::vector<IniEntry>* entries, const std::string& section, const std::string& key,
            const std::string& value) {
  size_t header = entries->size();
  for (size_t i = 0; i < entries->size(); ++i) {
    const IniEntry& entry = (*entries)[i];
    if (Lower(entry.Section) != Lower(section)) continue;
    if (header == entries->size()) header = i;
    if (entry.Key.empty()) {
      // This header opens a second section of the same name, so the search stops without looking
      // inside it.
      if (i != header) break;  // a later section of the same name does not count
      continue;
    }
    if (Lower(entry.Key) == Lower(key)) {
      (*entries)[i].Value = value;
      return;
    }
  }
  // No section of that name exists: a new header and the entry go at the end.
  if (header == entries->size()) {
    entries->push_back({section, "", ""});
    entries->push_back({section, key, value});
    return;
  }
  // Walks over the first section's entries to its last one. Example: [A], A k=1, [B], B m=2;
  // setting A j=3 stops at k and inserts at index 2, before [B].
  size_t after = header;
  while (after + 1 < entries->size() && Lower((*entries)[after + 1].Section) == Lower(section) &&
         !(*entries)[after + 1].Key.empty()) {
    ++after;
  }
  entries->insert(entries->begin() + static_cast<long>(after) + 1, {section, key, value});
}

// Example: [Users] a=1 [x] shows as "[Users] a=1 [x] ", with each entry followed by one blank.
std::string ShowIni(const std::vector<IniEntry>& entries) {
  std::string out;
  for (const IniEntry& entry : entries) {
    out += entry.Key.empty() ? "[" + entry.Section + "] " : entry.Key + "=" + entry.Value + " ";
  }
  return out;
}

// Order matters: the same entries in another order differ. Sections and keys compare without case,
// values exactly.
bool SameIni(const std::vector<IniEntry>& a, const std::vector<IniEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i].Section) != Lower(b[i].Section) || Lower(a[i].Key) != Lower(b[i].Key) ||
        a[i].Value != b[i].Value) {
      return false;
    }
  }
  return true;
}

namespace {

// Example: 0 shows as "1970-01-01 00:00:00 UTC (0)", with the raw seconds after the readable form.
std::string ShowTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm fields;
  ::gmtime_r(&t, &fields);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &fields);
  return std::string(text) + " (" + std::to_string(seconds) + ")";
}

}  // namespace

// Only CR and LF are made visible; other control bytes pass through.
std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A kib of 64 gives the options "size=64k", the tmpfs size limit; a failed mount puts the errno
// text into the exception.
void MountSmallDrive(const std::string& folder, uint32_t kib) {
  const std::string options = "size=" + std::to_string(kib) + "k";
  if (::mount("lexorin-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    throw std::runtime_error("cannot mount a small file system on " + folder + " (the test needs root): " +
                             std::strerror(errno));
  }
}

namespace {

// Adds owner read, write and search to folders only, because deleting an entry needs write
// permission on its folder; symlink_status keeps links from being followed. Errors are ignored.
void MakeFoldersWritable(const fs::path& path) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error))) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
  for (const fs::directory_entry& item : fs::directory_iterator(path, error)) MakeFoldersWritable(item.path());
}

}  // namespace

// A missing folder is left alone. The detaching unmount of d runs before remove_all; its failure
// when nothing is mounted is ignored.
void RemoveWorkFolder(const std::string& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return;
  ::umount2((folder + "/d").c_str(), MNT_DETACH);
  MakeFoldersWritable(folder);
  fs::remove_all(folder, error);
}

// The letter 'c' maps to drives.C, and any other letter maps to drives.D. Example: "C:\TARN\x"
// gives drives.C + "/TARN/x", because substr(1) keeps the leading slash.
std::string LinuxPath(const Drives& drives, const std::string& windowsPath) {
  const std::string relative = DrivePath(windowsPath);
  const std::string& root = relative[0] == 'c' ? drives.C : drives.D;
  return root + relative.substr(1);
}

// Items are made in list order, and parent folders are created as needed, so a folder item listed
// after its files finds itself already made. Each file gets the same time for access and
// modification.
void LayOut(const Scenario& scenario, const Drives& drives) {
  for (const Item& item : scenario.Layout) {
    const std::string path = LinuxPath(drives, item.Path);
    if (item.Type == Item::Kind::Folder) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(fs::path(path).parent_path());
    if (item.Type == Item::Kind::Fifo) {
      if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("cannot make the FIFO " + path);
      continue;
    }
    if (item.Type == Item::Kind::Link) {
      // For a link, Bytes holds the Windows path of its target, which is turned into a Linux path
      // on the same drives.
      fs::create_symlink(LinuxPath(drives, item.Bytes), path);
      continue;
    }
    WriteAll(path, item.Bytes);
    // A Modified of 0 means the scenario gave no date, so kLayoutTime is used.
    const time_t modified = static_cast<time_t>(item.Modified != 0 ? item.Modified : kLayoutTime);
    struct utimbuf times = {modified, modified};
    ::utime(path.c_str(), &times);
  }
  // Attributes last, so that read-only folders were still writable while being filled.
  for (auto item = scenario.Layout.rbegin(); item != scenario.Layout.rend(); ++item) {
    const std::string path = LinuxPath(drives, item->Path);
    // Hidden is recorded as the extended attribute user.DOSATTRIB, holding the 3-byte text "0x2"
    // without a terminating NUL.
    if (item->Hidden) ::setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    // Folders keep search permission (0555) so that their contents stay reachable; files get 0444.
    if (item->ReadOnly) ::chmod(path.c_str(), item->Type == Item::Kind::Folder ? 0555 : 0444);
  }
}

// Adds only the owner's write bit and keeps every other mode bit; a path that cannot be stat'ed is
// left as it is.
void MakeWritable(const std::string& linuxPath) {
  struct stat info;
  if (::stat(linuxPath.c_str(), &info) == 0) ::chmod(linuxPath.c_str(), info.st_mode | S_IWUSR);
}

// Drive D is walked only when it has a folder, so every name in a snapshot starts with "c/" or
// "d/".
Snapshot Take(const Drives& drives) {
  Snapshot snapshot;
  Walk(drives.C, "c", &snapshot);
  if (!drives.D.empty()) Walk(drives.D, "d", &snapshot);
  return snapshot;
}

void TakeLogOutsideSnapshots(const Scenario& scenario, const Drives& drives, Snapshot* snapshot) {
  if (scenario.LogFile.empty()) return;
  const std::string where = DrivePath(scenario.LogFile);
  const size_t folderEnd = where.find('/', 2);
  if (where[0] != 'c' || folderEnd == std::string::npos || !IsSystemFolder(where.substr(2, folderEnd - 2))) return;
  const std::string path = LinuxPath(drives, scenario.LogFile);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return;
  (*snapshot)[Lower(where)] = Entry{where, false, ReadAll(path), info.st_mtim.tv_sec, (info.st_mode & 0222) == 0};
}

// In a DOS stamp, the high 16 bits hold the date: day in bits 0-4, month in 5-8, years since 1980
// in 9-15. The low 16 bits hold the time: seconds/2 in 0-4, minutes in 5-10, hours in 11-15.
// Example: 2020-06-15 has the date half (40<<9)|(6<<5)|15 = 20687.
int64_t ExpectedUtc(uint32_t dosStamp, const std::string& timeZone) {
  const uint32_t date = dosStamp >> 16, time = dosStamp & 0xFFFF;
  struct tm fields = {};
  // struct tm counts years from 1900 and months from 0, hence the 80 + and the - 1.
  fields.tm_year = 80 + static_cast<int>(date >> 9);
  fields.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  fields.tm_mday = static_cast<int>(date & 31);
  fields.tm_hour = static_cast<int>(time >> 11);
  fields.tm_min = static_cast<int>((time >> 5) & 63);
  fields.tm_sec = static_cast<int>((time & 31) * 2);

  // TZ is switched for the lookup and then put back, or unset if it was unset, so later local-time
  // calls see the old zone. tzset after each change makes the C library read it again.
  const char* old = std::getenv("TZ");
  const std::string saved = old == nullptr ? "" : old;
  ::setenv("TZ", timeZone.c_str(), 1);
  ::tzset();
  time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  // This is the offset of the current moment, not of the stamp's date: a summer stamp converted in
  // winter gets the winter offset.
  const long offset = local.tm_gmtoff;
  if (old == nullptr) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", saved.c_str(), 1);
  }
  ::tzset();
  // timegm reads the fields as UTC; subtracting the offset (seconds east of UTC) turns local time
  // into UTC. At +3600, 12:00 local becomes 11:00 UTC.
  return static_cast<int64_t>(::timegm(&fields)) - offset;
}

// The cache key joins installer, drive path, count and time zone with newlines. The returned
// reference stays valid because map nodes never move.
const std::vector<Entry>& PayloadFiles(const Scenario& scenario, const Change& change, std::string* problem) {
  // The walks judge thousands of runs against the same payload: each list is made once.
  static std::map<std::string, std::pair<std::vector<Entry>, std::string>> made;
  const std::string where = DrivePath(change.Path);
  const std::string key = scenario.Installer + "\n" + where + "\n" + std::to_string(change.Count) + "\n" +
                          scenario.TimeZone;
  auto known = made.find(key);
  if (known != made.end()) {
    *problem += known->second.second;
    return known->second.first;
  }
  std::vector<Entry> files;
  std::string found;
  // payload.expect holds, for each file, a number, its size, a hex DOS stamp, the path of its data
  // and its name; reading stops at the first record that does not parse.
  std::ifstream list(PayloadFolder(scenario.Installer) + "/payload.expect");
  const bool opened = static_cast<bool>(list);
  if (!opened) found = "cannot read the payload's payload.expect\n";
  std::string number, data, name;
  int64_t size;
  std::string stamp;
  int count = 0;
  while (list >> number >> size >> stamp >> data >> name) {
    // A negative Count takes every listed file.
    if (change.Count >= 0 && count >= change.Count) break;
    ++count;
    // The data file is cut to the listed size; a short or unreadable one yields fewer bytes, which
    // then differ from what the run wrote.
    files.push_back(Entry{where + "/" + name, false, ReadAll(data).substr(0, static_cast<size_t>(size)),
                          ExpectedUtc(static_cast<uint32_t>(std::stoul(stamp, nullptr, 16)), scenario.TimeZone),
                          false});
  }
  // The problem is cached with the list, so each later call with the same key reports it again.
  if (opened && change.Count > count) found = "the payload has fewer files than the scenario expects\n";
  *problem += found;
  return made.emplace(key, std::make_pair(std::move(files), found)).first->second.first;
}

// Builds the expected snapshot from `before` plus the scenario's changes, applied in order. It
// then checks each expected key against `after` and reports every key of `after` that was not
// expected.
std::string Compare(const Scenario& scenario, const Snapshot& before, const Snapshot& after) {
  Snapshot expected = before;
  // Only presence in this map matters: any key here has its date and read-only mark left
  // unchecked.
  std::map<std::string, bool> timeChecked;  // keys whose date is not checked map to false
  std::map<std::string, std::vector<IniEntry>> ini;

  for (const Change& change : scenario.Changes) {
    const std::string where = DrivePath(change.Path);
    if (change.Type == Change::Kind::Payload) {
      std::string problem;
      const std::vector<Entry>& files = PayloadFiles(scenario, change, &problem);
      // A payload that cannot be read ends the comparison at once, with only that problem.
      if (!problem.empty()) return problem;
      for (const Entry& entry : files) expected[Lower(entry.Name)] = entry;
    } else if (change.Type == Change::Kind::Gone) {
      expected.erase(Lower(where));
    } else if (change.Type == Change::Kind::File) {
      // A written file's bytes are checked, but not its date or read-only mark.
      expected[Lower(where)] = Entry{where, false, change.Bytes, 0, false};
      timeChecked[Lower(where)] = false;
    } else {
      // Several INI changes to one file build on one parsed list, started from the file's bytes
      // before the run, or from nothing.
      const std::string key = Lower(where);
      if (ini.count(key) == 0) {
        auto old = before.find(key);
        ini[key] = ParseIni(old == before.end() ? "" : old->second.Bytes);
      }
      SetIni(&ini[key], change.Section, change.Key, change.Value);
      // These bytes are never compared: INI files are judged by their parsed entries below.
      expected[key] = Entry{where, false, "", 0, false};
      timeChecked[key] = false;
    }
  }
  // Folders that hold expected files exist (the Windows folder is not part of a snapshot).
  std::vector<std::string> names;
  for (const auto& item : expected) names.push_back(item.second.Name);
  // Example: "c/TARN/sub/f" adds "c/TARN/sub" and then "c/TARN"; the loop ends when the last "/"
  // is the one after the drive letter. Entries already expected, such as folders from `before`,
  // are not replaced.
  for (std::string folder : names) {
    while (folder.rfind('/') != std::string::npos && folder.rfind('/') > 1) {
      folder.resize(folder.rfind('/'));
      if (Lower(folder) == "c/windows") break;
      if (expected.count(Lower(folder)) == 0) expected[Lower(folder)] = Entry{folder, true, "", 0, false};
    }
  }

  // The log's lines are compared by CompareLog; here it only has to be there.
  const std::string logKey = scenario.LogFile.empty() ? "" : Lower(DrivePath(scenario.LogFile));
  if (!logKey.empty()) expected[logKey] = Entry{DrivePath(scenario.LogFile), false, "", 0, false};

  std::string differences;
  for (const auto& item : expected) {
    const Entry& want = item.second;
    auto found = after.find(item.first);
    // A log that is present passes here whatever its contents; CompareLog judges those.
    if (item.first == logKey && found != after.end()) continue;
    if (found == after.end()) {
      differences += "missing: " + want.Name + "\n";
      continue;
    }
    const Entry& got = found->second;
    // When the kind differs, the other checks for that entry are skipped.
    if (want.Folder != got.Folder) {
      differences += want.Name + (want.Folder ? " should be a folder\n" : " should be a file\n");
      continue;
    }
    if (ini.count(item.first) != 0) {
      const std::vector<IniEntry> entries = ParseIni(got.Bytes);
      if (!SameIni(ini[item.first], entries)) {
        differences += want.Name + " entries\n  are:       " + ShowIni(entries) +
                       "\n  should be: " + ShowIni(ini[item.first]) + "\n";
      }
      continue;
    }
    // Folders have empty bytes on both sides, so only files can differ here.
    if (want.Bytes != got.Bytes) {
      differences += want.Name + ": " + std::to_string(got.Bytes.size()) + " bytes that differ from the " +
                     std::to_string(want.Bytes.size()) + " expected\n";
    }
    // Folders never have their date checked; Walk also stores 0 for them.
    if (!want.Folder && timeChecked.count(item.first) == 0 && want.Modified != got.Modified) {
      differences += want.Name + ": last written " + ShowTime(got.Modified) + ", expected " +
                     ShowTime(want.Modified) + "\n";
    }
    if (want.ReadOnly != got.ReadOnly && timeChecked.count(item.first) == 0) {
      differences += want.Name + (want.ReadOnly ? " lost its read-only mark\n" : " became read-only\n");
    }
  }
  // Anything present after the run that neither `before` nor a change accounts for is reported.
  for (const auto& item : after) {
    if (expected.count(item.first) == 0) differences += "unexpected: " + item.second.Name + "\n";
  }
  return differences;
}

// Each block header starts a new Shown. Lines before the first header are ignored, and unknown
// lines are skipped.
std::vector<Shown> ParseShown(const std::string& log) {
  std::vector<Shown> shown;
  std::istringstream in(log);
  std::string line;
  bool inText = false;
  // Values start at column 9, after a tag padded to nine characters such as "caption: "; a shorter
  // line gives "".
  auto value = [&line]() { return line.size() > 9 ? line.substr(9) : std::string(); };
  while (std::getline(in, line)) {
    if (line == "--- message box ---" || line == "--- open file dialog ---") {
      shown.emplace_back();
      shown.back().IsDialog = line != "--- message box ---";
      inText = false;
      continue;
    }
    if (shown.empty()) continue;
    Shown& step = shown.back();
    // An indented line continues the text only right after "text:" or another continuation line;
    // the parts are joined with "\r".
    const bool textLine = inText && line.rfind("         ", 0) == 0;
    inText = false;
    if (textLine) {
      step.Text += "\r" + value();
      inText = true;
    } else if (line.rfind("caption:", 0) == 0 || line.rfind("title:", 0) == 0) {
      step.Caption = value();
    } else if (line.rfind("icon:", 0) == 0) {
      // Any icon other than "error" counts as no error icon.
      step.ErrorIcon = value() == "error";
    } else if (line.rfind("text:", 0) == 0) {
      step.Text = value();
      inText = true;
    } else if (line.rfind("file:", 0) == 0 && step.IsDialog) {
      step.Text = value();
    } else if (line.rfind("buttons:", 0) == 0) {
      // Anything other than exactly "OK Cancel" reads as OK alone.
      step.Buttons = value() == "OK Cancel" ? ButtonSet::OkCancel : ButtonSet::Ok;
    }
  }
  return shown;
}

namespace {

// Whether `text` at `at` is a time as the log writes it, "YYYY-MM-DD HH:MM:SS".
bool IsTimeAt(const std::string& text, size_t at) {
  // Each 'd' stands for any digit, and every other character must match exactly; sizeof counts the
  // terminating NUL, hence the - 1.
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() < at + sizeof kShape - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const char c = text[at + i];
    if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return false;
  }
  return true;
}

// An expected line that starts with kLaidOut is compared whole, after that prefix, with no time
// lead. Any other line needs a valid time lead ending in a blank, followed by the expected text.
bool SameLogLine(const std::string& expected, const std::string& line) {
  if (expected.rfind(kLaidOut, 0) == 0) return line == expected.substr(sizeof kLaidOut - 1);
  if (!IsTimeAt(line, 0) || line.size() < kTimeLeadSize || line[kTimeLeadSize - 1] != ' ') return false;
  const std::string body = line.substr(kTimeLeadSize);
  const size_t text = expected.find(kSystemText);
  // When kSystemText does not end the expected line, the body must match it exactly.
  if (text == std::string::npos || text + sizeof kSystemText - 1 != expected.size()) return body == expected;
  // The system's own words end the line: any that end a sentence.
  return body.size() > text + 1 && body.compare(0, text, expected, 0, text) == 0 && body.back() == '.';
}

}  // namespace

// A line shorter than the lead, or one without a time at its start, is returned unchanged.
std::string LogLineBody(const std::string& line) {
  return IsTimeAt(line, 0) && line.size() >= kTimeLeadSize ? line.substr(kTimeLeadSize) : line;
}

// Lines end only at "\r\n", so a lone "\n" stays inside a line. Extra or missing lines are paired
// with "(nothing)", so each surplus line gives one difference.
std::string CompareLog(const Scenario& scenario, const Snapshot& after) {
  if (scenario.LogFile.empty()) return "";
  const auto found = after.find(Lower(DrivePath(scenario.LogFile)));
  if (found == after.end()) return "missing\n";
  const std::string& log = found->second.Bytes;
  const std::vector<std::string>& expected = scenario.LogLines;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  std::string differences;
  // Bytes after the last "\r\n" are reported, but they are not compared as a line.
  if (start != log.size()) differences += "the log does not end with a line break: \"" + log.substr(start) + "\"\n";
  for (size_t i = 0; i < expected.size() || i < lines.size(); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string got = i < lines.size() ? lines[i] : "(nothing)";
    if (!SameLogLine(want, got)) {
      differences += "log line " + std::to_string(i + 1) + "\n  is:        " + got + "\n  should be: " + want + "\n";
    }
  }
  return differences;
}

// Example: "a  b " gives "a", "", "b" and "". An empty tail gives no arguments at all, rather than
// one empty argument.
std::vector<std::string> SplitArguments(const std::string& arguments) {
  // Empty pieces are kept: joined again with single blanks, they give back blanks in a row.
  std::vector<std::string> split;
  if (arguments.empty()) return split;
  for (size_t start = 0;;) {
    const size_t end = arguments.find(' ', start);
    split.push_back(arguments.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return split;
    start = end + 1;
  }
}

// A dialog shows only its title and the file name it proposed, without buttons or icon. Box text
// goes through Visible, so a "\r" that joins text lines shows.
std::string DescribeShown(const Shown& shown) {
  if (shown.IsDialog) return "open-file dialog [" + shown.Caption + "] proposing \"" + shown.Text + "\"";
  return "box [" + shown.Caption + "] \"" + Visible(shown.Text) + "\" " +
         (shown.Buttons == ButtonSet::OkCancel ? "OK/Cancel" : "OK") + (shown.ErrorIcon ? " error icon" : " no icon");
}

// Expected steps are turned into Shown, and both sides are described, so two steps agree exactly
// when their descriptions do. Fields that DescribeShown leaves out, such as Unseen, are never
// compared.
std::string CompareSteps(const std::vector<Step>& expected, const std::vector<Shown>& shown) {
  std::string differences;
  for (size_t i = 0; i < expected.size() || i < shown.size(); ++i) {
    std::string want = "(nothing)", got = "(nothing)";
    if (i < expected.size()) {
      const Step& step = expected[i];
      Shown described;
      described.IsDialog = step.IsDialog;
      described.Caption = step.IsDialog ? step.Dialog.Title : step.Box.Caption;
      described.Text = step.IsDialog ? step.Dialog.FileName : step.Box.Text;
      // For a dialog step these box fields are set too, but they do not enter its description.
      described.Buttons = step.Box.Buttons;
      described.ErrorIcon = step.Box.ErrorIcon;
      want = DescribeShown(described);
    }
    if (i < shown.size()) got = DescribeShown(shown[i]);
    if (want != got) {
      differences += "step " + std::to_string(i + 1) + "\n  shown:    " + got + "\n  expected: " + want + "\n";
    }
  }
  return differences;
}

}  // namespace e2e
