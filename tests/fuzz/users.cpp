// Fuzz target: the host's [Users] key list through the per-user set-up, on the posix layer. The
// input is the bytes of the host's quorlin.ini. The drive holds a host folder with a user folder
// in it, "ann" (the key "::ann"), and a user folder elsewhere, C:\USERS\bob; a key may name
// either, another folder (the host folder itself, the Windows folder), or none. The probe and the
// gates that read the same file are the target "host_ini".
//
// What must always hold: the set-up writes nothing but a user INI file and a user lexicon in a
// user folder that exists, and nothing at all for a folder that the list does not name; it
// deletes nothing; and it counts no more failed users than the list has keys.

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
  const std::string& hostIni = fuzz::HostIni({"HOST/ann", "USERS/bob"});
  // The user folders start empty for every input.
  for (const char* user : {"HOST/ann", "USERS/bob"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::OnDriveC(user))) {
      std::filesystem::remove_all(entry.path());
    }
  }
  fuzz::WriteLinuxFile(hostIni, content);

  // The user set-up, whatever the gates would say.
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
