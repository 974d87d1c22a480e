// The protocol and I/O error handlers.
#include "host/x11/x_errors.h"

#include <unistd.h>

#include <cstdio>

namespace toddle::x11 {
namespace {

// The error code caught since the innermost trap began; 0 for none.
int g_trappedError = 0;

int QuietError(Display*, XErrorEvent* e) {
  g_trappedError = e->error_code;
  return 0;
}

int ConnectionLost(Display*) {
  std::fputs("toddle: lost the connection to the X server\n", stderr);
  // Not exit(): this runs inside Xlib, and nothing may be flushed to a dead connection.
  _exit(1);
}

}  // namespace

void InstallErrorHandlers() {
  XSetErrorHandler(QuietError);
  XSetIOErrorHandler(ConnectionLost);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), saved_(g_trappedError) {
  XSync(display_, False);  // errors of earlier requests are not this trap's
  g_trappedError = 0;
}

ErrorTrap::~ErrorTrap() { g_trappedError = saved_; }

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return g_trappedError != 0;
}

}  // namespace toddle::x11
