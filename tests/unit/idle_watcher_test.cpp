// The idle watcher's pieces that need no desktop: one watcher per session (the lock file, named
// safely whatever the session's name holds), the saver's command line, and the autostart
// entry's Exec line for any program path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "idle/autostart.h"
#include "idle/single_instance.h"
#include "idle/watcher.h"

namespace toddle::idle {
namespace {

TEST(IdleSessionLock, OneHolderPerSessionAndItsIdIsKnown) {
  char folder[] = "/tmp/toddle-lock-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_RUNTIME_DIR", folder, 1);

  auto first = std::make_unique<SessionLock>("wayland-1");
  EXPECT_EQ(first->Holder(), 0) << "nobody holds it yet";
  ASSERT_TRUE(first->Take());
  EXPECT_EQ(first->Holder(), getpid());
  EXPECT_EQ(first->Path(), std::string(folder) + "/toddle-idle-wayland-1.lock");

  // Another process of the same session is refused; one of another session is not.
  const pid_t child = fork();
  if (child == 0) {
    SessionLock same("wayland-1"), other("x11-:1");
    _exit(same.Take() ? 1 : other.Take() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the same session's lock was taken twice; 2: another session's was refused";

  // Let go with the holder: the next one takes it.
  first.reset();
  SessionLock again("wayland-1");
  EXPECT_TRUE(again.Take());
  unsetenv("XDG_RUNTIME_DIR");
  std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(IdleSessionLock, SessionNamesBecomePlainFileNames) {
  struct Case {
    const char* session;
    const char* file;
  };
  const Case cases[] = {
      {"wayland-wayland-1", "wayland-wayland-1"},
      {"x11-:0.0", "x11-_0.0"},
      {"wayland-/run/user/1000/../../etc/x", "wayland-_run_user_1000_.._.._etc_x"},
      {"x11-host:10 ;rm", "x11-host_10__rm"},
      {"", "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameOf(c.session), c.file) << c.session;
  EXPECT_EQ(FileNameOf(std::string(500, 'a')).size(), 100u);
}

TEST(IdleWatcher, TheSaverCoversTheSessionItWatches) {
  WatchSettings settings;
  EXPECT_EQ(SaverArguments(settings, true), (std::vector<std::string>{"--wayland"}));
  EXPECT_EQ(SaverArguments(settings, false), (std::vector<std::string>{"--x11", "--fullscreen"}));
  settings.display = ":7";
  EXPECT_EQ(SaverArguments(settings, false), (std::vector<std::string>{"--x11", "--fullscreen", "--display", ":7"}));
}

TEST(IdleAutostart, TheEntryRunsThisProgramWhateverItsPath) {
  struct Case {
    const char* program;
    unsigned seconds;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/libexec/xscreensaver/toddle", 300, "Exec=\"/usr/libexec/xscreensaver/toddle\" --idle 5\n"},
      {"/home/a b/toddle", 90, "Exec=\"/home/a b/toddle\" --idle 90s\n"},
      // The characters the format reserves inside quotes are escaped, then each backslash again.
      {"/x/$HOME`id`\"q\\", 60, "Exec=\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\\\\\" --idle 1\n"},
  };
  for (const Case& c : cases) {
    const std::string entry = AutostartEntry(c.program, c.seconds);
    EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << entry;
    // MATE's own screen saver runs Toddle there.
    EXPECT_NE(entry.find("\nNotShowIn=MATE;\n"), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace toddle::idle
