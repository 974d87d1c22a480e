// The desktop's lock and the session's inhibitors, from the session bus.
#include "idle/desktop_signals.h"

namespace toddle::idle {
namespace {

constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kPowerManager = "org.freedesktop.PowerManagement";
constexpr const char* kPowerInhibit = "org.freedesktop.PowerManagement.Inhibit";
constexpr const char* kPowerPath = "/org/freedesktop/PowerManagement/Inhibit";
// gnome-session's flag for "the session may not be marked idle".
constexpr uint32_t kInhibitIdle = 8;

// GNOME's shield and lock; KDE's (and others') screen locker, each at its object.
struct LockService {
  const char* name;
  const char* path;
};
constexpr LockService kLocks[2] = {{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
                            {"org.freedesktop.ScreenSaver", "/ScreenSaver"}};

}  // namespace

// Each of the two locks gets a signal hook and a name hook, and its state is read once at the end
// without calling `locked`: the caller reads Locked() for the starting state. `which` is captured
// by value, so each hook updates only its own slot of lockActive_, in kLocks order.
DesktopSignals::DesktopSignals(SessionBus& bus, std::function<void(bool)> locked) : bus_(bus), locked_(std::move(locked)) {
  for (int which = 0; which < 2; ++which) {
    const LockService& lock = kLocks[which];
    hooks_.push_back(bus_.OnSignal({lock.name, lock.path, lock.name, "ActiveChanged"}, [this, which](sd_bus_message* m) {
      int active = 0;
      if (sd_bus_message_read(m, "b", &active) < 0) return;
      // Locked() is taken before the slot changes, so LockChanged can tell whether the combined
      // state moved.
      const bool before = Locked();
      lockActive_[which] = active != 0;
      LockChanged(before);
    }));
    // A lock that comes is asked; one that goes holds nothing up any more.
    hooks_.push_back(bus_.Follow(lock.name, [this, which](const std::string&) {
      const bool before = Locked();
      ReadLock(which);
      LockChanged(before);
    }));
    ReadLock(which);
  }
}

// The slot is cleared first, so a lock that is gone, fails to answer or sends an unreadable reply
// counts as not active. MessageRef releases the reply on each return after it.
void DesktopSignals::ReadLock(int which) {
  lockActive_[which] = false;
  const LockService& lock = kLocks[which];
  if (bus_.Owner(lock.name).empty()) return;
  sd_bus_message* reply = bus_.Call(lock.name, lock.path, lock.name, "GetActive");
  if (!reply) return;
  MessageRef owned(reply);
  int active = 0;
  if (sd_bus_message_read(reply, "b", &active) >= 0) lockActive_[which] = active != 0;
}

// The Lock call goes to every lock that has an owner, so both are asked when both are on the bus;
// returns true if at least one was.
bool DesktopSignals::Lock() {
  bool asked = false;
  for (const LockService& lock : kLocks) {
    if (bus_.Owner(lock.name).empty()) continue;
    bus_.Send(lock.name, lock.path, lock.name, "Lock");
    asked = true;
  }
  return asked;
}

// Only a change of the combined flag is told: if one lock becomes active while the other already
// is, `locked` hears nothing.
void DesktopSignals::LockChanged(bool before) {
  if (Locked() != before && locked_) locked_(Locked());
}

void DesktopSignals::FollowInhibitors(std::function<void(bool)> inhibited) {
  inhibited_ = std::move(inhibited);
  // A PropertiesChanged from the session manager is not parsed; InhibitedActions is read again in
  // full, whichever property changed.
  hooks_.push_back(bus_.OnSignal({kSessionManager, kSessionPath, kProperties, "PropertiesChanged", kSessionManager},
                                 [this](sd_bus_message*) {
                                   const bool before = Inhibited();
                                   ReadSessionInhibitors();
                                   InhibitorsChanged(before);
                                 }));
  hooks_.push_back(bus_.Follow(kSessionManager, [this](const std::string&) {
    const bool before = Inhibited();
    ReadSessionInhibitors();
    InhibitorsChanged(before);
  }));
  // HasInhibitChanged carries the new value itself, so it is stored without another call.
  hooks_.push_back(bus_.OnSignal({kPowerManager, kPowerPath, kPowerInhibit, "HasInhibitChanged"}, [this](sd_bus_message* m) {
    int has = 0;
    if (sd_bus_message_read(m, "b", &has) < 0) return;
    const bool before = Inhibited();
    powerInhibits_ = has != 0;
    InhibitorsChanged(before);
  }));
  hooks_.push_back(bus_.Follow(kPowerManager, [this](const std::string&) {
    const bool before = Inhibited();
    ReadPowerInhibitors();
    InhibitorsChanged(before);
  }));
  // The first reads set the flags without calling `inhibited`, as with the locks.
  ReadSessionInhibitors();
  ReadPowerInhibitors();
}

void DesktopSignals::ReadSessionInhibitors() {
  sessionInhibits_ = false;
  if (bus_.Owner(kSessionManager).empty()) return;
  sd_bus_message* reply =
      bus_.Call(kSessionManager, kSessionPath, kProperties, "Get", "ss", kSessionManager, "InhibitedActions");
  if (!reply) return;
  MessageRef owned(reply);
  uint32_t actions = 0;
  // Get answers with a variant holding a uint32; only the idle bit counts. For example, actions 12
  // (4 | 8) sets sessionInhibits_, while 4 alone leaves it false.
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

void DesktopSignals::InhibitorsChanged(bool before) {
  if (Inhibited() != before && inhibited_) inhibited_(Inhibited());
}

}  // namespace toddle::idle
