// The session's message bus, as the idle watcher uses it (sd-bus): who owns the names it
// listens to, signals taken only from those owners, and the descriptor its loop waits on.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace toddle::idle {

class SessionBus {
 public:
  // The session's bus (DBUS_SESSION_BUS_ADDRESS, else the user's bus in XDG_RUNTIME_DIR); none
  // when there is none to reach.
  static std::unique_ptr<SessionBus> Open();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  sd_bus* Get() const { return bus_; }

  // Follows who owns `name`; `changed` hears each change (with the new owner's unique name, or
  // empty when it went). Owner() answers at once afterwards.
  void Follow(const std::string& name, std::function<void(const std::string& owner)> changed = {});
  // The unique name that owns `name` now; empty when none does (or it is not followed).
  std::string Owner(const std::string& name) const;

  // Calls `handler` for each signal `member` of `interface` (on any path) whose sender owns
  // `name` now: any other program on the bus could send the same signal, and is not heard.
  using SignalHandler = std::function<void(sd_bus_message*)>;
  void OnSignal(const std::string& name, const char* interface, const char* member, SignalHandler handler);

  // A method call of `name`'s object, waited for (only at start and on rare changes): the reply,
  // or null when the call failed. Never starts a service that is not running.
  sd_bus_message* Call(const std::string& name, const char* path, const char* interface, const char* member,
                       const char* types = nullptr, ...);

  // For the watcher's loop: the descriptor, the poll events it wants, and how long the wait
  // may last in milliseconds (-1: no limit, the usual case: the bus needs no timer).
  int Fd() const;
  short Events() const;
  int TimeoutMs() const;
  // Handles what has come; false once the bus has gone.
  bool Dispatch();

 private:
  explicit SessionBus(sd_bus* bus) : bus_(bus) {}

  struct Followed {
    std::string owner;
    std::function<void(const std::string&)> changed;
  };
  struct Subscription {
    std::string name;
    SignalHandler handler;
    sd_bus_slot* slot = nullptr;
  };
  static int OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*);
  static int SignalCame(sd_bus_message* m, void* data, sd_bus_error*);

  sd_bus* bus_;
  std::map<std::string, Followed> followed_;
  std::vector<std::unique_ptr<Subscription>> subscriptions_;
};

// Frees an sd-bus message when it goes out of scope.
struct MessageRef {
  sd_bus_message* m;
  explicit MessageRef(sd_bus_message* message) : m(message) {}
  ~MessageRef() { sd_bus_message_unref(m); }
  MessageRef(const MessageRef&) = delete;
  MessageRef& operator=(const MessageRef&) = delete;
};

}  // namespace toddle::idle
