// The gates: the checks that refuse or hold the run before anything is written into the host
// folder.

#include "setup/setup.h"

namespace {

// The oldest version of the host that takes the engine. Versions compare as texts, byte by byte.
constexpr char kMinimumVersion[] = "41";

constexpr char kVersionTooOld[] = "Quorlin version must be ";
constexpr char kYourVersion[] = " or newer.\rYour version is ";
constexpr char kDownloadNewest[] = ".\r\rYou can download the newest Quorlin version from ";
// Each sizeof counts a terminator, and the version is at most HostVersionSize - 1 characters;
// taking back four of the five terminators leaves one for the end of the joined message.
static_assert(sizeof kVersionTooOld + sizeof kMinimumVersion + sizeof kYourVersion + (HostVersionSize - 1) +
                      sizeof kDownloadNewest + sizeof LEXORIN_DOWNLOAD_SITE - 4 <=
                  MessageTextSize,
              "the version message must fit MessageText with this download site");

// Whether the host's version comes before kMinimumVersion.
bool HostVersionTooOld() {
  const unsigned char* host = reinterpret_cast<const unsigned char*>(Setup.HostVersion);
  const unsigned char* oldest = reinterpret_cast<const unsigned char*>(kMinimumVersion);
  // Walks both texts while they agree, and the first differing byte decides: "5" is not too old
  // against "41", while "100" and "4" are, the latter because its end (0) sorts before '1'.
  for (; *host != 0 && *host == *oldest; ++host) ++oldest;
  return *host < *oldest;
}

}  // namespace

void CheckHostGates() {
  if (HostVersionTooOld()) {
    // An empty version sorts before any other, so a version that could not be read is refused here
    // with its own message.
    if (Setup.HostVersion[0] == 0) {
      ComposeMessage({"Your Quorlin version could not be determined.\r\r",
                      "If you have just now installed it, you need to first run it once ",
                      "and then run this program again."});
    } else {
      static constexpr const char* kTooOld[] = {kVersionTooOld,    kMinimumVersion, kYourVersion,
                                                Setup.HostVersion, kDownloadNewest, DownloadSite};
      ComposeMessage(kTooOld);
    }
    FailAndExit(Setup.MessageText, "Error", Outcome::Refused);
  }
  if (Setup.Is16BitHost) {
    static constexpr const char* kWrongWidth[] = {"Wrong setup program. \r\r",
                                                  "You have a 16-bit Quorlin and are trying to run the ", WidthTag,
                                                  "-bit Lexorin setup program."};
    ComposeMessage(kWrongWidth);
    FailAndExit(Setup.MessageText, "Error", Outcome::Refused);
  }
  // The run waits for the host to close only once neither check has refused it.
  WaitForHostClosed();
}

void WaitForHostClosed() {
  uint32_t waited = 0;
  for (;;) {
    // Either window means the host is still open.
    const bool main = SysFindTopLevelWindow("Quorlin");
    const bool userSelection = SysFindTopLevelWindow("Select Quorlin User");
    if (!main && !userSelection) {
      // Only a silent run counts waited time, so this line follows a silent wait.
      if (waited != 0) LogLine({"wait: Quorlin was closed"});
      return;
    }
    ComposeMessage({"The installation cannot continue before Quorlin is closed.\r",
                    "Please do so and then press OK to continue."});
    // Returns only to loop again, after a silent pause or a person's OK; otherwise the run ends.
    AskToRetry(Setup.MessageText, "Quorlin is running", Outcome::HostRunning,
               "wait: Quorlin is open; waiting for it to be closed", &waited);
  }
}
