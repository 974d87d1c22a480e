// The timers of the forms a software window shows, in one queue on a millisecond clock. A
// timer fires once per interval from its form's load; ticks that were missed (the process was
// busy, stopped or asleep) are not made up, as with Windows timers: the next one comes an
// interval after the late one.
#pragma once

#include <optional>
#include <vector>

namespace toddle::model {
class Form;
}  // namespace toddle::model

namespace toddle::software {

class TimerQueue {
 public:
  // Starts every timer of a form that has just loaded; the first ticks are due an interval
  // after `nowMs`.
  void Start(model::Form& form, long long nowMs);
  // Stops every timer of the form.
  void Stop(const model::Form& form);

  // When the earliest timer is due; none when no timer runs.
  std::optional<long long> NextDue() const;
  // Fires the earliest timer that is due at `nowMs`, if any, and sets its next tick. True when
  // one fired. Its handler may stop timers or start others.
  bool FireOne(long long nowMs);

 private:
  struct Slot {
    model::Form* form;
    int element;
    long long interval;
    long long due;
  };
  std::vector<Slot> slots_;
};

}  // namespace toddle::software
