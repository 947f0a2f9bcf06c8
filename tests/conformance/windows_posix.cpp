// Conformance support for windows under the posix layer: a top-level window, not mapped, on the X
// display in DISPLAY, or else on the test run's display named in its state file.

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support.h"

namespace conformance {
namespace {

Display* display = nullptr;
Window held = 0;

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

}  // namespace conformance
