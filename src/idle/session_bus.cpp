// The session's message bus through sd-bus.
#include "idle/session_bus.h"

#include <poll.h>

#include <time.h>

#include <cstdarg>

namespace toddle::idle {

std::unique_ptr<SessionBus> SessionBus::Open() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  // A watcher that outlives its bus has nothing left to do: it hears of it through Dispatch,
  // and must not be ended by sd-bus behind its back.
  sd_bus_set_exit_on_disconnect(bus, 0);
  return std::unique_ptr<SessionBus>(new SessionBus(bus));
}

std::unique_ptr<SessionBus> SessionBus::OpenSystem() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  sd_bus_set_exit_on_disconnect(bus, 0);
  return std::unique_ptr<SessionBus>(new SessionBus(bus));
}

SessionBus::~SessionBus() {
  for (auto& [name, followed] : followed_) sd_bus_slot_unref(followed.slot);
  sd_bus_flush_close_unref(bus_);
}

int SessionBus::OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* self = static_cast<SessionBus*>(data);
  const char *name = nullptr, *old = nullptr, *now = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old, &now) < 0 || !name || !now) return 0;
  const auto it = self->followed_.find(name);
  if (it == self->followed_.end()) return 0;
  it->second.owner = now;
  // A listener may let go of itself or of another while it is told: each is looked up again.
  std::vector<int> ids;
  for (const auto& [id, listener] : it->second.listeners) ids.push_back(id);
  for (int id : ids) {
    const auto listener = it->second.listeners.find(id);
    if (listener != it->second.listeners.end()) {
      auto call = listener->second;
      call(now);
    }
  }
  return 0;
}

BusHook SessionBus::Follow(const std::string& name, std::function<void(const std::string&)> changed) {
  if (!followed_.count(name)) {
    Followed& followed = followed_[name];
    // The match first, then the question: an owner that comes in between is heard either way.
    const std::string rule =
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='" + name + "'";
    sd_bus_add_match(bus_, &followed.slot, rule.c_str(), &SessionBus::OwnerChanged, this);
    sd_bus_message* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetNameOwner", "s", name.c_str());
    const char* owner = nullptr;
    if (reply && sd_bus_message_read(reply, "s", &owner) >= 0 && owner) followed.owner = owner;
    sd_bus_message_unref(reply);
  }
  if (!changed) return {};
  const int id = nextListener_++;
  followed_[name].listeners[id] = std::move(changed);
  return BusHook([this, name, id] { followed_[name].listeners.erase(id); });
}

std::string SessionBus::Owner(const std::string& name) const {
  const auto it = followed_.find(name);
  return it == followed_.end() ? std::string() : it->second.owner;
}

int SessionBus::SignalCame(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* s = static_cast<Subscription*>(data);
  // Checked here too, against the owner followed, whatever the bus daemon made of the rule.
  const char* sender = sd_bus_message_get_sender(m);
  const std::string owner = s->bus->Owner(s->name);
  if (sender && !owner.empty() && owner == sender) s->handler(m);
  return 0;
}

BusHook SessionBus::OnSignal(const SignalMatch& match, SignalHandler handler) {
  (void)Follow(match.name);
  auto s = std::make_shared<Subscription>();
  s->bus = this;
  s->name = match.name;
  s->handler = std::move(handler);
  std::string rule = "type='signal',sender='" + match.name + "',path='" + match.path + "',interface='" +
                     match.interface + "',member='" + match.member + "'";
  if (match.arg0) rule += std::string(",arg0='") + match.arg0 + "'";
  sd_bus_add_match(bus_, &s->slot, rule.c_str(), &SessionBus::SignalCame, s.get());
  // Unref'ing the slot removes the match from the bus daemon too.
  return BusHook([s] { s->slot = sd_bus_slot_unref(s->slot); });
}

sd_bus_message* SessionBus::Call(const std::string& name, const char* path, const char* interface, const char* member,
                                 const char* types, ...) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_, &call, name.c_str(), path, interface, member) < 0) return nullptr;
  MessageRef owned(call);
  sd_bus_message_set_auto_start(call, 0);
  if (types && *types) {
    va_list args;
    va_start(args, types);
    const int r = sd_bus_message_appendv(call, types, args);
    va_end(args);
    if (r < 0) return nullptr;
  }
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Ten seconds at most: a desktop service that does not answer at start is as good as absent.
  const int r = sd_bus_call(bus_, call, 10ull * 1000 * 1000, &error, &reply);
  sd_bus_error_free(&error);
  return r < 0 ? nullptr : reply;
}

void SessionBus::Send(const std::string& name, const char* path, const char* interface, const char* member) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_, &call, name.c_str(), path, interface, member) < 0) return;
  MessageRef owned(call);
  sd_bus_message_set_auto_start(call, 0);
  sd_bus_message_set_expect_reply(call, 0);
  sd_bus_send(bus_, call, nullptr);
}

int SessionBus::Fd() const { return sd_bus_get_fd(bus_); }

short SessionBus::Events() const {
  const int e = sd_bus_get_events(bus_);
  return e < 0 ? POLLIN : static_cast<short>(e);
}

int SessionBus::TimeoutMs() const {
  uint64_t until = 0;
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t now = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  if (until <= now) return 0;
  return static_cast<int>((until - now + 999) / 1000);
}

bool SessionBus::Dispatch() {
  for (;;) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return false;
    if (r == 0) break;
  }
  return sd_bus_is_open(bus_) > 0;
}

}  // namespace toddle::idle
