// Ending signals through signalfd.
#include "host/x11/signal_watch.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace toddle::x11 {

// The two signals are blocked before signalfd, or their default action would end the process
// instead of queuing them on the descriptor.
SignalWatch::SignalWatch() {
  signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  fd_ = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalWatch::~SignalWatch() {
  if (fd_ >= 0) close(fd_);
}

// The descriptor is non-blocking, so the loop drains every queued signal and stops at the first
// short or failed read.
bool SignalWatch::Take() {
  bool ending = false;
  signalfd_siginfo info;
  while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    ending = ending || info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT;
  }
  return ending;
}

}  // namespace toddle::x11
