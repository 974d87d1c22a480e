// The protocol and I/O error handlers.
#include "backends/x11/x_errors.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace toddle::x11 {
namespace {

constexpr const char* kProgram = "toddle";

// How many traps are alive, and the error code caught since the innermost one began (0 for
// none).
int g_trapDepth = 0;
int g_trappedError = 0;

// The errors that a window destroyed by another program causes in the requests the hack makes
// on it: BadWindow for those on the window itself (selecting its events, its attributes,
// mapping, its cursor, destroying it) and BadDrawable for those on it as a drawable (its
// geometry, putting images, the GC and the invisible cursor's bitmap made on it). What the hack
// makes on a window that has already gone is never made, so the later requests that name it
// fail too: BadGC (a GC made on the window, or on that bitmap to draw it), BadPixmap (the
// cursor made of the bitmap, freeing it) and BadCursor (freeing that cursor).
bool FollowsFromAVanishedWindow(int code) {
  switch (code) {
    case BadWindow:
    case BadDrawable:
    case BadGC:
    case BadPixmap:
    case BadCursor: return true;
    default: return false;
  }
}

// One line, e.g. "toddle: X error: BadMatch (invalid parameter attributes), request X_PutImage".
// Only local look-ups: an error handler may make no request of the server.
void Report(Display* display, const XErrorEvent& e) {
  char error[256] = "";
  XGetErrorText(display, e.error_code, error, sizeof error);
  char request[256] = "";
  if (e.request_code < 128) {  // the core protocol's requests are named in Xlib's database
    const std::string number = std::to_string(e.request_code);
    XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", request, sizeof request);
  }
  if (request[0]) {
    std::fprintf(stderr, "%s: X error: %s, request %s\n", kProgram, error, request);
  } else {  // an extension's request: its major and minor codes
    std::fprintf(stderr, "%s: X error: %s, request %d.%d\n", kProgram, error, e.request_code, e.minor_code);
  }
}

int OnError(Display* display, XErrorEvent* e) {
  if (g_trapDepth > 0) {
    g_trappedError = e->error_code;
  } else if (!FollowsFromAVanishedWindow(e->error_code)) {
    Report(display, *e);
  }
  return 0;
}

int ConnectionLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the X server\n", kProgram);
  // Not exit(): this runs inside Xlib, and nothing may be flushed to a dead connection.
  _exit(1);
}

}  // namespace

void InstallErrorHandlers() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(ConnectionLost);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  XSync(display_, False);  // errors of earlier requests are not this trap's
  saved_ = g_trappedError;
  g_trappedError = 0;
  ++g_trapDepth;
}

ErrorTrap::~ErrorTrap() {
  // Errors of this trap's requests that the server has not answered yet are still its own.
  if (NextRequest(display_) - 1 > LastKnownRequestProcessed(display_)) XSync(display_, False);
  --g_trapDepth;
  g_trappedError = saved_;
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return g_trappedError != 0;
}

}  // namespace toddle::x11
