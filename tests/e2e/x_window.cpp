// x-window: holds a top-level window with a given title open on the X display, as the host
// program would, until its standard input closes, or until a number of milliseconds has passed
// since a file (the installer's log) first held a "wait: " line (after its time lead); then closes it
// and exits.
//
//   x-window "Select Quorlin User" [<milliseconds> <file>] < control-pipe
//
// It prints "open" once the window exists on the display, and "closed" once it is gone.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 20;

// The characters of a log line's time lead, "YYYY-MM-DD HH:MM:SS ".
constexpr size_t kTimeLeadSize = 20;

// Whether the file holds a line of the kind "wait: ", after its time lead.
bool LogsWait(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kTimeLeadSize && line.compare(kTimeLeadSize, 6, "wait: ") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: x-window <title> [<milliseconds> <file>]\n");
    return 2;
  }
  const long delay = argc == 4 ? std::atol(argv[2]) : -1;
  const char* watched = argc == 4 ? argv[3] : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x-window: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 50, 1,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  const char* title = argv[1];
  XStoreName(display, window, title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("open\n");
  std::fflush(stdout);

  // Until the standard input closes, or the delay after the wait line has passed.
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  long waitedSince = -1, now = 0;
  char buffer[64];
  for (;; now += kPollMs) {
    const int ready = ::poll(&input, 1, watched != nullptr ? kPollMs : -1);
    if (ready > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    if (watched == nullptr) continue;
    if (waitedSince < 0 && LogsWait(watched)) waitedSince = now;
    if (waitedSince >= 0 && now - waitedSince >= delay) break;
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  std::printf("closed\n");
  return 0;
}
