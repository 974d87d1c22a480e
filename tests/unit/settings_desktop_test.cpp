// What the settings window reads of the desktop: which screen saver shows Toddle (MATE's by
// its desktop name anywhere in the list, the X11 daemon when one runs, else Toddle's own
// watcher), and where toddle lies beside the settings program, built or installed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/settings/desktop.h"

namespace toddle::settings {
namespace {

// desktops is a colon-separated desktop list, daemonRuns whether an X11 saver daemon is running,
// and host the expected choice.
struct HostCase {
  const char* name;
  const char* desktops;
  bool daemonRuns;
  SaverHost host;
};

class SettingsHost : public ::testing::TestWithParam<HostCase> {};

// HostOf takes the desktop list and the daemon flag and returns the expected host.
TEST_P(SettingsHost, Of) { EXPECT_EQ(HostOf(GetParam().desktops, GetParam().daemonRuns), GetParam().host); }

// MATE is matched as a whole entry at any position: "X-Generic:MATE" picks MateSaver, but
// "MATEish:XFCE" does not. MATE wins even with a daemon running, a daemon otherwise picks
// X11Daemon, and with neither the result is Toddle.
INSTANTIATE_TEST_SUITE_P(
    Desktops, SettingsHost,
    ::testing::Values(HostCase{"Gnome", "GNOME", false, SaverHost::Toddle},
                      HostCase{"UbuntuGnome", "ubuntu:GNOME", false, SaverHost::Toddle},
                      HostCase{"Mate", "MATE", false, SaverHost::MateSaver},
                      HostCase{"MateLater", "X-Generic:MATE", false, SaverHost::MateSaver},
                      HostCase{"MateWinsOverDaemon", "MATE", true, SaverHost::MateSaver},
                      HostCase{"NotQuiteMate", "MATEish:XFCE", false, SaverHost::Toddle},
                      HostCase{"XfceWithDaemon", "XFCE", true, SaverHost::X11Daemon},
                      HostCase{"NoneWithDaemon", "", true, SaverHost::X11Daemon},
                      HostCase{"None", "", false, SaverHost::Toddle}),
    [](const auto& info) { return std::string(info.param.name); });

// settings is where the settings program lies, programs the paths the check reports as existing,
// and toddle the path expected back, empty when none exists.
struct BesideCase {
  const char* name;
  const char* settings;
  std::set<std::string> programs;
  const char* toddle;
};

class SettingsToddleBeside : public ::testing::TestWithParam<BesideCase> {};

// Only paths in the case's set count as existing programs.
TEST_P(SettingsToddleBeside, Finds) {
  const auto& c = GetParam();
  EXPECT_EQ(ToddleBeside(c.settings, [&](const std::string& p) { return c.programs.count(p) > 0; }), c.toddle);
}

// The installed case resolves through "..", from /usr/libexec/toddle to ../xscreensaver/toddle.
// SameFolderFirst shows the settings program's own folder wins when both paths exist.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SettingsToddleBeside,
    ::testing::Values(
        BesideCase{"Build", "/b/native/toddle-settings", {"/b/native/toddle"}, "/b/native/toddle"},
        BesideCase{"Installed",
                   "/usr/libexec/toddle/toddle-settings",
                   {"/usr/libexec/toddle/../xscreensaver/toddle"},
                   "/usr/libexec/toddle/../xscreensaver/toddle"},
        BesideCase{"SameFolderFirst", "/t/toddle-settings", {"/t/toddle", "/t/../xscreensaver/toddle"}, "/t/toddle"},
        BesideCase{"Missing", "/usr/libexec/toddle/toddle-settings", {}, ""},
        BesideCase{"NoFolder", "toddle-settings", {"toddle"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::settings
