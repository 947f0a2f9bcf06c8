// Fuzz target: the host's quorlin.ini as the probe and the gates read it (its Version, Engine16),
// and its [Users] key list through the per-user set-up, on the posix layer. The input is the
// file's bytes. The drive holds a host folder with a user folder in it, "ann" (the key "::ann"),
// and a user folder elsewhere, C:\USERS\bob; a key may name either, another folder (the host
// folder itself, the Windows folder), or none.
//
// What must always hold: every text that the probe reads is closed within its buffer, and the key
// list ends with two NULs; the gates refuse exactly a version below the minimum or a 16-bit
// engine; the set-up writes nothing but a user INI file and a user lexicon in a user folder that
// exists, and nothing at all for a folder that the list does not name; and it counts no more
// failed users than the list has keys.

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "platform/posix/posix.h"

namespace {

constexpr char kHost[] = "C:\\HOST";
constexpr uint32_t kRefused = static_cast<uint32_t>(Outcome::Refused);

// Every file under the drive root with its bytes.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzz::Root())) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    fuzz::ReadLinuxFile(entry.path().string(), &bytes);
    files[entry.path().string()] = bytes;
  }
  return files;
}

std::string Upper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  static const std::string hostIni = [] {
    // No display: the window search finds no host window at once.
    ::unsetenv("DISPLAY");
    fuzz::ClearDriveC();
    std::filesystem::create_directories(fuzz::OnDriveC("HOST/ann"));
    std::filesystem::create_directories(fuzz::OnDriveC("USERS/bob"));
    return fuzz::OnDriveC("HOST/quorlin.ini");
  }();
  // The user folders start empty for every input.
  for (const char* user : {"HOST/ann", "USERS/bob"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::OnDriveC(user))) {
      std::filesystem::remove_all(entry.path());
    }
  }
  fuzz::WriteLinuxFile(hostIni, content);

  // The probe and the gates.
  const fuzz::RunResult gated = fuzz::Run([] {
    // As "/S": the exit status tells the outcome.
    Setup.Options.Given = Setup.Options.Silent = true;
    JoinText(Setup.HostDir, HostDirSize, {kHost});
    ProbeHost();
    CheckHostGates();
  });
  fuzz::Check(std::memchr(Setup.HostVersion, 0, HostVersionSize) != nullptr, "the version is closed in its buffer");
  const int32_t length = Setup.UserKeyListLength;
  fuzz::Check(length >= 0 && length <= static_cast<int32_t>(KeyListSize) - 2, "the key list fits its buffer");
  if (length > 0) {
    // A list cut at the buffer's end ends in two NULs after the count too.
    fuzz::Check(Setup.UserKeyList[length] == 0 && Setup.UserKeyList[length + 1] == 0,
                "the key list ends with two NULs");
  }
  const bool tooOld = std::strcmp(Setup.HostVersion, "41") < 0;
  fuzz::Check(gated.Ended == (tooOld || Setup.Is16BitHost) && (!gated.Ended || gated.Status == kRefused),
              "the gates refuse exactly a version below 41 or a 16-bit engine");

  // The user set-up, whatever the gates said.
  const std::map<std::string, std::string> before = Files();
  fuzz::Run([] {
    Setup.Options.Silent = true;
    JoinText(Setup.HostDir, HostDirSize, {kHost});
    ProbeHost();
    SetUpUsers();
  });
  // The folders that the list names, as the set-up reads them (the last NUL-closed key).
  std::set<std::string> named;
  uint32_t keys = 0;
  for (int32_t at = 0; at < Setup.UserKeyListLength;) {
    const std::string key(Setup.UserKeyList + at);
    at += static_cast<int32_t>(key.size()) + 1;
    ++keys;
    named.insert(Upper(key.compare(0, 2, "::") == 0 ? std::string(kHost) + "\\" + key.substr(2) : key));
  }
  fuzz::Check(Setup.ErrorCount >= 0 && static_cast<uint32_t>(Setup.ErrorCount) <= keys,
              "no more failed users than keys");
  const std::map<std::string, std::string> after = Files();
  // The folders that the keys name and that exist, as the layer finds them; looked for only when
  // a file was written.
  std::vector<std::filesystem::path> folders;
  bool mapped = false;
  const auto mapFolders = [&] {
    if (mapped) return;
    mapped = true;
    for (const std::string& key : named) {
      posix::MappedPath place;
      if (posix::MapPath(key.c_str(), &place) == posix::MapResult::Ok && place.Exists &&
          std::filesystem::is_directory(place.Linux)) {
        folders.push_back(place.Linux);
      }
    }
  };
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    if (old != before.end() && old->second == bytes) continue;
    const std::filesystem::path written = path;
    bool allowed = false;
    if (written.filename() == "quorlin.ini" || written.filename() == "user.tlx") {
      mapFolders();
      for (const auto& folder : folders) allowed = allowed || std::filesystem::equivalent(folder, written.parent_path());
    }
    fuzz::Check(allowed, "the set-up writes only a user's INI file and lexicon in a folder that the list names");
  }
  for (const auto& [path, bytes] : before) {
    fuzz::Check(after.count(path) == 1, "the set-up deletes nothing");
  }
  return 0;
}
