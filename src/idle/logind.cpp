// logind on the system bus, through sd-bus.
#include "idle/logind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace toddle::idle {
namespace {

constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// A boolean property of the session; `fallback` when it cannot be read.
bool ReadFlag(SessionBus& bus, const std::string& session, const char* property, bool fallback) {
  sd_bus_message* reply = bus.Call(Logind::kName, session.c_str(), kProperties, "Get", "ss", kSession, property);
  if (!reply) return fallback;
  MessageRef owned(reply);
  int value = 0;
  return sd_bus_message_read(reply, "v", "b", &value) >= 0 ? value != 0 : fallback;
}

// Whether a session's PropertiesChanged (interface, changed a{sv}, invalidated as) names Active
// or LockedHint: the others (IdleHint, as a desktop marks the session idle) are not read again.
// A message that cannot be read counts as naming them.
bool NamesActiveOrLocked(sd_bus_message* m) {
  const auto wanted = [](const char* name) {
    return name && (std::strcmp(name, "Active") == 0 || std::strcmp(name, "LockedHint") == 0);
  };
  const char* interface = nullptr;
  if (sd_bus_message_read(m, "s", &interface) < 0) return true;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return true;
  for (;;) {
    const int r = sd_bus_message_enter_container(m, 'e', "sv");
    if (r < 0) return true;
    if (r == 0) break;
    const char* name = nullptr;
    if (sd_bus_message_read(m, "s", &name) < 0) return true;
    if (wanted(name)) return true;
    if (sd_bus_message_skip(m, "v") < 0 || sd_bus_message_exit_container(m) < 0) return true;
  }
  if (sd_bus_message_exit_container(m) < 0) return true;
  if (sd_bus_message_enter_container(m, 'a', "s") < 0) return true;
  const char* name = nullptr;
  int r = 0;
  while ((r = sd_bus_message_read(m, "s", &name)) > 0) {
    if (wanted(name)) return true;
  }
  return r < 0;
}

}  // namespace

std::unique_ptr<Logind> Logind::Connect(SessionBus& system, Listener listener) {
  (void)system.Follow(kName);
  if (system.Owner(kName).empty()) return nullptr;
  // The session the desktop was started in; a process started outside it (a terminal of
  // another session) is in the session of its own process.
  sd_bus_message* reply = nullptr;
  const char* id = std::getenv("XDG_SESSION_ID");
  if (id && *id) reply = system.Call(kName, kManagerPath, kManager, "GetSession", "s", id);
  if (!reply) reply = system.Call(kName, kManagerPath, kManager, "GetSessionByPID", "u", static_cast<uint32_t>(getpid()));
  if (!reply) return nullptr;
  MessageRef owned(reply);
  const char* path = nullptr;
  if (sd_bus_message_read(reply, "o", &path) < 0 || !path) return nullptr;
  return std::unique_ptr<Logind>(new Logind(system, path, std::move(listener)));
}

Logind::Logind(SessionBus& system, std::string session, Listener listener)
    : bus_(system), session_(std::move(session)), listener_(std::move(listener)) {
  hooks_.push_back(bus_.OnSignal({kName, kManagerPath, kManager, "PrepareForSleep"}, [this](sd_bus_message* m) {
    int sleeping = 0;
    if (sd_bus_message_read(m, "b", &sleeping) < 0) return;
    if (listener_.sleeping) listener_.sleeping(sleeping != 0);
  }));
  // Only this session's changes, and only those of the session's own interface.
  hooks_.push_back(bus_.OnSignal({kName, session_.c_str(), kProperties, "PropertiesChanged", kSession},
                                 [this](sd_bus_message* m) {
                                   if (NamesActiveOrLocked(m)) ReadSession(true);
                                 }));
  // logind started again: what it says now counts.
  hooks_.push_back(bus_.Follow(kName, [this](const std::string&) { ReadSession(true); }));
  ReadSession(false);
}

Logind::~Logind() {
  hooks_.clear();
  sd_bus_slot_unref(inhibiting_);
  if (inhibitor_ >= 0) close(inhibitor_);
}

void Logind::ReadSession(bool tell) {
  // Without logind nothing holds the saver off: the session counts as in front and unlocked.
  const bool there = !bus_.Owner(kName).empty();
  const bool active = there ? ReadFlag(bus_, session_, "Active", true) : true;
  const bool locked = there && ReadFlag(bus_, session_, "LockedHint", false);
  const bool activeChanged = active != active_, lockedChanged = locked != locked_;
  active_ = active;
  locked_ = locked;
  if (!tell) return;
  if (activeChanged && listener_.active) listener_.active(active_);
  if (lockedChanged && listener_.locked) listener_.locked(locked_);
}

void Logind::Lock() { bus_.Send(kName, session_.c_str(), kSession, "Lock"); }

void Logind::HoldSleep() {
  holdWanted_ = true;
  if (inhibitor_ >= 0 || inhibiting_) return;
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_.Get(), &call, kName, kManagerPath, kManager, "Inhibit") < 0) return;
  MessageRef owned(call);
  sd_bus_message_set_auto_start(call, 0);
  if (sd_bus_message_append(call, "ssss", "sleep", "Toddle", "The screen saver goes before the machine sleeps",
                            "delay") < 0) {
    return;
  }
  sd_bus_call_async(bus_.Get(), &inhibiting_, call, &Logind::Inhibited, this, 10ull * 1000 * 1000);
}

int Logind::Inhibited(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<Logind*>(data);
  self->inhibiting_ = sd_bus_slot_unref(self->inhibiting_);
  int fd = -1;
  if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "h", &fd) < 0 || fd < 0) return 0;
  // The message owns its descriptor: the inhibitor is a copy of it, held until let go.
  if (self->holdWanted_) self->inhibitor_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}

void Logind::ReleaseSleep() {
  holdWanted_ = false;
  // An answer still to come is dropped with its call.
  inhibiting_ = sd_bus_slot_unref(inhibiting_);
  if (inhibitor_ >= 0) close(inhibitor_);
  inhibitor_ = -1;
}

}  // namespace toddle::idle
