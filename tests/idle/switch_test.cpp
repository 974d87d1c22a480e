// Turning the watcher on and off as toddle --autostart and the settings window do, with
// stand-ins for the watcher (a process holding the session's lock, or a script in the watcher's
// place that answers as it does): the running watcher found and stopped wherever its lock lies
// (btrfs too), the entry that cannot be removed, the session the entry names, the home from
// the password database, a failed last step that leaves the earlier entry and watcher, and
// the check run as a child of its own that says why it refuses.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "idle/autostart.h"
#include "idle/exit_status.h"
#include "idle/single_instance.h"

namespace toddle::idle {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WatcherChoice X11Choice(unsigned seconds, const char* display) {
  WatcherChoice choice;
  choice.delaySeconds = seconds;
  choice.x11Only = true;
  choice.display = display;
  return choice;
}

// `folder` made read-only for this process: a read-only bind mount for root (whom no mode
// stops), else its mode. Put back with the object.
class ReadOnly {
 public:
  explicit ReadOnly(std::string folder) : folder_(std::move(folder)) {
    if (getuid() == 0) {
      bound_ = mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
      made_ = bound_ && mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    } else {
      made_ = chmod(folder_.c_str(), 0500) == 0;
    }
  }
  ~ReadOnly() {
    if (bound_) umount2(folder_.c_str(), MNT_DETACH);
    if (getuid() != 0) chmod(folder_.c_str(), 0700);
  }
  bool Made() const { return made_; }

 private:
  std::string folder_;
  bool bound_ = false, made_ = false;
};

// A session of the tests' own: the lock folder, the config folder, no Wayland session.
struct Session {
  Folder folder;
  Environment env;
  std::string run, config, autostart, entry;
  Session() {
    run = folder.Path() + "/run";
    config = folder.Path() + "/config";
    autostart = config + "/autostart";
    entry = autostart + "/toddle-idle.desktop";
    std::filesystem::create_directories(run);
    std::filesystem::create_directories(autostart);
    chmod(run.c_str(), 0700);
    env.Set("XDG_RUNTIME_DIR", run.c_str());
    env.Set("XDG_CONFIG_HOME", config.c_str());
    env.Set("WAYLAND_DISPLAY", nullptr);
  }
};

// The entry that cannot be removed (a read-only autostart folder): turning off fails, says
// why, and stops nothing; once it can be removed, turning off stops the watcher.
TEST(IdleSwitchOff, AnEntryThatCannotBeRemovedStopsNothing) {
  Session s;
  std::ofstream(s.entry) << AutostartEntry("/t/toddle", X11Choice(300, ":7"));
  StandInWatcher watcher("x11-:7");
  ASSERT_TRUE(watcher.Taken());
  {
    ReadOnly frozen(s.autostart);
    ASSERT_TRUE(frozen.Made());
    const SwitchOutcome outcome = TurnOff(true, ":7");
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.result, SwitchResult::kCannotRemoveEntry);
    EXPECT_EQ(outcome.error, getuid() == 0 ? EROFS : EACCES);
    EXPECT_EQ(outcome.entryPath, s.entry);
    EXPECT_TRUE(outcome.earlierKept);
    EXPECT_TRUE(std::filesystem::exists(s.entry));
    EXPECT_TRUE(watcher.Runs()) << "the watcher was stopped though the entry stays";
  }
  const SwitchOutcome off = TurnOff(true, ":7");
  EXPECT_EQ(off.result, SwitchResult::kOff);
  EXPECT_FALSE(std::filesystem::exists(s.entry));
  EXPECT_FALSE(watcher.Runs());
}

// Turning off stops the watcher of the session the entry names (toddle --x11 --display :7
// --autostart 5), whatever session the command itself would name; one the command names
// besides goes too.
TEST(IdleSwitchOff, StopsTheWatcherOfTheSessionTheEntryNames) {
  struct Case {
    const char* name;
    bool entry;            // an entry names x11-:7
    bool commandNamesX11;  // toddle --x11 --autostart off (DISPLAY=:8)
    bool stops7, stops8;
  };
  const Case cases[] = {
      {"the entry's session", true, false, true, false},
      {"the entry's and the command's", true, true, true, true},
      {"no entry: the command's", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.env.Set("DISPLAY", ":8");
    if (c.entry) std::ofstream(s.entry) << AutostartEntry("/t/toddle", X11Choice(300, ":7"));
    StandInWatcher seven("x11-:7"), eight("x11-:8");
    ASSERT_TRUE(seven.Taken() && eight.Taken());
    const SwitchOutcome outcome = TurnOff(c.commandNamesX11, "");
    EXPECT_EQ(outcome.result, SwitchResult::kOff);
    if (c.entry) {
      EXPECT_EQ(outcome.choice.display, ":7");
    }
    // Turning off returns once the watchers it stops have gone.
    EXPECT_EQ(!seven.Runs(), c.stops7);
    EXPECT_EQ(!eight.Runs(), c.stops8);
  }
}

// With no HOME (or one that is not a path from the root), the entry goes under the home the
// password database names: never under the folder the program runs in.
TEST(IdleSwitchHome, FromThePasswordDatabaseWhenHomeSaysNothing) {
  passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string expected = std::string(user->pw_dir) + "/.config/autostart/toddle-idle.desktop";
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(home ? home : "(unset)");
    Environment env;
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", home);
    EXPECT_EQ(AutostartPath(), expected);
  }
  Environment env;
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", "/h/someone");
  EXPECT_EQ(AutostartPath(), "/h/someone/.config/autostart/toddle-idle.desktop");
}

// A stand-in for toddle-idle, in its place beside a stand-in toddle: it answers --check and
// starting as the watcher does, holds the session's lock (a record lock, as the watcher's),
// and notes what it did in TODDLE_TEST_LOG. TODDLE_TEST_CHECK_EXIT makes the check refuse with
// that status; TODDLE_TEST_FREEZE names a folder it makes read-only when started with a delay
// of 300 s (so that the entry's last step fails after the new watcher started).
constexpr const char kStandInWatcher[] = R"(#!/usr/bin/python3
import fcntl, os, signal, subprocess, sys, time
args = sys.argv[1:]
def note(line):
    with open(os.environ["TODDLE_TEST_LOG"], "a") as log:
        log.write(line + "\n")
if "--check" in args:
    note("check parent %d" % os.getppid())
    status = int(os.environ.get("TODDLE_TEST_CHECK_EXIT", "0"))
    if status:
        print("toddle: will not watch here", flush=True)
        sys.exit(status)
    print("toddle: can watch for %s s of idle through a stand-in" % args[1], flush=True)
    time.sleep(0.3)
    note("check ended")
    sys.exit(0)
fd = os.open(os.environ["XDG_RUNTIME_DIR"] + "/toddle-idle-x11-_7.lock", os.O_RDWR | os.O_CREAT, 0o600)
try:
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    print("toddle: an idle watcher already runs in this session", flush=True)
    sys.exit(7)
freeze = os.environ.get("TODDLE_TEST_FREEZE")
if freeze and args[1] == "300":
    if os.getuid() == 0:
        subprocess.run(["mount", "--bind", freeze, freeze], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", freeze], check=True)
    else:
        os.chmod(freeze, 0o500)
note("watching %d %s" % (os.getpid(), args[1]))
def end(*_):
    note("ended %d" % os.getpid())
    os._exit(0)
signal.signal(signal.SIGTERM, end)
print("toddle: watching for %s s of idle through a stand-in" % args[1], flush=True)
while True:
    signal.pause()
)";

struct Installed : Session {
  std::string program, log;
  Installed() {
    const std::string bin = folder.Path() + "/bin";
    std::filesystem::create_directories(bin);
    program = bin + "/toddle";
    log = folder.Path() + "/log";
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    std::ofstream(bin + "/toddle-idle") << kStandInWatcher;
    chmod(program.c_str(), 0755);
    chmod((bin + "/toddle-idle").c_str(), 0755);
    env.Set("TODDLE_TEST_LOG", log.c_str());
  }
  ~Installed() {
    umount2(autostart.c_str(), MNT_DETACH);
    chmod(autostart.c_str(), 0700);
    // Whatever watcher is left ends with the test.
    TurnOff(true, ":7");
  }
};

std::vector<std::string> CommandLineOf(pid_t pid) {
  const std::string text = Read("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::istringstream in(text);
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

// The check runs as this process's own child, which it waits for and reaps, and says why it
// refuses through its status.
TEST(IdleSwitchCheck, ADirectChildReapedThatSaysWhy) {
  struct Case {
    int status;
    SwitchResult result;
    SaverHost host;
  };
  const Case cases[] = {
      {kWatcherEnded, SwitchResult::kCanWatch, SaverHost::kToddle},
      {kNoDisplayExit, SwitchResult::kNoDisplay, SaverHost::kToddle},
      {kNoIdleNoticeExit, SwitchResult::kNoIdleNotice, SaverHost::kToddle},
      {kMateSaverExit, SwitchResult::kOtherSaver, SaverHost::kMateSaver},
      {kX11DaemonExit, SwitchResult::kOtherSaver, SaverHost::kX11Daemon},
      {kWatcherFailedExit, SwitchResult::kWatcherFailed, SaverHost::kToddle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Installed s;
    s.env.Set("TODDLE_TEST_CHECK_EXIT", std::to_string(c.status).c_str());
    const SwitchOutcome outcome = CheckWatcher(s.program, X11Choice(300, ":7"));
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.host, c.host);
    EXPECT_TRUE(outcome.earlierKept);
    const std::string log = Read(s.log);
    EXPECT_NE(log.find("check parent " + std::to_string(getpid()) + "\n"), std::string::npos) << log;
    if (c.status == kWatcherEnded) {
      EXPECT_NE(log.find("check ended\n"), std::string::npos) << "not waited for";
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
  }
  // No watcher beside the saver nor in its installed place: one that cannot be run, said so.
  Installed s;
  std::filesystem::remove(s.folder.Path() + "/bin/toddle-idle");
  const SwitchOutcome missing = CheckWatcher(s.program, X11Choice(300, ":7"));
  EXPECT_EQ(missing.result, SwitchResult::kCannotRunWatcher);
  EXPECT_EQ(missing.watcherProgram, WatcherProgram(s.program));
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

// The last step of turning on (the entry's rename) fails after the new watcher started: the
// new watcher is stopped, the earlier one runs again with its own command line, whether it came
// from the entry or not, and the entry is the earlier one (or none).
TEST(IdleSwitchOn, AFailedLastStepLeavesTheEarlierEntryAndWatcher) {
  for (const bool fromEntry : {true, false}) {
    SCOPED_TRACE(fromEntry ? "the earlier watcher came from the entry" : "the earlier watcher was started by hand");
    Installed s;
    ASSERT_EQ(TurnOn(s.program, X11Choice(420, ":7")).result, SwitchResult::kOn) << Read(s.log);
    if (!fromEntry) std::filesystem::remove(s.entry);
    const std::string entryBefore = Read(s.entry);
    const pid_t earlier = SessionLock("x11-:7").Holder();
    ASSERT_GT(earlier, 0);
    const std::vector<std::string> earlierCommand = CommandLineOf(earlier);

    s.env.Set("TODDLE_TEST_FREEZE", s.autostart.c_str());
    const SwitchOutcome outcome = TurnOn(s.program, X11Choice(300, ":7"));
    EXPECT_EQ(outcome.result, SwitchResult::kCannotWriteEntry);
    EXPECT_NE(outcome.error, 0);
    EXPECT_TRUE(outcome.earlierKept);
    umount2(s.autostart.c_str(), MNT_DETACH);
    chmod(s.autostart.c_str(), 0700);

    EXPECT_EQ(Read(s.entry), entryBefore);
    const std::string log = Read(s.log);
    // The new watcher started, and was ended.
    const std::size_t started = log.find(" 300\n");
    ASSERT_NE(started, std::string::npos) << log;
    const std::string newPid = log.substr(log.rfind("watching ", started) + 9, started - log.rfind("watching ", started) - 9);
    EXPECT_NE(log.find("ended " + newPid + "\n"), std::string::npos) << log;
    // The earlier one runs again, as it was started.
    const pid_t now = SessionLock("x11-:7").Holder();
    EXPECT_GT(now, 0) << log;
    EXPECT_NE(now, earlier);
    EXPECT_EQ(CommandLineOf(now), earlierCommand);
  }
}

// Stopping a watcher signals only that process: when its id is taken by another process the
// moment it ends, the newcomer (which ignores SIGTERM, so it would still run when a stop that
// went by the id gave up waiting and sent SIGKILL) is never signalled. In a process-id space
// of the test's own, whose first process reaps the watcher and at once starts the newcomer
// with the watcher's id.
TEST(IdleSwitchStop, AnIdTakenByAnotherProcessIsNeverSignalled) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, for a process-id space of the test's own";
  Session s;
  const pid_t outer = fork();
  if (outer == 0) {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(10);
    const pid_t first = fork();
    if (first != 0) {
      int status = 0;
      waitpid(first, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 11);
    }
    // The first process of the space: its own /proc, the watcher, the stop, the newcomer.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
      _exit(12);
    }
    int ready[2];
    if (pipe(ready) != 0) _exit(13);
    const pid_t watcher = fork();
    if (watcher == 0) {
      SessionLock lock("x11-:7");
      const char taken = lock.Take() ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(1);
      for (;;) pause();
    }
    char taken = 0;
    if (read(ready[0], &taken, 1) != 1 || taken != 'y') _exit(14);
    const pid_t stopper = fork();
    if (stopper == 0) _exit(TurnOff(true, ":7").result == SwitchResult::kOff ? 0 : 1);
    pid_t newcomer = -1;
    int stopped = -1;
    bool newcomerEnded = false;
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(-1, &status, 0);
      if (ended == newcomer) {
        // (The newcomer has the watcher's id: this is the second process of that id to end.)
        newcomerEnded = true;
      } else if (ended == watcher) {
        std::ofstream("/proc/sys/kernel/ns_last_pid") << watcher - 1;
        newcomer = fork();
        if (newcomer == 0) {
          signal(SIGTERM, SIG_IGN);
          for (;;) pause();
        }
        if (newcomer != watcher) _exit(15);
      } else if (ended == stopper) {
        stopped = WIFEXITED(status) ? WEXITSTATUS(status) : 16;
        break;
      } else if (ended < 0) {
        _exit(17);
      }
    }
    if (stopped != 0) _exit(18);
    if (newcomer < 0) _exit(19);
    const bool spared = !newcomerEnded && waitpid(newcomer, nullptr, WNOHANG) == 0;
    kill(newcomer, SIGKILL);
    _exit(spared ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the newcomer with the watcher's id was killed; 10-19: the set-up failed";
}

// On btrfs, where /proc/locks names another device than the file's own, the running watcher is
// found and stopped all the same: its lock in the runtime folder, or in the temporary folder
// when there is no runtime folder.
TEST(IdleSwitchBtrfs, TheWatcherIsFoundAndStopped) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to make and mount a btrfs file system on a loop device";
  Folder folder;
  const std::string image = folder.Path() + "/btrfs.img", mounted = folder.Path() + "/mnt";
  std::filesystem::create_directories(mounted);
  std::ofstream(image).close();
  ASSERT_EQ(truncate(image.c_str(), 128 << 20), 0);
  ASSERT_EQ(std::system(("mkfs.btrfs -q '" + image + "' >/dev/null 2>&1").c_str()), 0) << "mkfs.btrfs (btrfs-progs)";
  ASSERT_EQ(std::system(("mount -o loop '" + image + "' '" + mounted + "'").c_str()), 0);
  struct Unmount {
    std::string point;
    ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
  } unmount{mounted};
  const std::string volume = mounted + "/volume";
  ASSERT_EQ(std::system(("btrfs -q subvolume create '" + volume + "' >/dev/null").c_str()), 0);
  chmod(volume.c_str(), 0700);

  for (const bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "XDG_RUNTIME_DIR on btrfs" : "TMPDIR on btrfs");
    Session s;
    s.env.Set("XDG_RUNTIME_DIR", runtime ? volume.c_str() : nullptr);
    s.env.Set("TMPDIR", runtime ? nullptr : volume.c_str());
    StandInWatcher watcher("x11-:7");
    ASSERT_TRUE(watcher.Taken());
    const SessionLock lock("x11-:7");
    EXPECT_EQ(lock.Path().rfind(volume + "/", 0), 0u) << lock.Path();
    EXPECT_EQ(lock.Holder(), watcher.Pid());
    EXPECT_EQ(TurnOff(true, ":7").result, SwitchResult::kOff);
    EXPECT_FALSE(watcher.Runs()) << "the watcher on btrfs was not stopped";
  }
}

}  // namespace
}  // namespace toddle::idle
