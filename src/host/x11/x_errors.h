// X protocol errors without the default handler's exit: the hack draws on windows that other
// programs own and may destroy at any moment, so a failed request is expected and ignored.
// Where a request's outcome matters (does this window exist, did the server attach the
// shared memory), an ErrorTrap catches the errors of a few requests.
#pragma once

#include "host/x11/xlib.h"

namespace toddle::x11 {

// Installs the quiet protocol-error handler, and an I/O-error handler that ends the process
// with status 1 and one line on standard error when the connection to the server is lost.
void InstallErrorHandlers();

// Catches the protocol errors of the requests made while it lives.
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
  int saved_;
};

}  // namespace toddle::x11
