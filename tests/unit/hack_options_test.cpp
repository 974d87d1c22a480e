// The Linux hack's command line: where it draws, with one dash or two, --window-id winning
// over --root as the daemon's settings tool writes them; window ids in decimal or 0x hex; the
// display system chosen at start; and the mistakes that get the usage line instead.
#include <gtest/gtest.h>

#include <cerrno>

#include <optional>
#include <string>
#include <vector>

#include "app/hack/options.h"

namespace toddle::hack {
namespace {

using Where = Options::Where;

// The expected parse result: the drawing target, the window id (0 when no window is named), the
// display string (empty when none is given) and the help flag.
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
  // The parser's error is streamed on failure, so a wrongly refused case shows its reason.
  ASSERT_TRUE(o.has_value()) << error;
  EXPECT_EQ(o->where, GetParam().where);
  EXPECT_EQ(o->window, GetParam().window);
  EXPECT_EQ(o->display, GetParam().display);
  EXPECT_EQ(o->help, GetParam().help);
}

// The value may follow as the next argument or after "=". Whichever order --root and --window-id
// come in, Where::Window wins. "0X1C" is read as hex 28, and -h still lets the remaining options
// be parsed.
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

// says is a part the error text must contain, not the whole message, so the wording around it can
// change freely.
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

// The refusals fall into groups. Unknown options, and stray arguments including a bare "--", are
// refused. So are an option left without its value at the end, and a flag given "=value". Mode
// clashes are refused: Wayland with a named window or the root, idle with the root or autostart,
// and settings with anything else. --lock is refused without idle or an autostart that is not off.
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
                      BadCase{"FullscreenInAWindow", {"--fullscreen", "--window-id", "7"}, "--fullscreen covers"},
                      BadCase{"LockAlone", {"--lock"}, "--lock goes with"},
                      BadCase{"LockWhenOff", {"--autostart", "off", "--lock"}, "--lock goes with"},
                      BadCase{"LockOnTheRoot", {"--root", "--lock"}, "--lock goes with"},
                      BadCase{"LockValue", {"--idle", "5", "--lock=yes"}, "takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which display systems are tried, in order, for the command line and the environment.
TEST(HackBackends, ChosenWhenItStarts) {
  using B = Options::Backend;
  // A command line, whether the daemon named a window, whether the session is Wayland, and the
  // display systems expected in the order they are tried.
  struct Case {
    std::vector<std::string> args;
    bool daemonWindow, waylandSession;
    std::vector<B> tried;
  };
  // Wayland is tried first, with X11 after, only when there are no options, no daemon window and a
  // Wayland session. --root, --window-id or a daemon window force X11 alone. --wayland gives
  // Wayland alone even outside a Wayland session, and a repeated --x11 is accepted.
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
    // Each command line must parse before the choice is checked; a refusal stops the test and
    // shows the parser's error.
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
  // A bare number is minutes, with leading zeros allowed ("007" is 420 s), and a trailing "s"
  // means seconds. The range is 1 s to 86400 s (1440 min), so 0, 1441 and 86401s fail. Empty text,
  // signs, spaces, fractions, other units and values past 32 bits are refused.
  const Case cases[] = {
      {"5", 300u},          {"1", 60u},           {"90s", 90u},         {"1s", 1u},
      {"1440", 86400u},     {"86400s", 86400u},   {"007", 420u},        {"0", std::nullopt},
      {"0s", std::nullopt}, {"1441", std::nullopt}, {"86401s", std::nullopt}, {"", std::nullopt},
      {"s", std::nullopt},  {"-5", std::nullopt}, {"5 ", std::nullopt}, {"5m", std::nullopt},
      {"2.5", std::nullopt}, {"99999999999", std::nullopt}, {"4294967296", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDelay(c.text), c.seconds) << "'" << c.text << "'";
  // Round trip: FormatDelay writes whole minutes as a bare number and any other count with "s"
  // (300 gives "5", 90 gives "90s"). ParseDelay must read each back to the same seconds.
  for (const unsigned seconds : {1u, 59u, 60u, 90u, 300u, 86400u}) {
    EXPECT_EQ(ParseDelay(FormatDelay(seconds)), seconds) << FormatDelay(seconds);
  }
  EXPECT_EQ(FormatDelay(300), "5");
  EXPECT_EQ(FormatDelay(90), "90s");

  std::string error;
  const auto idle = ParseOptions({"--idle", "90s", "--x11", "--display", ":2"}, error);
  ASSERT_TRUE(idle.has_value()) << error;
  EXPECT_EQ(idle->idleSeconds, 90u);
  // "off" sets autostartOff and leaves autostartSeconds empty, so off is told apart from a delay.
  const auto off = ParseOptions({"--autostart=off"}, error);
  ASSERT_TRUE(off.has_value()) << error;
  EXPECT_TRUE(off->autostartOff);
  EXPECT_FALSE(off->autostartSeconds.has_value());
  // Without --lock the idle run does not lock.
  EXPECT_FALSE(idle->lock);
  // --lock, before or after the delay, with either mode.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--idle", "5", "--lock"}, {"-lock", "--autostart=5"}, {"--autostart", "5", "--lock"}}) {
    const auto locking = ParseOptions(args, error);
    ASSERT_TRUE(locking.has_value()) << error;
    EXPECT_TRUE(locking->lock) << ::testing::PrintToString(args);
    // Each form puts the 5-minute delay in exactly one of idleSeconds or autostartSeconds, so
    // adding both with value_or(0) gives 300.
    EXPECT_EQ(locking->idleSeconds.value_or(0) + locking->autostartSeconds.value_or(0), 300u);
  }
  const auto settings = ParseOptions({"-settings"}, error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_TRUE(settings->settings);
  // The settings mode carries no delay and no off.
  EXPECT_FALSE(settings->idleSeconds || settings->autostartSeconds || settings->autostartOff);
}

// What toddle --autostart says for each outcome: the line that matters, whether the earlier
// setting is said to be kept, and no word of what the outcome does not hold.
TEST(HackSwitchWords, EachOutcomeSaidOnce) {
  using idle::SaverHost;
  using idle::SwitchResult;
  struct Case {
    SwitchResult result;
    SaverHost host;
    int error;
    bool earlierKept;
    const char* says;
  };
  // Every case uses a 420 s delay, so "7 min" appears, and the paths appear verbatim. The errno is
  // rendered as its system message, for example EROFS as "Read-only file system". earlierKept
  // picks the "earlier setting is kept" ending; with it false, the EISDIR case says the watcher
  // could not be started again.
  const Case cases[] = {
      {SwitchResult::kOn, SaverHost::kToddle, 0, false,
       "toddle: on: the saver shows after 7 min of idle, in this session and from the next on (/h/a/toddle-idle.desktop)"},
      {SwitchResult::kOff, SaverHost::kToddle, 0, false,
       "toddle: off: the saver no longer starts by itself (/h/a/toddle-idle.desktop removed)"},
      {SwitchResult::kCannotRemoveEntry, SaverHost::kToddle, EROFS, true,
       "toddle: cannot remove /h/a/toddle-idle.desktop: Read-only file system: the saver still starts with each "
       "session; the earlier setting is kept"},
      {SwitchResult::kCannotWriteEntry, SaverHost::kToddle, EACCES, true,
       "toddle: cannot write /h/a/toddle-idle.desktop: Permission denied; the earlier setting is kept"},
      {SwitchResult::kCannotWriteEntry, SaverHost::kToddle, EISDIR, false,
       "toddle: cannot write /h/a/toddle-idle.desktop: Is a directory; the earlier watcher could not be started again"},
      {SwitchResult::kOtherSaver, SaverHost::kMateSaver, 0, true,
       "toddle: MATE's screen saver runs its hacks in this session: choose Toddle in its settings; the earlier setting "
       "is kept"},
      {SwitchResult::kOtherSaver, SaverHost::kX11Daemon, 0, true,
       "toddle: an X11 screen-saver daemon already runs its hacks on this display: choose Toddle in its settings; the "
       "earlier setting is kept"},
      {SwitchResult::kNoAnswer, SaverHost::kToddle, 0, true,
       "toddle: the idle watcher did not answer in 15 s; the earlier setting is kept"},
      {SwitchResult::kNoHome, SaverHost::kToddle, 0, true,
       "toddle: no home folder: HOME is not set and the password database names none; the earlier setting is kept"},
      {SwitchResult::kCannotRunWatcher, SaverHost::kToddle, 0, true,
       "toddle: cannot run the idle watcher /x/toddle-idle; the earlier setting is kept"},
  };
  for (const Case& c : cases) {
    // A fresh outcome per case, so no field carries over from the one before.
    idle::SwitchOutcome outcome;
    outcome.result = c.result;
    outcome.host = c.host;
    outcome.error = c.error;
    outcome.earlierKept = c.earlierKept;
    outcome.choice.delaySeconds = 420;
    outcome.entryPath = "/h/a/toddle-idle.desktop";
    outcome.watcherProgram = "/x/toddle-idle";
    EXPECT_EQ(SwitchWords(outcome), c.says);
  }
  // With --lock, turning on says so; GNOME's blank at or before the delay adds its advice.
  idle::SwitchOutcome on;
  on.result = SwitchResult::kOn;
  on.choice.delaySeconds = 300;
  on.choice.lock = true;
  on.entryPath = "/e";
  on.gnomeBlankSeconds = 300;
  const std::string said = SwitchWords(on);
  // rfind(..., 0) == 0 checks only the prefix: the on line names the lock, and then the GNOME note
  // starts on the next line.
  EXPECT_EQ(said.rfind("toddle: on: the saver shows after 5 min of idle, and the session locks when it ends, in this "
                       "session and from the next on (/e)\ntoddle: note: GNOME blanks", 0),
            0u)
      << said;
}

TEST(HackSwitchWords, AdvisesWhenGnomeBlanksFirst) {
  struct Case {
    unsigned toddle;
    std::optional<unsigned> gnome;
    bool lock;
    const char* advice;  // a part of it; null: none
  };
  // Advice appears only when GNOME blanks at or before Toddle's delay. The suggested delay lies
  // below GNOME's: 300 s gives "4", 120 s gives "1" and 60 s gives "30s". --lock is repeated when
  // locking. There is none for a later blank (300 after 240), a zero blank or an unknown one.
  const Case cases[] = {
      {300, 300u, false, "after 5 min of idle (Settings, Power, Screen Blank), at or before Toddle's 5 min"},
      {300, 300u, false, "toddle --autostart 4\n  or give GNOME a longer one: gsettings set org.gnome.desktop.session "
                         "idle-delay 900"},
      {600, 120u, false, "toddle --autostart 1\n"},
      {90, 60u, false, "toddle --autostart 30s\n"},
      // Following the advice keeps the lock.
      {300, 300u, true, "toddle --autostart 4 --lock\n"},
      {240, 300u, false, nullptr},
      {300, 0u, true, nullptr},
      {300, std::nullopt, false, nullptr},
  };
  for (const Case& c : cases) {
    const std::string advice = GnomeBlankAdvice(c.toddle, c.gnome, c.lock);
    if (c.advice) {
      EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    } else {
      // No advice means an empty string, not just text without the advice part.
      EXPECT_EQ(advice, "");
    }
  }
}

TEST(HackWindowId, DecimalOrHexAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<unsigned long> id;
  };
  // Window ids are decimal or hex with 0x or 0X, from 1 to 4294967295. Zero, empty text, a bare
  // "0x", signs, leading spaces, trailing junk, exponents and anything past 32 bits are refused.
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
