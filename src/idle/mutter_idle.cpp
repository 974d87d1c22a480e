// GNOME's idle monitor on the session bus: one idle watch of the delay, which the shell fires
// once the user has been idle that long (at once when added to a session idle longer already),
// again after the next input, and holds off while a program inhibits idle.
#include "idle/session_bus.h"
#include "idle/sessions.h"

namespace toddle::idle {
namespace {

constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

}  // namespace

MutterIdle::MutterIdle(SessionBus& bus, unsigned ms, std::function<void()> idle)
    : bus_(bus), ms_(ms), idle_(std::move(idle)) {
  fired_ = bus_.OnSignal({kName, kPath, kInterface, "WatchFired"}, [this](sd_bus_message* m) {
    uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) >= 0 && id == watch_ && id != 0) idle_();
  });
  // A shell that comes (or comes again) knows nothing of an earlier watch.
  owner_ = bus_.Follow(kName, [this](const std::string& owner) {
    watch_ = 0;
    if (!owner.empty()) AddWatch();
  });
  if (!bus_.Owner(kName).empty()) AddWatch();
}

void MutterIdle::AddWatch() {
  sd_bus_message* reply = bus_.Call(kName, kPath, kInterface, "AddIdleWatch", "t", static_cast<uint64_t>(ms_));
  if (!reply) return;
  MessageRef owned(reply);
  uint32_t id = 0;
  if (sd_bus_message_read(reply, "u", &id) >= 0) watch_ = id;
}

}  // namespace toddle::idle
