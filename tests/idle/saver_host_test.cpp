// Who shows Toddle here, asked as the settings window asks: the X11 daemon by its mark on the
// display, whatever form the display's name takes (":N", ":N.0", "unix:N"), and MATE's screen
// saver by its name on the session bus. An Xvfb and a session bus of the test's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "idle/saver_host.h"

namespace toddle::idle {
namespace {

// A program of the test's own that writes one line on its standard output (its display number,
// its bus address) once it serves; ended and reaped with the object.
class Server {
 public:
  explicit Server(std::vector<std::string> args) {
    int line[2];
    if (pipe(line) != 0) return;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(line[0]);
      dup2(line[1], 1);
      close(line[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(line[1]);
    pollfd p{line[0], POLLIN, 0};
    char buffer[512];
    while (said_.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      const ssize_t n = read(line[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said_.append(buffer, static_cast<std::size_t>(n));
    }
    close(line[0]);
    if (said_.find('\n') != std::string::npos) said_.resize(said_.find('\n'));
  }
  ~Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Said() const { return said_; }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

TEST(IdleSaverHost, TheDaemonsMarkAndMatesNameWhateverTheDisplaysName) {
  Server x({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
  ASSERT_FALSE(x.Said().empty()) << "Xvfb did not start";
  Server bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  ASSERT_FALSE(bus.Said().empty()) << "dbus-daemon did not start";
  Environment env;
  env.Set("WAYLAND_DISPLAY", nullptr);
  env.Set("DISPLAY", nullptr);
  env.Set("DBUS_SESSION_BUS_ADDRESS", bus.Said().c_str());
  const std::string number = x.Said();

  xcb_connection_t* c = xcb_connect((":" + number).c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const char name[] = "_SCREENSAVER_VERSION";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  ASSERT_NE(atom, nullptr);
  const xcb_window_t marked = xcb_generate_id(c);
  xcb_create_window(c, 0, marked, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                    nullptr);

  sd_bus* mate = nullptr;
  ASSERT_GE(sd_bus_open_user(&mate), 0);

  struct Case {
    const char* name;
    bool daemon, mateSaver;
    SaverHost host;
  };
  const Case cases[] = {
      {"nobody else", false, false, SaverHost::kToddle},
      {"the X11 daemon", true, false, SaverHost::kX11Daemon},
      {"MATE's saver", false, true, SaverHost::kMateSaver},
      {"both: the daemon draws", true, true, SaverHost::kX11Daemon},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.daemon) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, marked, atom->atom, XCB_ATOM_STRING, 8, 4, "6.06");
    } else {
      xcb_delete_property(c, marked, atom->atom);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it
    if (k.mateSaver) {
      const int owned = sd_bus_request_name(mate, kMateSaverName, 0);
      ASSERT_TRUE(owned >= 0 || owned == -EALREADY) << owned;
    } else {
      sd_bus_release_name(mate, kMateSaverName);
    }
    for (const std::string& display : {":" + number, ":" + number + ".0", "unix:" + number + ".0"}) {
      EXPECT_EQ(WhoShowsToddle(true, display), k.host) << display;
    }
    // DISPLAY names it when the command names none.
    env.Set("DISPLAY", (":" + number + ".0").c_str());
    EXPECT_EQ(WhoShowsToddle(), k.host);
    env.Set("DISPLAY", nullptr);
  }
  sd_bus_flush_close_unref(mate);
  free(atom);
  xcb_disconnect(c);
}

}  // namespace
}  // namespace toddle::idle
