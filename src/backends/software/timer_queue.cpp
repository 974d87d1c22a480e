// The forms' timers on one clock: the earliest due fires first, and a timer that fell behind
// goes on from now rather than firing the ticks it missed.
#include "backends/software/timer_queue.h"

#include <algorithm>

#include "model/form.h"

namespace toddle::software {

using model::Form;

void TimerQueue::Start(Form& form, long long nowMs) {
  for (const Form::TimerSlot& t : form.Timers()) slots_.push_back({&form, t.element, t.intervalMs, nowMs + t.intervalMs});
}

void TimerQueue::Stop(const Form& form) {
  slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.form == &form; }),
               slots_.end());
}

std::optional<long long> TimerQueue::NextDue() const {
  if (slots_.empty()) return std::nullopt;
  return std::min_element(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.due < b.due; })
      ->due;
}

bool TimerQueue::FireOne(long long nowMs) {
  auto next = std::min_element(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.due < b.due; });
  if (next == slots_.end() || next->due > nowMs) return false;
  next->due += next->interval;
  if (next->due <= nowMs) next->due = nowMs + next->interval;
  Form& form = *next->form;
  const int element = next->element;
  form.RaiseTimer(element);  // may unload the form, and so change the slots
  return true;
}

}  // namespace toddle::software
