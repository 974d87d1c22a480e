// SIGTERM and SIGINT end the program with status 0, whatever it is doing. The screen-saver
// daemons end their hacks with SIGTERM and expect them gone at once.
//
// The signals are never blocked. Their handler writes a byte to a pipe that the event loop
// polls, so that a signal that comes while the loop waits ends the program through its normal
// path (forms unloaded, pointer back, window destroyed). It also arms a short grace timer:
// when that path is not reached in time, because the program is stuck in a call to a display
// server that does not answer (opening the display, a round trip to a stopped server), the
// timer ends the process at once with status 0. Without a pipe, the handler ends the process
// at once.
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
