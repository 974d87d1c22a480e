// The idle watcher's loop: one poll over the ending signals (a signalfd, with SIGCHLD for the
// saver it shows), the display connection, the session bus and the system bus (logind), and,
// with the lock asked for, the saver's standard output. Its only timeout is the wait for the
// desktop's lock after the user came back: otherwise the process sleeps until the desktop
// says something.
#include "idle/watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "idle/desktop_signals.h"
#include "idle/logind.h"
#include "idle/exit_status.h"
#include "idle/saver_host.h"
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

// Says why it will not watch, and ends with the status that says it to the program that
// started it (idle/exit_status.h).
int Refuse(const std::string& why, int status = kWatcherFailedExit) {
  std::fprintf(stderr, "toddle: %s\n", why.c_str());
  return status;
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The poll's timeout: the shorter of two, where -1 is none.
int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

class Watcher {
 public:
  Watcher(const WatchSettings& settings, bool wayland, DisplaySession& display)
      : settings_(settings), wayland_(wayland), display_(display) {}

  // What the desktop and logind offer; null while there is none (or no more).
  void UseDesktop(DesktopSignals* desktop) { desktop_ = desktop; }
  void UseLogind(Logind* logind) { logind_ = logind; }

  void Idle() {
    if (saver_ > 0 || inhibited_ || Locked() || sleeping_ || away_) return;
    Show();
  }
  void Inhibited(bool inhibited) {
    if (inhibited == inhibited_) return;
    inhibited_ = inhibited;
    // Idle counts from the moment the last inhibitor let go.
    if (!inhibited) display_.CountFromNow();
  }
  // Whether a lock is up: the desktop's own on the session bus (kDesktop), or the one logind
  // knows of (kLogind, its LockedHint).
  enum LockSource { kDesktop, kLogind };
  void Locked(LockSource source, bool locked) {
    const bool before = Locked();
    lockUp_[source] = locked;
    if (Locked() == before) return;
    if (Locked()) PutAway();
    // A lock that goes without input (its service ended) counts idle from then, as an
    // inhibitor's release does.
    if (!Locked()) display_.CountFromNow();
  }
  // logind: the machine is about to sleep (the saver goes first: with the lock asked for, once
  // the lock is up, so that the machine wakes to it), or woke (idle counts from the wake).
  void Sleeping(bool sleeping) {
    if (sleeping == sleeping_) return;
    sleeping_ = sleeping;
    if (!sleeping) {
      display_.CountFromNow();
    } else if (saver_ <= 0) {
      if (logind_) logind_->ReleaseSleep();
    } else if (settings_.lock && !Locked()) {
      AskToLock();
    } else {
      PutAway();
    }
  }
  // logind: this session came to the front of its seat, or another one did. Nobody sees a saver
  // in a session that is not in front; back, idle counts from the return.
  void Active(bool active) {
    if (active != away_) return;
    away_ = !active;
    if (away_) {
      PutAway();
    } else {
      display_.CountFromNow();
    }
  }

  // The saver's standard output, with the lock asked for: it says "input" when the user came
  // back (and stays until it is ended). -1 otherwise.
  int SaverOutput() const { return saverOut_; }
  void SaverSaid() {
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(saverOut_, buffer, sizeof buffer)) > 0) said_.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) {
      close(saverOut_);
      saverOut_ = -1;
    }
    const bool back = said_.find("input\n") != std::string::npos;
    // Only the end is kept: the line may come in parts.
    if (said_.size() > 64) said_.erase(0, said_.size() - 64);
    if (back) AskToLock();
  }

  // How long the poll may wait for the watcher's own deadline (the lock awaited); -1: none.
  int TimeoutMs() const {
    if (!lockDue_) return -1;
    const long long left = *lockDue_ - NowMs();
    return left <= 0 ? 0 : static_cast<int>(left);
  }
  // The lock did not come in time, or there was none to ask: the saver goes all the same, and
  // the watcher says once why.
  void CheckLockDue() {
    if (!lockDue_ || NowMs() < *lockDue_) return;
    lockDue_.reset();
    if (!toldNoLock_) {
      toldNoLock_ = true;
      if (asked_) {
        std::fprintf(stderr, "toddle: the desktop did not say within %d s that its lock was up: the saver went "
                     "without it\n", kLockWaitMs / 1000);
      } else {
        std::fprintf(stderr, "toddle: no lock to ask for (neither logind's session nor a desktop lock on the session "
                     "bus): the saver went without locking\n");
      }
    }
    PutAway();
    // The idle notice may have come while the saver stayed: idle counts from its going.
    display_.CountFromNow();
  }

  // SIGCHLD came: the saver may have ended.
  void Reap() {
    int status = 0;
    while (saver_ > 0 && waitpid(saver_, &status, WNOHANG) == saver_) Gone();
  }

  // The watcher ends: so does the saver it shows, at once.
  void End() {
    if (saver_ <= 0) return;
    kill(saver_, SIGTERM);
    // The saver ends on SIGTERM within a moment; one that does not is killed after 2 s.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(saver_, nullptr, WNOHANG) == saver_) {
        Gone();
        return;
      }
      usleep(10 * 1000);
    }
    kill(saver_, SIGKILL);
    waitpid(saver_, nullptr, 0);
    Gone();
  }

 private:
  bool Locked() const { return lockUp_[kDesktop] || lockUp_[kLogind]; }

  void Show() {
    std::vector<std::string> args = SaverArguments(settings_, wayland_);
    args.insert(args.begin(), "toddle");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // With the lock asked for, the saver tells of the user's return on this pipe.
    int out[2] = {-1, -1};
    if (settings_.lock && pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
      for (int fd : out) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    if (child == 0) {
      // The saver gets the signals as a program started afresh does, and goes with the watcher.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(0);
      if (out[1] >= 0 && dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
      execv(settings_.saver.c_str(), argv.data());
      _exit(127);
    }
    saver_ = child;
    if (out[1] >= 0) {
      close(out[1]);
      fcntl(out[0], F_SETFL, O_NONBLOCK);
      saverOut_ = out[0];
    }
    // The saver goes before the machine sleeps: logind waits for it, while it shows.
    if (logind_) logind_->HoldSleep();
  }

  void AskToLock() {
    if (lockAsked_ || saver_ <= 0 || ended_) return;
    lockAsked_ = true;
    asked_ = false;
    if (logind_) {
      logind_->Lock();
      asked_ = true;
    }
    if (desktop_ && desktop_->Lock()) asked_ = true;
    // Nothing to ask: no reason to wait.
    lockDue_ = asked_ ? NowMs() + kLockWaitMs : NowMs();
  }

  // The saver is asked to go (it goes at once on SIGTERM); what it held goes when it has.
  void PutAway() {
    lockDue_.reset();
    if (saver_ <= 0 || ended_) return;
    ended_ = true;
    kill(saver_, SIGTERM);
  }

  void Gone() {
    saver_ = -1;
    ended_ = lockAsked_ = false;
    lockDue_.reset();
    said_.clear();
    if (saverOut_ >= 0) close(saverOut_);
    saverOut_ = -1;
    if (logind_) logind_->ReleaseSleep();
  }

  const WatchSettings& settings_;
  bool wayland_;
  DisplaySession& display_;
  DesktopSignals* desktop_ = nullptr;
  Logind* logind_ = nullptr;
  pid_t saver_ = -1;
  bool ended_ = false;  // SIGTERM sent
  int saverOut_ = -1;
  std::string said_;
  bool lockAsked_ = false, asked_ = false, toldNoLock_ = false;
  std::optional<long long> lockDue_;
  bool inhibited_ = false, sleeping_ = false, away_ = false;
  bool lockUp_[2] = {false, false};
};

}  // namespace

std::vector<std::string> SaverArguments(const WatchSettings& settings, bool wayland) {
  std::vector<std::string> args;
  if (wayland) {
    args = {"--wayland"};
  } else {
    args = {"--x11", "--fullscreen"};
    if (!settings.display.empty()) {
      args.push_back("--display");
      args.push_back(settings.display);
    }
  }
  // The user's return is told to the watcher, and the saver stays until the lock is up.
  if (settings.lock) args.push_back("--hold");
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
    if (!display && settings.waylandOnly) return Refuse("cannot connect to the Wayland session", kNoDisplayExit);
  }
  if (!display) {
    display = OpenX11(settings.display);
    if (!display) return Refuse("no display: neither a Wayland session nor an X display can be reached", kNoDisplayExit);
  }

  std::unique_ptr<SessionBus> bus = SessionBus::Open();
  Watcher watcher(settings, wayland, *display);
  const unsigned ms = settings.delaySeconds * 1000u;
  std::string source;
  BusHook mate;
  if (!wayland && bus) mate = bus->Follow("org.mate.ScreenSaver");
  // Another screen saver that shows hacks here shows Toddle through its own settings.
  const SaverHost host =
      HostOf(wayland, bus && !bus->Owner(kMateSaverName).empty(), !wayland && X11SaverDaemonRuns(*display));
  if (host == SaverHost::kMateSaver) {
    return Refuse("MATE's screen saver runs its hacks in this session: choose Toddle in its settings", kMateSaverExit);
  }
  if (host == SaverHost::kX11Daemon) {
    return Refuse("an X11 screen-saver daemon already runs its hacks on this display: choose Toddle in its settings",
                  kX11DaemonExit);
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
                          : "this X display has no idle counter (SYNC IDLETIME)",
                  kNoIdleNoticeExit);
  }
  if (settings.checkOnly) {
    std::printf("toddle: can watch for %u s of idle through %s\n", settings.delaySeconds, source.c_str());
    return 0;
  }
  SessionLock lock(SessionName(wayland, settings.display));
  if (!lock.Take()) {
    const pid_t other = lock.Holder();
    return Refuse(other > 0 ? "an idle watcher already runs in this session (process " + std::to_string(other) + ")"
                            : "an idle watcher already runs in this session",
                  kWatcherRunsExit);
  }
  std::unique_ptr<DesktopSignals> desktop;
  if (bus) {
    desktop = std::make_unique<DesktopSignals>(*bus, [&](bool locked) { watcher.Locked(Watcher::kDesktop, locked); });
    watcher.UseDesktop(desktop.get());
    watcher.Locked(Watcher::kDesktop, desktop->Locked());
    // On X11 the watcher itself honours the session's inhibitors while it counts.
    if (!wayland) {
      desktop->FollowInhibitors([&](bool inhibited) { watcher.Inhibited(inhibited); });
      if (desktop->Inhibited()) watcher.Inhibited(true);
    }
  }
  // logind on the system bus: sleep, this session's place on its seat, its lock. Without it
  // (no system bus, no logind, a process outside any session) the watcher does without.
  std::unique_ptr<SessionBus> system = SessionBus::OpenSystem();
  std::unique_ptr<Logind> logind;
  if (system) {
    logind = Logind::Connect(*system, {[&](bool active) { watcher.Active(active); },
                                       [&](bool locked) { watcher.Locked(Watcher::kLogind, locked); },
                                       [&](bool sleeping) { watcher.Sleeping(sleeping); }});
    if (logind) {
      watcher.UseLogind(logind.get());
      watcher.Active(logind->Active());
      watcher.Locked(Watcher::kLogind, logind->Locked());
    } else {
      system.reset();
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
    enum { kSignals, kDisplay, kBus, kSystem, kSaver };
    pollfd fds[5] = {{signals, POLLIN, 0}, {display->Fd(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
    int timeout = watcher.TimeoutMs();
    if (bus) {
      fds[kBus] = {bus->Fd(), bus->Events(), 0};
      timeout = Sooner(timeout, bus->TimeoutMs());
    }
    if (system) {
      fds[kSystem] = {system->Fd(), system->Events(), 0};
      timeout = Sooner(timeout, system->TimeoutMs());
    }
    // (A negative descriptor is left out of the poll.)
    fds[kSaver] = {watcher.SaverOutput(), POLLIN, 0};
    if (poll(fds, 5, timeout) < 0) {
      for (pollfd& p : fds) p.revents = 0;
    }

    signalfd_siginfo info{};
    bool ending = false;
    // What the saver said before it ended is read before it is reaped.
    if (fds[kSaver].revents && watcher.SaverOutput() == fds[kSaver].fd) watcher.SaverSaid();
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD) {
        watcher.Reap();
      } else {
        ending = true;
      }
    }
    const bool gone = (fds[kDisplay].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (!display->Dispatch((fds[kDisplay].revents & POLLIN) != 0) || (gone && !(fds[kDisplay].revents & POLLIN))) {
      ending = true;
    }
    if (bus && !bus->Dispatch()) {
      // GNOME's monitor was the only idle notice (GNOME on Wayland): without the bus the
      // session is over. Elsewhere what the bus said holds no more: no inhibitor, no lock.
      if (wayland && !compositorNotice) ending = true;
      watcher.UseDesktop(nullptr);
      desktop.reset();
      mutter.reset();
      mate = BusHook();
      bus.reset();
      watcher.Inhibited(false);
      watcher.Locked(Watcher::kDesktop, false);
    }
    if (system && !system->Dispatch()) {
      // The system's bus went: nothing of logind holds any more.
      watcher.UseLogind(nullptr);
      logind.reset();
      system.reset();
      watcher.Sleeping(false);
      watcher.Active(true);
      watcher.Locked(Watcher::kLogind, false);
    }
    watcher.CheckLockDue();
    if (ending) break;
  }
  watcher.End();
  return 0;
}

}  // namespace toddle::idle
