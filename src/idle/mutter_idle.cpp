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

std::unique_ptr<MutterIdle> MutterIdle::Watch(SessionBus& bus, unsigned ms, std::function<void()> idle) {
  std::unique_ptr<MutterIdle> self(new MutterIdle(bus, ms, std::move(idle)));
  MutterIdle* raw = self.get();
  bus.OnSignal(kName, kInterface, "WatchFired", [raw](sd_bus_message* m) {
    uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) >= 0 && id == raw->watch_ && id != 0) raw->idle_();
  });
  // A shell that starts again (on X11 it can) knows nothing of the old watch.
  bus.Follow(kName, [raw](const std::string& owner) {
    raw->watch_ = 0;
    if (!owner.empty()) raw->AddWatch();
  });
  if (bus.Owner(kName).empty() || !self->AddWatch()) return nullptr;
  return self;
}

bool MutterIdle::AddWatch() {
  sd_bus_message* reply = bus_.Call(kName, kPath, kInterface, "AddIdleWatch", "t", static_cast<uint64_t>(ms_));
  if (!reply) return false;
  MessageRef owned(reply);
  uint32_t id = 0;
  if (sd_bus_message_read(reply, "u", &id) < 0 || id == 0) return false;
  watch_ = id;
  return true;
}

}  // namespace toddle::idle
