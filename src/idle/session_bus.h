// The session's message bus, as the idle watcher uses it (sd-bus): who owns the names it
// listens to, signals taken only from those owners, and the descriptor its loop waits on.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toddle::idle {

// What a listener registered: undone when the hook goes, so that nothing is called on a
// listener that is gone. A hook must go before the bus it was made on.
class BusHook {
 public:
  BusHook() = default;
  explicit BusHook(std::function<void()> undo) : undo_(std::move(undo)) {}
  BusHook(BusHook&& other) noexcept : undo_(std::move(other.undo_)) { other.undo_ = nullptr; }
  BusHook& operator=(BusHook&& other) noexcept {
    if (this != &other) {
      Undo();
      undo_ = std::move(other.undo_);
      other.undo_ = nullptr;
    }
    return *this;
  }
  ~BusHook() { Undo(); }

 private:
  void Undo() {
    if (undo_) undo_();
    undo_ = nullptr;
  }
  std::function<void()> undo_;
};

// A signal to listen for: the bus daemon passes on only those that match all of it, so that
// the traffic of other programs on a busy bus never wakes the watcher.
struct SignalMatch {
  std::string name;  // the well-known name whose owner sends it
  const char* path;
  const char* interface;
  const char* member;
  const char* arg0 = nullptr;  // the first argument, when it is a string to match
};

class SessionBus {
 public:
  // The session's bus (DBUS_SESSION_BUS_ADDRESS, else the user's bus in XDG_RUNTIME_DIR); none
  // when there is none to reach.
  static std::unique_ptr<SessionBus> Open();
  // The system's bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's own socket), where logind is:
  // the same class serves it, as the watcher uses both buses alike.
  static std::unique_ptr<SessionBus> OpenSystem();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  sd_bus* Get() const { return bus_; }

  // Follows who owns `name`; `changed` hears each change (with the new owner's unique name, or
  // empty when it went) for as long as the hook lives. Owner() answers at once afterwards.
  [[nodiscard]] BusHook Follow(const std::string& name, std::function<void(const std::string& owner)> changed = {});
  // The unique name that owns `name` now; empty when none does (or it is not followed).
  std::string Owner(const std::string& name) const;

  // Calls `handler` for each signal that matches, for as long as the hook lives, when its
  // sender owns the name now: any other program on the bus could send the same signal, and is
  // not heard.
  using SignalHandler = std::function<void(sd_bus_message*)>;
  [[nodiscard]] BusHook OnSignal(const SignalMatch& match, SignalHandler handler);

  // A method call of `name`'s object, waited for (only at start and on rare changes): the reply,
  // or null when the call failed. Never starts a service that is not running.
  sd_bus_message* Call(const std::string& name, const char* path, const char* interface, const char* member,
                       const char* types = nullptr, ...);

  // A method call of `name`'s object that is sent and not waited for (asking the desktop to
  // lock): its answer, if any, is dropped. Never starts a service that is not running.
  void Send(const std::string& name, const char* path, const char* interface, const char* member);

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
    std::map<int, std::function<void(const std::string&)>> listeners;
    sd_bus_slot* slot = nullptr;
  };
  struct Subscription {
    SessionBus* bus;
    std::string name;
    SignalHandler handler;
    sd_bus_slot* slot = nullptr;
  };
  static int OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*);
  static int SignalCame(sd_bus_message* m, void* data, sd_bus_error*);

  sd_bus* bus_;
  std::map<std::string, Followed> followed_;
  int nextListener_ = 1;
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
