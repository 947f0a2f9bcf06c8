// Conformance support for windows under the posix layer: a top-level window, not mapped, on the X
// display in DISPLAY, or else on the test run's display named in its state file.

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace conformance {
namespace {

Display* display = nullptr;
Window held = 0;
pid_t churn = 0;

// Windows opened and closed at once by each round of the churn.
constexpr int kChurnWindows = 16;

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  if (name != nullptr && name[0] != 0) return name;
  std::ifstream in(LEXORIN_XVFB_STATE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("display=", 0) == 0) {
      ::setenv("DISPLAY", line.substr(8).c_str(), 1);  // the layer looks for windows there too
      return line.substr(8);
    }
  }
  throw std::runtime_error("no X display: DISPLAY is not set and " LEXORIN_XVFB_STATE " names none");
}

}  // namespace

void OpenWindow(const std::string& title) {
  CloseWindow();
  if (display == nullptr) display = XOpenDisplay(DisplayName().c_str());
  if (display == nullptr) throw std::runtime_error("cannot open the X display");
  held = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
  XStoreName(display, held, title.c_str());
  XSync(display, False);
}

void CloseWindow() {
  if (display == nullptr || held == 0) return;
  XDestroyWindow(display, held);
  XSync(display, False);
  held = 0;
}

void StartWindowChurn() {
  StopWindowChurn();
  const std::string name = DisplayName();
  churn = ::fork();
  if (churn < 0) throw std::runtime_error("cannot start the process that opens and closes windows");
  if (churn != 0) return;
  // The child: a connection of its own, windows made and destroyed until it is killed, or until
  // the test program ends (a search that ends the program must not leave the child behind).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) ::_exit(1);
  Display* own = XOpenDisplay(name.c_str());
  if (own == nullptr) ::_exit(1);
  for (;;) {
    Window made[kChurnWindows];
    for (Window& window : made) {
      window = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 10, 10, 0, 0, 0);
      XStoreName(own, window, "Lexorin Churn");
    }
    XSync(own, False);
    for (Window window : made) XDestroyWindow(own, window);
    XSync(own, False);
  }
}

void StopWindowChurn() {
  if (churn <= 0) return;
  ::kill(churn, SIGKILL);
  ::waitpid(churn, nullptr, 0);
  churn = 0;
}

}  // namespace conformance
