// The Linux hack's command line: where it draws, with one dash or two, --window-id winning
// over --root as the daemon's settings tool writes them; window ids in decimal or 0x hex; the
// display system chosen at start; and the mistakes that get the usage line instead.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/hack/options.h"

namespace toddle::hack {
namespace {

using Where = Options::Where;

struct GoodCase {
  const char* name;
  std::vector<std::string> args;
  Where where;
  unsigned long window;
  const char* display;
  bool help;
};

class HackOptionsGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(HackOptionsGood, Parse) {
  std::string error;
  const auto o = ParseOptions(GetParam().args, error);
  ASSERT_TRUE(o.has_value()) << error;
  EXPECT_EQ(o->where, GetParam().where);
  EXPECT_EQ(o->window, GetParam().window);
  EXPECT_EQ(o->display, GetParam().display);
  EXPECT_EQ(o->help, GetParam().help);
}

INSTANTIATE_TEST_SUITE_P(
    Options, HackOptionsGood,
    ::testing::Values(GoodCase{"None", {}, Where::OwnWindow, 0, "", false},
                      GoodCase{"Root", {"--root"}, Where::VirtualRoot, 0, "", false},
                      GoodCase{"RootOneDash", {"-root"}, Where::VirtualRoot, 0, "", false},
                      GoodCase{"WindowHex", {"--window-id", "0x2a00007"}, Where::Window, 0x2a00007, "", false},
                      GoodCase{"WindowDecimalEquals", {"--window-id=44040199"}, Where::Window, 44040199, "", false},
                      GoodCase{"PreviewAfterRoot", {"--root", "--window-id", "0X1C"}, Where::Window, 28, "", false},
                      GoodCase{"RootAfterWindow", {"-window-id", "7", "-root"}, Where::Window, 7, "", false},
                      GoodCase{"Display", {"--display", ":3", "--root"}, Where::VirtualRoot, 0, ":3", false},
                      GoodCase{"Help", {"--help"}, Where::OwnWindow, 0, "", true},
                      GoodCase{"ShortHelp", {"-h", "--root"}, Where::VirtualRoot, 0, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};

class HackOptionsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(HackOptionsBad, RefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(ParseOptions(GetParam().args, error).has_value());
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Options, HackOptionsBad,
    ::testing::Values(BadCase{"Unknown", {"--fps"}, "unknown option '--fps'"},
                      BadCase{"Stray", {"--root", "extra"}, "unexpected argument 'extra'"},
                      BadCase{"BareDashes", {"--"}, "unexpected argument '--'"},
                      BadCase{"MissingValue", {"--window-id"}, "needs a value"},
                      BadCase{"MissingDisplay", {"--root", "-display"}, "needs a value"},
                      BadCase{"BadId", {"--window-id", "0x12g"}, "bad window id '0x12g'"},
                      BadCase{"ValueOnFlag", {"--help=1"}, "takes no value"},
                      BadCase{"BothBackends", {"--wayland", "--x11"}, "exclude each other"},
                      BadCase{"WaylandInAWindow", {"--wayland", "--window-id", "7"}, "name X11 windows"},
                      BadCase{"WaylandOnTheRoot", {"--root", "-wayland"}, "name X11 windows"},
                      BadCase{"IdleWithoutDelay", {"--idle"}, "needs a value"},
                      BadCase{"IdleBadDelay", {"--idle", "5m"}, "bad delay '5m'"},
                      BadCase{"IdleZero", {"--idle=0s"}, "bad delay '0s'"},
                      BadCase{"IdleOnTheRoot", {"--idle", "5", "--root"}, "exclude each other"},
                      BadCase{"IdleAndAutostart", {"--idle", "5", "--autostart", "off"}, "exclude each other"},
                      BadCase{"AutostartBad", {"--autostart", "on"}, "bad delay 'on'"},
                      BadCase{"SettingsAndIdle", {"--settings", "--idle", "5"}, "takes no other mode"},
                      BadCase{"SettingsOnTheRoot", {"--root", "--settings"}, "takes no other mode"},
                      BadCase{"SettingsFullscreen", {"--settings", "--fullscreen"}, "takes no other mode"},
                      BadCase{"SettingsValue", {"--settings=yes"}, "takes no value"},
                      BadCase{"FullscreenInAWindow", {"--fullscreen", "--window-id", "7"}, "--fullscreen covers"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which display systems are tried, in order, for the command line and the environment.
TEST(HackBackends, ChosenWhenItStarts) {
  using B = Options::Backend;
  struct Case {
    std::vector<std::string> args;
    bool daemonWindow, waylandSession;
    std::vector<B> tried;
  };
  const Case cases[] = {
      {{}, false, true, {B::Wayland, B::X11}},  // an idle daemon on Wayland; X11 if it fails
      {{}, false, false, {B::X11}},
      {{}, true, true, {B::X11}},  // the X11 daemon names its window
      {{"--root"}, false, true, {B::X11}},
      {{"--window-id", "9"}, false, true, {B::X11}},
      {{"--x11"}, false, true, {B::X11}},
      {{"--wayland"}, false, false, {B::Wayland}},
      {{"--wayland"}, true, false, {B::Wayland}},
      {{"--x11", "-x11"}, false, true, {B::X11}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = ParseOptions(c.args, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(ChooseBackends(*o, c.daemonWindow, c.waylandSession), c.tried)
        << ::testing::PrintToString(c.args) << " daemon window " << c.daemonWindow << " wayland " << c.waylandSession;
  }
}

// The idle delay: whole minutes, or seconds with "s", from a second to a day; and read back.
TEST(HackIdleDelay, MinutesOrSecondsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<unsigned> seconds;
  };
  const Case cases[] = {
      {"5", 300u},          {"1", 60u},           {"90s", 90u},         {"1s", 1u},
      {"1440", 86400u},     {"86400s", 86400u},   {"007", 420u},        {"0", std::nullopt},
      {"0s", std::nullopt}, {"1441", std::nullopt}, {"86401s", std::nullopt}, {"", std::nullopt},
      {"s", std::nullopt},  {"-5", std::nullopt}, {"5 ", std::nullopt}, {"5m", std::nullopt},
      {"2.5", std::nullopt}, {"99999999999", std::nullopt}, {"4294967296", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDelay(c.text), c.seconds) << "'" << c.text << "'";
  for (const unsigned seconds : {1u, 59u, 60u, 90u, 300u, 86400u}) {
    EXPECT_EQ(ParseDelay(FormatDelay(seconds)), seconds) << FormatDelay(seconds);
  }
  EXPECT_EQ(FormatDelay(300), "5");
  EXPECT_EQ(FormatDelay(90), "90s");

  std::string error;
  const auto idle = ParseOptions({"--idle", "90s", "--x11", "--display", ":2"}, error);
  ASSERT_TRUE(idle.has_value()) << error;
  EXPECT_EQ(idle->idleSeconds, 90u);
  const auto off = ParseOptions({"--autostart=off"}, error);
  ASSERT_TRUE(off.has_value()) << error;
  EXPECT_TRUE(off->autostartOff);
  EXPECT_FALSE(off->autostartSeconds.has_value());
  const auto settings = ParseOptions({"-settings"}, error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_TRUE(settings->settings);
  EXPECT_FALSE(settings->idleSeconds || settings->autostartSeconds || settings->autostartOff);
}

TEST(HackWindowId, DecimalOrHexAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<unsigned long> id;
  };
  const Case cases[] = {
      {"26", 26},          {"0x1a", 26},          {"0X1A", 26},          {"4294967295", 4294967295ul},
      {"0xffffffff", 4294967295ul}, {"0", std::nullopt}, {"0x0", std::nullopt}, {"", std::nullopt},
      {"0x", std::nullopt}, {"-5", std::nullopt},  {"+5", std::nullopt},  {" 5", std::nullopt},
      {"12a", std::nullopt}, {"1e3", std::nullopt}, {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWindowId(c.text), c.id) << "'" << c.text << "'";
}

}  // namespace
}  // namespace toddle::hack
