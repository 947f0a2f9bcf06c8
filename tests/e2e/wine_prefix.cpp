/*
 * Holds the Wine tests' shared settings, taken from build-time macros, and two helpers. One runs
 * the prefix script and turns any failure into an exception that carries its output. The other
 * hands paths to nobody/nogroup when the tests run as root.
 */
#include "wine_prefix.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "harness.h"
#include "process.h"

namespace fs = std::filesystem;

namespace e2e {

const std::string kPrefixScript = LEXORIN_WINE_PREFIX_SCRIPT;
const std::string kWineTemplate = LEXORIN_WINE_TEMPLATE;
const std::string kTrapPreload = LEXORIN_TRAP_PRELOAD;

namespace {
const std::string kXvfbState = LEXORIN_XVFB_STATE;
}  // namespace

std::string WineDisplay() {
  // An empty name means the state record names no display, and the message points to the test that
  // starts one.
  const std::string display = DisplayIn(kXvfbState);
  if (!display.empty()) return display;
  throw std::runtime_error("no X display: " + kXvfbState + " names none (the xvfb_start test starts one)");
}

void RunPrefixScript(const std::vector<std::string>& arguments, int seconds) {
  std::vector<std::string> argv = arguments;
  // The script path goes first, so the vector becomes the program's whole argument list.
  argv.insert(argv.begin(), kPrefixScript);
  const Finished finished = RunProgram(argv, {}, "", seconds);
  // A nonempty Problem text fails the run even when the exit status is zero.
  if (!finished.Problem.empty() || finished.ExitStatus != 0) {
    throw std::runtime_error("wine-prefix.sh " + (arguments.empty() ? "" : arguments[0]) + " failed: " +
                             finished.Problem + " " + finished.Output + finished.Errors);
  }
}

void HandToWine(const fs::path& path, bool tree) {
  // Without root, ownership cannot be changed, so nothing is handed over.
  if (::geteuid() != 0) return;
  // The lookups are resolved on first use and kept for later calls.
  static const uid_t user = [] {
    const struct passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) throw std::runtime_error("there is no user nobody to run Wine as");
    return entry->pw_uid;
  }();
  static const gid_t group = [] {
    const struct group* entry = ::getgrnam("nogroup");
    if (entry == nullptr) throw std::runtime_error("there is no group nogroup to run Wine as");
    return entry->gr_gid;
  }();
  std::error_code error;
  // symlink_status with an error code skips a missing path, while a dangling link still counts as
  // existing.
  if (!fs::exists(fs::symlink_status(path, error))) return;
  // lchown changes a link itself, not its target.
  if (::lchown(path.c_str(), user, group) != 0) {
    throw std::runtime_error("cannot hand " + path.string() + " to nobody: " + std::strerror(errno));
  }
  // A symlink to a directory is not followed, because symlink_status reports the link.
  if (!tree || !fs::is_directory(fs::symlink_status(path, error))) return;
  for (const fs::directory_entry& item : fs::directory_iterator(path)) HandToWine(item.path(), true);
}

}  // namespace e2e
