// The idle watcher's loop: one poll over the ending signals (a signalfd, with SIGCHLD for the
// saver it shows), the display connection and the session bus, without a timeout: the process
// sleeps until the desktop says something.
#include "idle/watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "idle/desktop_signals.h"
#include "idle/session_bus.h"
#include "idle/sessions.h"
#include "idle/single_instance.h"

namespace toddle::idle {
namespace {

void ForgetPipes() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  for (int fd : {1, 2}) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) dup2(null, fd);
  }
  close(null);
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "toddle: %s\n", why.c_str());
  return 1;
}

class Watcher {
 public:
  Watcher(const WatchSettings& settings, bool wayland) : settings_(settings), wayland_(wayland) {}

  void Idle() {
    if (saver_ > 0 || inhibited_ || locked_) return;
    Show();
  }
  void Inhibited(bool inhibited, DisplaySession& display) {
    if (inhibited == inhibited_) return;
    inhibited_ = inhibited;
    // Idle counts from the moment the last inhibitor let go.
    if (!inhibited) display.CountFromNow();
  }
  void Locked(bool locked, DisplaySession& display) {
    if (locked == locked_) return;
    locked_ = locked;
    if (locked && saver_ > 0) kill(saver_, SIGTERM);
    // A lock that goes without input (its service ended) counts idle from then, as an
    // inhibitor's release does.
    if (!locked) display.CountFromNow();
  }

  // SIGCHLD came: the saver may have ended.
  void Reap() {
    int status = 0;
    while (saver_ > 0 && waitpid(saver_, &status, WNOHANG) == saver_) saver_ = -1;
  }

  // The watcher ends: so does the saver it shows, at once.
  void End() {
    if (saver_ <= 0) return;
    kill(saver_, SIGTERM);
    // The saver ends on SIGTERM within a moment; one that does not is killed after 2 s.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(saver_, nullptr, WNOHANG) == saver_) return;
      usleep(10 * 1000);
    }
    kill(saver_, SIGKILL);
    waitpid(saver_, nullptr, 0);
  }

 private:
  void Show() {
    std::vector<std::string> args = SaverArguments(settings_, wayland_);
    args.insert(args.begin(), "toddle");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
      // The saver gets the signals as a program started afresh does, and goes with the watcher.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(0);
      execv(settings_.saver.c_str(), argv.data());
      _exit(127);
    }
    saver_ = child;
  }

  const WatchSettings& settings_;
  bool wayland_;
  pid_t saver_ = -1;
  bool inhibited_ = false, locked_ = false;
};

}  // namespace

std::vector<std::string> SaverArguments(const WatchSettings& settings, bool wayland) {
  if (wayland) return {"--wayland"};
  std::vector<std::string> args{"--x11", "--fullscreen"};
  if (!settings.display.empty()) {
    args.push_back("--display");
    args.push_back(settings.display);
  }
  return args;
}

int Watch(const WatchSettings& settings) {
  // The signals come through a descriptor the loop polls; the saver restores them for itself.
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&handled, s);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) return Refuse("cannot watch signals");

  // The display first: which session this is decides the rest.
  std::unique_ptr<DisplaySession> display;
  bool wayland = false;
  if (!settings.x11Only) {
    display = ConnectWayland();
    wayland = display != nullptr;
    if (!display && settings.waylandOnly) return Refuse("cannot connect to the Wayland session");
  }
  if (!display) {
    display = OpenX11(settings.display);
    if (!display) return Refuse("no display: neither a Wayland session nor an X display can be reached");
  }

  std::unique_ptr<SessionBus> bus = SessionBus::Open();
  Watcher watcher(settings, wayland);
  const unsigned ms = settings.delaySeconds * 1000u;
  std::string source;
  BusHook mate;
  if (!wayland && bus) mate = bus->Follow("org.mate.ScreenSaver");
  if (!wayland && (X11SaverDaemonRuns(*display) || (bus && !bus->Owner("org.mate.ScreenSaver").empty()))) {
    return Refuse("an X11 screen-saver daemon already runs its hacks on this display: choose Toddle in its settings");
  }
  // In this order: the compositor's own notice; GNOME's monitor (on Wayland or X11), which holds
  // idle off while a program inhibits it; the X server's idle counter. On X11 the counter
  // watches too, and counts while GNOME's monitor is not there (a shell that starts late, or
  // again).
  const bool compositorNotice = wayland && display->WatchIdle(ms, [&] { watcher.Idle(); }, source);
  std::unique_ptr<MutterIdle> mutter;
  if (!compositorNotice && bus) mutter = std::make_unique<MutterIdle>(*bus, ms, [&] { watcher.Idle(); });
  bool watching = compositorNotice || (mutter && mutter->Watching());
  if (watching && !compositorNotice) source = MutterIdle::kName;
  if (!wayland) {
    std::string counter;
    const bool counts = display->WatchIdle(ms, [&] {
      if (!(mutter && mutter->Watching())) watcher.Idle();
    }, counter);
    if (!watching) source = counter;
    watching = watching || counts;
  }
  if (!watching) {
    return Refuse(wayland ? "this Wayland desktop tells no client when the user is idle "
                            "(neither ext_idle_notifier_v1, org_kde_kwin_idle nor GNOME's idle monitor)"
                          : "this X display has no idle counter (SYNC IDLETIME)");
  }
  if (settings.checkOnly) {
    std::printf("toddle: can watch for %u s of idle through %s\n", settings.delaySeconds, source.c_str());
    return 0;
  }
  SessionLock lock(SessionName(wayland, settings.display));
  if (!lock.Take()) {
    const pid_t other = lock.Holder();
    return Refuse(other > 0 ? "an idle watcher already runs in this session (process " + std::to_string(other) + ")"
                            : "an idle watcher already runs in this session");
  }
  std::unique_ptr<DesktopSignals> desktop;
  if (bus) {
    desktop = std::make_unique<DesktopSignals>(*bus, [&](bool locked) { watcher.Locked(locked, *display); });
    watcher.Locked(desktop->Locked(), *display);
    // On X11 the watcher itself honours the session's inhibitors while it counts.
    if (!wayland) {
      desktop->FollowInhibitors([&](bool inhibited) { watcher.Inhibited(inhibited, *display); });
      if (desktop->Inhibited()) watcher.Inhibited(true, *display);
    }
  }

  std::printf("toddle: watching for %u s of idle through %s\n", settings.delaySeconds, source.c_str());
  std::fflush(stdout);
  // A pipe's reader may go once it has the line (toddle --autostart reads only that): the
  // saver's later messages must not meet a closed pipe, which would end it.
  ForgetPipes();
  // What the connections read while the watcher set itself up is handled before it waits.
  display->Dispatch(false);

  for (;;) {
    display->PrepareToWait();
    pollfd fds[3] = {{signals, POLLIN, 0}, {display->Fd(), POLLIN, 0}, {-1, 0, 0}};
    if (bus) fds[2] = {bus->Fd(), bus->Events(), 0};
    const int timeout = bus ? bus->TimeoutMs() : -1;
    if (poll(fds, bus ? 3 : 2, timeout) < 0) fds[0].revents = fds[1].revents = fds[2].revents = 0;

    signalfd_siginfo info{};
    bool ending = false;
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD) {
        watcher.Reap();
      } else {
        ending = true;
      }
    }
    const bool gone = (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (!display->Dispatch((fds[1].revents & POLLIN) != 0) || (gone && !(fds[1].revents & POLLIN))) ending = true;
    if (bus && !bus->Dispatch()) {
      // GNOME's monitor was the only idle notice (GNOME on Wayland): without the bus the
      // session is over. Elsewhere what the bus said holds no more: no inhibitor, no lock.
      if (wayland && !compositorNotice) ending = true;
      desktop.reset();
      mutter.reset();
      mate = BusHook();
      bus.reset();
      watcher.Inhibited(false, *display);
      watcher.Locked(false, *display);
    }
    if (ending) break;
  }
  watcher.End();
  return 0;
}

}  // namespace toddle::idle
