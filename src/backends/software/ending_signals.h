// SIGTERM and SIGINT end the program with status 0, whatever it is doing. The signals are
// never blocked: the handler wakes the event loop through a pipe, so the run ends by its
// normal path, and arms a grace timer (kGraceMs) that ends the process when that path is not
// reached in time; without a pipe it ends the process at once.
#pragma once

namespace toddle::software {

class EndingSignals {
 public:
  // Made first thing in main, before any connection to a display.
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // How long the normal path has after a signal before the process ends anyway.
  static constexpr int kGraceMs = 500;

  // Readable once one of the signals has come; -1 when there is no pipe.
  int Fd() const;
  // Reads what has come; true when an ending signal came.
  bool Take();
};

}  // namespace toddle::software
