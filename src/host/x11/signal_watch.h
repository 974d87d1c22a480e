// SIGTERM and SIGINT as something to read: they are blocked for the whole process and
// reported on a descriptor (signalfd) that the event loop polls beside the X connection, so
// the hack ends through its normal path, with status 0, whenever one comes, even during
// start-up. SIGPIPE is ignored: a lost connection is reported by Xlib instead.
#pragma once

namespace toddle::x11 {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable once one of the signals has come; -1 when the system refused one.
  int Fd() const { return fd_; }
  // Reads what has come; true when it was SIGTERM or SIGINT.
  bool Take();

 private:
  int fd_ = -1;
};

}  // namespace toddle::x11
