// Fuzz target: the host's quorlin.ini as the probe and the gates read it (its Version, Engine16,
// the [Users] key list), on the posix layer. The input is the file's bytes. The [Users] list
// through the user set-up is the target "users".
//
// What must always hold: every text that the probe reads is closed within its buffer, and the key
// list ends with two NULs; the gates refuse exactly a version below the minimum or a 16-bit
// engine.

#include <cstring>
#include <string>

#include "harness.h"

namespace {

constexpr char kHost[] = "C:\\HOST";
constexpr uint32_t kRefused = static_cast<uint32_t>(Outcome::Refused);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string& hostIni = fuzz::HostIni();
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
  return 0;
}
