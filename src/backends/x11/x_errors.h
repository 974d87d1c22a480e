// X protocol errors without the default handler's exit: the hack draws on windows that other
// programs own and may destroy at any moment, so the errors that follow from a window that has
// gone pass quietly. Any other error is a line on standard error ("toddle: X error: ...") and
// the hack goes on. Where a request's outcome matters (does this window exist, did the server
// attach the shared memory), an ErrorTrap catches the errors of a few requests, silently.
#pragma once

#include "backends/x11/xlib.h"

namespace toddle::x11 {

// Installs that protocol-error handler, and an I/O-error handler that ends the process
// with status 1 and one line on standard error when the connection to the server is lost.
void InstallErrorHandlers();

// Catches the protocol errors of the requests made while it lives (traps nest; the innermost
// catches).
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to have handled every request so far; true when one failed.
  bool Failed();

 private:
  Display* display_;
  int saved_ = 0;  // the enclosing trap's error, given back when this one ends
};

}  // namespace toddle::x11
