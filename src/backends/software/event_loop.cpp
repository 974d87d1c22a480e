// The POSIX event loop: timers, descriptors and the ending signals in one poll.
#include "backends/software/event_loop.h"

#include <poll.h>

#include <algorithm>

#include "backends/software/ending_signals.h"
#include "backends/software/software_platform.h"

namespace toddle::software {

int EventLoop::Run() {
  std::vector<pollfd> fds;
  std::vector<bool> unsent(sources_.size());
  while (!platform_.ProcessEnded()) {
    platform_.FireDueTimers();
    if (platform_.ProcessEnded()) break;
    platform_.PaintChanges();
    bool queued = false;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      unsent[i] = !sources_[i]->Flush();
      if (!sources_[i]->PrepareToWait()) {
        sources_[i]->Dispatch(false);
        queued = true;
      }
    }
    // A source may have ended the process (its connection went while flushing).
    if (queued || platform_.ProcessEnded()) continue;

    fds.clear();
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      fds.push_back({sources_[i]->Fd(), static_cast<short>(POLLIN | (unsent[i] ? POLLOUT : 0)), 0});
    }
    if (signals_.Fd() >= 0) fds.push_back({signals_.Fd(), POLLIN, 0});
    // A minute at most: nothing depends on it, it only bounds a wait on a clock that jumped.
    const std::optional<long long> wait = platform_.MsUntilNextTimer();
    const int timeout = wait ? static_cast<int>(std::min(*wait, 60'000LL)) : -1;
    if (poll(fds.data(), fds.size(), timeout) < 0) continue;  // interrupted: look again
    if (signals_.Fd() >= 0 && (fds.back().revents & POLLIN) && signals_.Take()) {
      platform_.ApplicationClosed();
      break;
    }
    for (std::size_t i = 0; i < sources_.size() && !platform_.ProcessEnded(); ++i) {
      // Writable only: nothing to read, and the next turn sends the rest.
      if (fds[i].revents) sources_[i]->Dispatch((fds[i].revents & ~POLLOUT) != 0);
    }
  }
  return 0;
}

}  // namespace toddle::software
