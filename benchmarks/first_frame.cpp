// first_frame: how long a program takes from its start to the first thing it draws on the
// root window of $DISPLAY. Watches the root window with the DAMAGE extension (which reports
// drawing as the server does it), starts the program, waits for the first report, prints the
// milliseconds between, and ends the program with SIGTERM.
//   usage: first_frame PROGRAM [ARGUMENT...]     (status 1 when nothing is drawn within 10 s)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_frame PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int events = 0, errors = 0;
  if (!display || !XDamageQueryExtension(display, &events, &errors)) {
    std::fprintf(stderr, "first_frame: no display with the DAMAGE extension\n");
    return 2;
  }
  // A new damage object may report at once (the server counts the window as drawn): that
  // report is read and the region emptied before the program starts.
  const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  XSync(display, False);
  XDamageSubtract(display, damage, None, None);
  XSync(display, False);
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (child < 0) return 2;

  bool drawn = false;
  const auto deadline = start + std::chrono::seconds(10);
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == events + XDamageNotify) drawn = true;
    }
    if (drawn) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 10);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (!drawn) return 1;
  std::printf("%.1f\n", ms);
  return 0;
}
