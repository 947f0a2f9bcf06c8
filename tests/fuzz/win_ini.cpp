// Fuzz target: the host folder that WIN.INI names, through the host finding (locate.cpp): the room
// rules, the paths composed in the folder, and the cut of a path at its last separator, in the
// single-byte code page and in the double-byte ones (LEXORIN_CODEPAGE).
//
// The input: a byte that chooses the code page (1252, 932, 936, 949 or 950), then WIN.INI's bytes.
// The drive holds the default host folder C:\TARN and a host folder C:\Q, each with its INI file
// and program, that WIN.INI may name.
//
// What must always hold: the folder is closed in its buffer; a silent run either finds a folder
// that holds the host's INI file and leaves room for the paths made in it, or ends as "host not
// found"; every path composed is the folder, a separator and the name, within its buffer, and lies
// in that folder; nothing is written to WIN.INI; and a path is cut at its last separator that is
// not the second byte of a double-byte character.

#include <cstring>
#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/posix/posix.h"

namespace {

constexpr const char* kCodePages[] = {"1252", "932", "936", "949", "950"};
constexpr uint32_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];
constexpr uint32_t kHostNotFound = static_cast<uint32_t>(Outcome::HostNotFound);

// Where a path cut at its last separator ends, found byte by byte with the code page's lead bytes:
// the last "\" or ":" that is not the second byte of a double-byte character.
size_t ExpectedCut(const std::string& path) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (SysIsLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == ':') cut = i;
  }
  return cut;
}

// The Linux folder that holds the file at a Windows path.
std::filesystem::path FolderOf(const char* path) {
  posix::MappedPath mapped;
  if (posix::MapPath(path, &mapped) != posix::MapResult::Ok) return {};
  return std::filesystem::path(mapped.Linux).parent_path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ::setenv("LEXORIN_CODEPAGE", kCodePages[data[0] % kCodePageCount], 1);
  const std::string winIni(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::string winIniPath = [] {
    fuzz::ClearDriveC();
    for (const char* folder : {"TARN", "Q"}) {
      std::filesystem::create_directories(fuzz::OnDriveC(folder));
      fuzz::WriteLinuxFile(fuzz::OnDriveC(std::string(folder) + "/quorlin.ini"), "[Common]\r\nVersion=41\r\n");
      fuzz::WriteLinuxFile(fuzz::OnDriveC(std::string(folder) + "/quorlinx.exe"), "MZ");
    }
    return fuzz::OnDriveC("WINDOWS/win.ini");
  }();
  fuzz::WriteLinuxFile(winIniPath, winIni);

  const fuzz::RunResult found = fuzz::Run([] {
    Setup.Options.Given = Setup.Options.Silent = true;
    ReadHostDirFromWinIni();
    LocateHostFolder(true);
    ProbeHost();
  });
  fuzz::Check(std::memchr(Setup.HostDir, 0, HostDirSize) != nullptr, "the folder is closed in its buffer");
  std::string after;
  fuzz::Check(fuzz::ReadLinuxFile(winIniPath, &after) && after == winIni, "nothing is written to WIN.INI");
  if (found.Ended) {
    fuzz::Check(found.Status == kHostNotFound, "a folder that is not the host's ends the run as host not found");
  } else {
    const std::string folder = Setup.HostDir;
    fuzz::Check(FolderHasRoom(Setup.HostDir), "the folder found leaves room for the paths made in it");
    const std::filesystem::path place = FolderOf((folder + "\\quorlin.ini").c_str());
    fuzz::Check(!place.empty() && std::filesystem::exists(place / "quorlin.ini"),
                "the folder found holds the host's INI file");
    for (const auto& [path, name] : {std::pair<const char*, const char*>{Setup.HostIniPath, "quorlin.ini"},
                                     {Setup.HelpFilePath, "ssce.hlp"},
                                     {Setup.EnginePath, "ssce5332.dll"}}) {
      fuzz::Check(std::memchr(path, 0, PathBufferSize) != nullptr && path == folder + "\\" + name,
                  "a path composed is the folder, a separator and the name");
      fuzz::Check(std::filesystem::equivalent(FolderOf(path), place), "a path composed lies in the folder");
    }
  }

  // The cut, on the folder value as it stands in WIN.INI's bytes (any bytes at all).
  std::string path = winIni.substr(0, std::min<size_t>(winIni.size(), PathBufferSize - 1));
  path.resize(std::strlen(path.c_str()));
  const size_t expected = ExpectedCut(path);
  char cut[PathBufferSize];
  std::memcpy(cut, path.c_str(), path.size() + 1);
  CutAtLastSeparator(cut);
  fuzz::Check(std::string(cut) == path.substr(0, expected), "a path is cut at its last separator");
  return 0;
}
