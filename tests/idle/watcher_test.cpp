// The idle watcher's pieces that need no desktop: one watcher per session (the lock file, its
// folder and who holds it, whatever another user leaves in the way), the session's name, the
// saver's command line, and the autostart entry (written and read back, for any program path).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "idle/autostart.h"
#include "idle/delay.h"
#include "idle/single_instance.h"
#include "idle/watcher.h"
#include "fixtures.h"

namespace toddle::idle {
namespace {

TEST(IdleSessionLock, OneHolderPerSessionAndItsIdIsKnown) {
  Folder folder;
  Environment env;
  env.Set("XDG_RUNTIME_DIR", folder.Path().c_str());

  auto first = std::make_unique<SessionLock>("wayland-1");
  EXPECT_EQ(first->Holder(), 0) << "nobody holds it yet";
  ASSERT_TRUE(first->Take());
  EXPECT_EQ(first->Path(), folder.Path() + "/toddle-idle-wayland-1.lock");

  // Another process of the same session is refused, and finds the holder; one of another
  // session is not refused.
  const pid_t child = fork();
  if (child == 0) {
    SessionLock same("wayland-1"), other("x11-:1");
    _exit(same.Take() ? 1 : same.Holder() != getppid() ? 3 : other.Take() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the same session's lock was taken twice; 2: another session's was refused; 3: the holder was not found";

  // Let go with the holder: the next one takes it.
  first.reset();
  SessionLock again("wayland-1");
  EXPECT_EQ(again.Holder(), 0);
  EXPECT_TRUE(again.Take());
}

// The id a file holds says nothing: a watcher killed earlier left its id, which is now another
// process's, and only the kernel's record of who holds the lock counts.
TEST(IdleSessionLock, AnIdLeftInTheFileIsNotTheHolder) {
  Folder folder;
  Environment env;
  env.Set("XDG_RUNTIME_DIR", folder.Path().c_str());
  const SessionLock lock("x11-:5");
  std::ofstream(lock.Path()) << getpid() << "\n";
  EXPECT_EQ(lock.Holder(), 0);
}

// Another user's file where the lock would be, held by that user's process: with the user's
// own runtime folder, and without one (the shared temporary folder, where anybody can make the
// name first). The watcher takes its lock all the same, and the other process is never named
// as the holder, so nothing signals it.
TEST(IdleSessionLock, AnotherUsersFileNeitherBlocksNorIsSignalled) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to play another user";
  const uid_t other = 65534;  // nobody
  for (const bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "with XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
    Folder folder;
    Environment env;
    const std::string shared = folder.Path() + "/tmp", home = folder.Path() + "/home";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(home);
    chmod(shared.c_str(), 01777);
    env.Set("TMPDIR", shared.c_str());
    env.Set("HOME", home.c_str());
    env.Set("XDG_CACHE_HOME", nullptr);
    env.Set("XDG_RUNTIME_DIR", runtime ? folder.Path().c_str() : nullptr);
    // The other user's file: in the runtime folder (made by a command run as root, say), or a
    // folder of the name this user's would have in the shared one.
    std::string squat;
    if (runtime) {
      squat = folder.Path() + "/toddle-idle-x11-_7.lock";
    } else {
      const std::string theirs = shared + "/toddle-" + std::to_string(getuid());
      mkdir(theirs.c_str(), 0755);
      ASSERT_EQ(chown(theirs.c_str(), other, other), 0);
      squat = theirs + "/toddle-idle-x11-_7.lock";
    }
    // Made as root, handed to the other user, held by that user's process.
    const int fd = open(squat.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << squat;
    ASSERT_EQ(fchown(fd, other, other), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t stranger = fork();
    if (stranger == 0) {
      struct flock whole {};
      whole.l_type = F_WRLCK;
      if (setgid(other) != 0 || setuid(other) != 0 || fcntl(fd, F_SETLKW, &whole) != 0) _exit(1);
      const std::string pid = std::to_string(getpid()) + "\n";
      if (write(fd, pid.data(), pid.size()) < 0 || write(ready[1], "r", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(fd);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user's process could not hold its file";
    close(ready[0]);

    auto lock = std::make_unique<SessionLock>(SessionName(false, ":7.0"));
    EXPECT_TRUE(lock->Take()) << lock->Path();
    const pid_t child = fork();
    if (child == 0) _exit(SessionLock(SessionName(false, ":7")).Holder() == getppid() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the watcher's own lock was not found";

    // With no watcher of this user's left, turning it off signals nobody: the stranger lives on.
    lock.reset();
    env.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    EXPECT_TRUE(TurnOff(true, ":7").ok());
    usleep(100 * 1000);
    int gone = 0;
    EXPECT_EQ(waitpid(stranger, &gone, WNOHANG), 0) << "the other user's process was signalled";
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
  }
}

TEST(IdleSessionLock, SessionNames) {
  struct Case {
    bool wayland;
    const char* display;
    const char* session;
  };
  Environment env;
  env.Set("WAYLAND_DISPLAY", "wayland-1");
  env.Set("DISPLAY", ":3.1");
  const Case cases[] = {
      {false, ":0", "x11-:0"},         {false, ":0.0", "x11-:0"},     {false, "unix:0.1", "x11-:0"},
      {false, "", "x11-:3"},           {false, "host:10.0", "x11-host:10"},
      {false, "not a display", "x11-not a display"},                   {true, ":9", "wayland-wayland-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionName(c.wayland, c.display), c.session) << c.display;
  // Wayland is what a connection says, as the watcher decides, not what the environment names.
  env.Set("WAYLAND_DISPLAY", "no-such-compositor");
  EXPECT_FALSE(WatchesWayland(false));

  const struct {
    const char* session;
    const char* file;
  } files[] = {
      {"wayland-wayland-1", "wayland-wayland-1"},
      {"x11-:0", "x11-_0"},
      {"wayland-/run/user/1000/../../etc/x", "wayland-_run_user_1000_.._.._etc_x"},
      {"x11-host:10 ;rm", "x11-host_10__rm"},
      {"", "default"},
  };
  for (const auto& f : files) EXPECT_EQ(FileNameOf(f.session), f.file) << f.session;
  EXPECT_EQ(FileNameOf(std::string(500, 'a')).size(), 100u);
}

TEST(IdleWatcher, TheSaverCoversTheSessionItWatches) {
  WatchSettings settings;
  EXPECT_EQ(SaverArguments(settings, true), (std::vector<std::string>{"--wayland"}));
  EXPECT_EQ(SaverArguments(settings, false), (std::vector<std::string>{"--x11", "--fullscreen"}));
  settings.display = ":7";
  EXPECT_EQ(SaverArguments(settings, false), (std::vector<std::string>{"--x11", "--fullscreen", "--display", ":7"}));
}

TEST(IdleDelay, ReadsBackWhatItWrites) {
  for (const unsigned seconds : {1u, 59u, 60u, 90u, 300u, 3599u, kMaxIdleSeconds}) {
    EXPECT_EQ(ParseDelay(FormatDelay(seconds)), seconds) << FormatDelay(seconds);
  }
  EXPECT_EQ(DelayWords(300), "5 min");
  EXPECT_EQ(DelayWords(90), "90 s");
}

// The entry runs this program with what the user chose, whatever its path holds, and reads
// back as the same choice.
WatcherChoice Choice(unsigned seconds, bool x11Only = false, bool waylandOnly = false, const char* display = "",
                     bool lock = false) {
  WatcherChoice choice;
  choice.lock = lock;
  choice.delaySeconds = seconds;
  choice.x11Only = x11Only;
  choice.waylandOnly = waylandOnly;
  choice.display = display;
  return choice;
}

TEST(IdleAutostart, TheEntryKeepsTheChoiceWhateverThePath) {
  struct Case {
    const char* program;
    WatcherChoice choice;
    const char* exec;
    const char* tryExec;
  };
  const Case cases[] = {
      {"/usr/libexec/xscreensaver/toddle", Choice(300), "Exec=\"/usr/libexec/xscreensaver/toddle\" --idle 5\n",
       "TryExec=/usr/libexec/xscreensaver/toddle\n"},
      {"/home/a b/toddle", Choice(90, true, false, ":1"), "Exec=\"/home/a b/toddle\" --idle 90s --x11 --display \":1\"\n",
       "TryExec=/home/a b/toddle\n"},
      {"/opt/t/toddle", Choice(60, false, true), "Exec=\"/opt/t/toddle\" --idle 1 --wayland\n", "TryExec=/opt/t/toddle\n"},
      {"/opt/t/toddle", Choice(300, true, false, ":2", true),
       "Exec=\"/opt/t/toddle\" --idle 5 --x11 --display \":2\" --lock\n", "TryExec=/opt/t/toddle\n"},
      // The characters the format reserves inside quotes are escaped, then each backslash again.
      {"/x/$HOME`id`\"q\\", Choice(60), "Exec=\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\\\\\" --idle 1\n",
       "TryExec=/x/$HOME`id`\"q\\\\\n"},
      // A field code is doubled, so launchers leave it; a line break cannot end the line.
      {"/100%/%f\nX=1/toddle", Choice(120), "Exec=\"/100%%/%%f\\nX=1/toddle\" --idle 2\n", "TryExec=/100%/%f\\nX=1/toddle\n"},
  };
  Folder folder;
  Environment env;
  env.Set("XDG_CONFIG_HOME", folder.Path().c_str());
  std::filesystem::create_directories(folder.Path() + "/autostart");
  for (const Case& c : cases) {
    const std::string entry = AutostartEntry(c.program, c.choice);
    EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
    EXPECT_NE(entry.find(c.tryExec), std::string::npos) << entry;
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << entry;
    // MATE's own screen saver runs Toddle there.
    EXPECT_NE(entry.find("\nNotShowIn=MATE;\n"), std::string::npos) << entry;

    std::ofstream(folder.Path() + "/autostart/toddle-idle.desktop") << entry;
    const std::optional<WatcherChoice> read = ReadAutostart();
    ASSERT_TRUE(read) << entry;
    EXPECT_EQ(read->delaySeconds, c.choice.delaySeconds);
    EXPECT_EQ(read->x11Only, c.choice.x11Only);
    EXPECT_EQ(read->waylandOnly, c.choice.waylandOnly);
    EXPECT_EQ(read->display, c.choice.display);
    EXPECT_EQ(read->lock, c.choice.lock);
    // The watcher is told the same.
    const std::vector<std::string> command = WatcherCommand(c.program, c.choice);
    EXPECT_EQ(std::count(command.begin(), command.end(), "--lock"), c.choice.lock ? 1 : 0);
  }
  // Switched off by the desktop, or not ours: off.
  std::ofstream(folder.Path() + "/autostart/toddle-idle.desktop") << AutostartEntry("/t", Choice(300)) << "Hidden=true\n";
  EXPECT_FALSE(ReadAutostart());
  std::ofstream(folder.Path() + "/autostart/toddle-idle.desktop") << "[Desktop Entry]\nExec=/bin/true\n";
  EXPECT_FALSE(ReadAutostart());
}

}  // namespace
}  // namespace toddle::idle
