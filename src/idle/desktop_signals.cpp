// The desktop's lock and the session's inhibitors, from the session bus.
#include "idle/desktop_signals.h"

#include <cstring>

namespace toddle::idle {
namespace {

constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr const char* kPowerManager = "org.freedesktop.PowerManagement";
constexpr const char* kPowerInhibit = "org.freedesktop.PowerManagement.Inhibit";
constexpr const char* kPowerPath = "/org/freedesktop/PowerManagement/Inhibit";
// gnome-session's flag for "the session may not be marked idle".
constexpr uint32_t kInhibitIdle = 8;

}  // namespace

DesktopSignals::DesktopSignals(SessionBus& bus, std::function<void(bool)> locked) : bus_(bus), locked_(std::move(locked)) {
  // GNOME's shield and lock; KDE's (and others') screen locker.
  for (const char* name : {"org.gnome.ScreenSaver", "org.freedesktop.ScreenSaver"}) {
    bus_.OnSignal(name, name, "ActiveChanged", [this](sd_bus_message* m) {
      int active = 0;
      if (sd_bus_message_read(m, "b", &active) >= 0) locked_(active != 0);
    });
  }
}

void DesktopSignals::FollowInhibitors(std::function<void(bool)> inhibited) {
  inhibited_ = std::move(inhibited);
  bus_.OnSignal(kSessionManager, "org.freedesktop.DBus.Properties", "PropertiesChanged", [this](sd_bus_message* m) {
    const char* path = sd_bus_message_get_path(m);
    if (path && std::strcmp(path, kSessionPath) == 0) {
      const bool before = Inhibited();
      ReadSessionInhibitors();
      Changed(before);
    }
  });
  bus_.Follow(kSessionManager, [this](const std::string&) {
    const bool before = Inhibited();
    ReadSessionInhibitors();
    Changed(before);
  });
  bus_.OnSignal(kPowerManager, kPowerInhibit, "HasInhibitChanged", [this](sd_bus_message* m) {
    int has = 0;
    if (sd_bus_message_read(m, "b", &has) < 0) return;
    const bool before = Inhibited();
    powerInhibits_ = has != 0;
    Changed(before);
  });
  bus_.Follow(kPowerManager, [this](const std::string&) {
    const bool before = Inhibited();
    ReadPowerInhibitors();
    Changed(before);
  });
  ReadSessionInhibitors();
  ReadPowerInhibitors();
}

void DesktopSignals::ReadSessionInhibitors() {
  sessionInhibits_ = false;
  if (bus_.Owner(kSessionManager).empty()) return;
  sd_bus_message* reply = bus_.Call(kSessionManager, kSessionPath, "org.freedesktop.DBus.Properties", "Get", "ss",
                                    kSessionManager, "InhibitedActions");
  if (!reply) return;
  MessageRef owned(reply);
  uint32_t actions = 0;
  if (sd_bus_message_read(reply, "v", "u", &actions) >= 0) sessionInhibits_ = (actions & kInhibitIdle) != 0;
}

void DesktopSignals::ReadPowerInhibitors() {
  powerInhibits_ = false;
  if (bus_.Owner(kPowerManager).empty()) return;
  sd_bus_message* reply = bus_.Call(kPowerManager, kPowerPath, kPowerInhibit, "HasInhibit");
  if (!reply) return;
  MessageRef owned(reply);
  int has = 0;
  if (sd_bus_message_read(reply, "b", &has) >= 0) powerInhibits_ = has != 0;
}

void DesktopSignals::Changed(bool before) {
  if (Inhibited() != before && inhibited_) inhibited_(Inhibited());
}

}  // namespace toddle::idle
