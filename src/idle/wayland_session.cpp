// The idle watcher's Wayland session: the seat and the compositor's idle notifier. The
// compositor itself holds the notice off while a surface inhibits idle (a video playing), and
// counts the delay again from when it lets go.
#include <poll.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle/sessions.h"

namespace toddle::idle {
namespace {

// Binds the first seat and whichever idle notifiers the compositor offers, and arms one idle
// notice on that seat, preferring ext_idle_notifier_v1 over org_kde_kwin_idle. The caller polls Fd
// between PrepareToWait and Dispatch.
class WaylandSession final : public DisplaySession {
 public:
  explicit WaylandSession(wl_display* display) : display_(display) {
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener{&WaylandSession::Global, &WaylandSession::GlobalRemoved};
    wl_registry_add_listener(registry_, &listener, this);
    // The roundtrip makes Global run for every global already advertised, so WatchIdle can check
    // seat_ and the notifiers as soon as it is constructed.
    wl_display_roundtrip(display_);
  }
  // Notices go before their notifiers, and the seat and registry before the display. The session
  // owns the display, so disconnecting comes last, after every proxy on it is gone.
  ~WaylandSession() override {
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (timeout_) org_kde_kwin_idle_timeout_release(timeout_);
    if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
    if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_) wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  int Fd() const override { return wl_display_get_fd(display_); }

  void PrepareToWait() override {
    // prepare_read fails while events are queued, so those are dispatched first. If dispatching
    // fails, reading_ stays false and Dispatch neither reads nor cancels.
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return;
    }
    reading_ = true;
    // The flush sends requests such as a new notice before the caller blocks in poll.
    wl_display_flush(display_);
  }

  bool Dispatch(bool readable) override {
    // Each successful prepare_read needs exactly one read_events or cancel_read. reading_ records
    // that one is owed.
    if (reading_) {
      if (readable) {
        wl_display_read_events(display_);
      } else {
        wl_display_cancel_read(display_);
      }
      reading_ = false;
    }
    // False on a lost connection or a protocol error, both of which end the session.
    return wl_display_dispatch_pending(display_) >= 0 && wl_display_get_error(display_) == 0;
  }

  bool WatchIdle(unsigned ms, std::function<void()> idle, std::string& name) override {
    // With no seat, or with neither notifier (Arm fails), no notice is made and the caller is told
    // so.
    if (!seat_) return false;
    idle_ = std::move(idle);
    ms_ = ms;
    if (!Arm()) return false;
    name = notifier_ ? "ext_idle_notifier_v1" : "org_kde_kwin_idle";
    // The roundtrip brings out a compositor error on the new notice before the watch is reported
    // as working.
    return wl_display_roundtrip(display_) >= 0;
  }

  // The compositor counts idle from the notice's making: a new one counts from now (after the
  // machine woke, or the session came back to the front).
  void CountFromNow() override {
    // Nothing armed (WatchIdle never succeeded) stays unarmed.
    if (!notification_ && !timeout_) return;
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (timeout_) org_kde_kwin_idle_timeout_release(timeout_);
    notification_ = nullptr;
    timeout_ = nullptr;
    Arm();
  }

 private:
  // Only the idled event calls idle_. The resumed event is ignored, so a notice fires once per
  // idle period. The listeners are static and carry this as their data.
  bool Arm() {
    const unsigned ms = ms_;
    if (notifier_) {
      static const ext_idle_notification_v1_listener listener{
          [](void* data, ext_idle_notification_v1*) { static_cast<WaylandSession*>(data)->idle_(); },
          [](void*, ext_idle_notification_v1*) {}};
      notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, ms, seat_);
      ext_idle_notification_v1_add_listener(notification_, &listener, this);
    } else if (kdeIdle_) {
      static const org_kde_kwin_idle_timeout_listener listener{
          [](void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandSession*>(data)->idle_(); },
          [](void*, org_kde_kwin_idle_timeout*) {}};
      timeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, ms);
      org_kde_kwin_idle_timeout_add_listener(timeout_, &listener, this);
    } else {
      return false;
    }
    return true;
  }

  static void Global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
    auto* self = static_cast<WaylandSession*>(data);
    // Version 1 of each is all the watcher uses. The first seat is the user's.
    if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
      static const wl_seat_listener listener{[](void*, wl_seat*, uint32_t) {}, [](void*, wl_seat*, const char*) {}};
      wl_seat_add_listener(self->seat_, &listener, self);
    } else if (!self->notifier_ && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      self->notifier_ =
          static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
    } else if (!self->kdeIdle_ && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
      self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, id, &org_kde_kwin_idle_interface, 1));
    }
  }
  // A global's removal is ignored; bound proxies stay in use.
  static void GlobalRemoved(void*, wl_registry*, uint32_t) {}

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* timeout_ = nullptr;
  std::function<void()> idle_;
  unsigned ms_ = 0;
  bool reading_ = false;
};

}  // namespace

std::unique_ptr<DisplaySession> ConnectWayland() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // wl_display_connect(nullptr) would try a default socket name, so an unset or empty
  // WAYLAND_DISPLAY means no Wayland session instead.
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  return std::make_unique<WaylandSession>(display);
}

}  // namespace toddle::idle
