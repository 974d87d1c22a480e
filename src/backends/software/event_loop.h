// The event loop of the POSIX backends: the forms' timers, the descriptors a backend watches
// (its display connection) and the ending signals, in one place. Each turn fires the due
// timers, paints what changed, lets each source flush what it has to say, and waits until a
// descriptor is readable (or writable, while a source has more to send than its socket took),
// a signal comes or the next timer is due.
#pragma once

#include <vector>

namespace toddle::software {

class EndingSignals;
class SoftwarePlatform;

// A descriptor the loop watches, such as a display connection.
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual int Fd() const = 0;
  // Sends what is buffered for the other side, before the loop waits. False when the other
  // side's socket is full and some is left: the loop wakes when it can take more.
  virtual bool Flush() { return true; }
  // Readies the source for a wait on its descriptor. False when events have been read already
  // and wait to be dispatched (they would not wake the wait): they are dispatched at once.
  virtual bool PrepareToWait() { return true; }
  // Reads what has come (`readable`: the descriptor said so) and dispatches every event. Also
  // called after a wait that ended for another reason, to end what PrepareToWait began.
  virtual void Dispatch(bool readable) = 0;
};

class EventLoop {
 public:
  EventLoop(SoftwarePlatform& platform, EndingSignals& signals) : platform_(platform), signals_(signals) {}
  void Watch(EventSource& source) { sources_.push_back(&source); }
  // Runs until the process ends; an ending signal closes the application. Returns 0.
  int Run();
  // A loop on one source (a backend's display connection), run.
  static int RunOn(SoftwarePlatform& platform, EventSource& source, EndingSignals& signals) {
    EventLoop loop(platform, signals);
    loop.Watch(source);
    return loop.Run();
  }

 private:
  SoftwarePlatform& platform_;
  EndingSignals& signals_;
  std::vector<EventSource*> sources_;
};

}  // namespace toddle::software
