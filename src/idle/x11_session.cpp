// The idle watcher's X11 session, through xcb (the watcher stays small): the SYNC extension's
// IDLETIME counter (milliseconds since the last input, reset by any input and by a player's
// XResetScreenSaver) with alarms, so that the server wakes the watcher once the delay has
// passed and not before.
//
// Two one-shot alarms take turns (a comparison alarm without a delta goes inactive once it has
// fired): "idle", IDLETIME at least the delay, which fires at once on a session idle longer
// already; and, once that has fired, "active", IDLETIME back below where it was, which fires on
// the next input and arms "idle" again. When an inhibitor lets go, "idle" waits for the delay
// counted from that moment (the counter ran on while it held), and "active" for input before
// then, which counts the delay from the input instead.
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "idle/saver_host.h"
#include "idle/sessions.h"

namespace toddle::idle {
namespace {

xcb_sync_int64_t Value(int64_t v) {
  return {static_cast<int32_t>(v >> 32), static_cast<uint32_t>(v & 0xFFFFFFFF)};
}

int64_t Ms(const xcb_sync_int64_t& v) { return (static_cast<int64_t>(v.hi) << 32) | v.lo; }

class X11Session final : public DisplaySession {
 public:
  explicit X11Session(xcb_connection_t* connection) : c_(connection) {}
  ~X11Session() override { xcb_disconnect(c_); }  // the server frees the alarms

  xcb_connection_t* Get() const { return c_; }
  int Fd() const override { return xcb_get_file_descriptor(c_); }
  // Events read while waiting for a reply wait in xcb's queue, where the descriptor says
  // nothing of them: they are handled before the wait.
  void PrepareToWait() override {
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) Handle(e);
    xcb_flush(c_);
  }

  bool Dispatch(bool) override {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) Handle(e);
    // The connection lost is the session's end.
    return xcb_connection_has_error(c_) == 0;
  }

  void Handle(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7F;
    if (syncEvents_ && type == syncEvents_ + XCB_SYNC_ALARM_NOTIFY) {
      const auto* a = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(e);
      if (a->alarm == idle_ && idle_) {
        Disarm(idle_);
        Disarm(active_);
        // Back below where it is now: the user's next input.
        active_ = Alarm(XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON, std::max<int64_t>(Ms(a->counter_value) - 1, 0));
        if (onIdle_) onIdle_();
      } else if (a->alarm == active_ && active_) {
        Disarm(active_);
        Disarm(idle_);
        idle_ = Alarm(XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, ms_);
      }
    }
    std::free(e);
  }

  bool WatchIdle(unsigned ms, std::function<void()> idle, std::string& name) override {
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(c_, &xcb_sync_id);
    if (!sync || !sync->present) return false;
    syncEvents_ = sync->first_event;
    free(xcb_sync_initialize_reply(c_, xcb_sync_initialize(c_, 3, 1), nullptr));
    xcb_sync_list_system_counters_reply_t* list =
        xcb_sync_list_system_counters_reply(c_, xcb_sync_list_system_counters(c_), nullptr);
    if (!list) return false;
    // The entries are read by hand: xcb's iterator places each name two bytes late (it pads
    // the 14-byte head to 16). Each is a counter (4 bytes), its resolution (8), the name's
    // length (2) and the name, padded to a multiple of 4.
    const auto* entry = reinterpret_cast<const uint8_t*>(xcb_sync_list_system_counters_counters_iterator(list).data);
    const auto* end = reinterpret_cast<const uint8_t*>(list) + sizeof(*list) + 4u * list->length;
    for (uint32_t i = 0; i < list->counters_len && entry + 14 <= end; ++i) {
      uint32_t counter = 0;
      uint16_t length = 0;
      std::memcpy(&counter, entry, 4);
      std::memcpy(&length, entry + 12, 2);
      if (entry + 14 + length > end) break;
      if (length == 8 && std::memcmp(entry + 14, "IDLETIME", 8) == 0) idleTime_ = counter;
      entry += (14u + length + 3u) & ~3u;
    }
    std::free(list);
    if (!idleTime_) return false;
    ms_ = ms;
    onIdle_ = std::move(idle);
    idle_ = Alarm(XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, ms_);
    name = "X11 SYNC";
    return true;
  }

  void CountFromNow() override {
    xcb_sync_query_counter_reply_t* now =
        xcb_sync_query_counter_reply(c_, xcb_sync_query_counter(c_, idleTime_), nullptr);
    if (!now) return;
    const int64_t idle = Ms(now->counter_value);
    std::free(now);
    Disarm(idle_);
    Disarm(active_);
    idle_ = Alarm(XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, idle + ms_);
    if (idle >= 1) active_ = Alarm(XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON, idle - 1);
  }

 private:
  xcb_sync_alarm_t Alarm(uint32_t test, int64_t at) {
    const xcb_sync_alarm_t alarm = xcb_generate_id(c_);
    const xcb_sync_int64_t value = Value(at);
    // In the order of the value mask's bits: counter, value type, value (two words), test
    // type, delta (two words), events.
    const uint32_t list[] = {idleTime_, XCB_SYNC_VALUETYPE_ABSOLUTE, static_cast<uint32_t>(value.hi), value.lo,
                             test, 0, 0, 1};
    xcb_sync_create_alarm(c_, alarm,
                          XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                              XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS,
                          list);
    return alarm;
  }
  void Disarm(xcb_sync_alarm_t& alarm) {
    if (!alarm) return;
    xcb_sync_destroy_alarm(c_, alarm);
    alarm = 0;
  }

  xcb_connection_t* c_;
  uint8_t syncEvents_ = 0;
  xcb_sync_counter_t idleTime_ = 0;
  xcb_sync_alarm_t idle_ = 0, active_ = 0;
  unsigned ms_ = 0;
  std::function<void()> onIdle_;
};

}  // namespace

std::unique_ptr<DisplaySession> OpenX11(const std::string& name) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return nullptr;
  }
  return std::make_unique<X11Session>(c);
}

bool X11SaverDaemonRuns(DisplaySession& session) {
  return X11DaemonOnDisplay(static_cast<X11Session&>(session).Get());
}

}  // namespace toddle::idle
