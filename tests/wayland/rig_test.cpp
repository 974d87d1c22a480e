// The rig itself, with the tests' own client in place of the hack: a screenshot of an output
// holds exactly the pixels a client shows there, at scale 1 and 2; the pointer of wayvnc's seat
// shows in it until a client under the pointer hides it; the VNC client's pointer movements,
// clicks and keys reach that client as pointer and keyboard events.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <rfb/keysym.h>

#include <sstream>

#include "probe.h"
#include "session.h"

namespace toddle::waylandtest {
namespace {

struct RigCase {
  const char* name;
  const char* mode;  // the output's pixels
  int scale;
  int width, height;  // its size in surface units
};

void PrintTo(const RigCase& c, std::ostream* out) { *out << c.name; }

class RigTest : public ::testing::TestWithParam<RigCase> {};

// The events a probe received, for a failure's message.
std::string Described(const std::vector<Probe::Event>& events) {
  std::ostringstream s;
  s << "events:";
  for (const Probe::Event& e : events) {
    static const char* const kinds[] = {"enter", "motion", "button", "key"};
    s << " " << kinds[static_cast<int>(e.kind)];
    if (e.kind == Probe::Event::Kind::Enter || e.kind == Probe::Event::Kind::Motion) {
      s << " " << e.x << "," << e.y;
    } else {
      s << " " << e.code << (e.pressed ? " down" : " up");
    }
  }
  return s.str();
}


TEST_P(RigTest, ScreenshotsShowAClientAndVncInputReachesIt) {
  const RigCase& c = GetParam();
  Sway sway(c.mode, c.scale);
  ASSERT_TRUE(sway.Running());
  Vnc vnc(sway);
  ASSERT_TRUE(vnc.Connected());
  // wayvnc's virtual pointer and keyboard are the seat's.
  const nlohmann::json seats = sway.Query("get_seats");
  ASSERT_TRUE(seats.is_array() && !seats.empty()) << seats;
  EXPECT_EQ(seats[0].value("capabilities", 0), 3) << seats;

  // The pointer rests at 100, 120 (surface units): its image shows over sway's background.
  ASSERT_TRUE(vnc.MovePointer(100 * c.scale, 120 * c.scale));
  const Box pointer{90 * c.scale, 110 * c.scale, 40 * c.scale, 40 * c.scale};
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return PixelsOtherThan(seen = sway.Shot("HEADLESS-1", c.scale), pointer, kSwayBackground) > 0; }, 20s))
      << "no pointer image in the screenshot";

  // A client shown under it: its pixels (but where the pointer's image may be; sway does not
  // always tell a client that is slow to commit its first buffer that the pointer is over it).
  constexpr std::uint32_t kColour = 0x2050A0;
  Probe probe(sway.Socket(), kColour);
  ASSERT_TRUE(probe.Connected());
  const Box output{0, 0, c.width * c.scale, c.height * c.scale};
  EXPECT_TRUE(WaitFor(
      [&] {
        return probe.Dispatch() && probe.Shown() &&
               PixelsOtherThan(seen = sway.Shot("HEADLESS-1", c.scale), output, kColour) ==
                   PixelsOtherThan(seen, pointer, kColour);
      },
      30s))
      << PixelsOtherThan(seen, output, kColour) << " pixels are not the client's in a " << seen.width << "x" << seen.height
      << " shot";

  // Positions are the output's pixels; the client sees them in its surface's units, as an
  // enter where it missed the pointer's arrival, else as a motion. It hides the pointer's
  // image then: the screenshot is the client's pixels alone.
  using Kind = Probe::Event::Kind;
  auto saw = [&](const std::function<bool(const Probe::Event&)>& wanted) {
    return WaitFor(
        [&] {
          probe.Dispatch();
          return std::any_of(probe.Events().begin(), probe.Events().end(), wanted);
        },
        20s);
  };
  ASSERT_TRUE(vnc.MovePointer(300 * c.scale, 200 * c.scale));
  EXPECT_TRUE(saw([](const Probe::Event& e) {
    return (e.kind == Kind::Enter || e.kind == Kind::Motion) && e.x == 300 && e.y == 200;
  })) << Described(probe.Events());
  EXPECT_TRUE(WaitFor([&] { return PixelsOtherThan(seen = sway.Shot("HEADLESS-1", c.scale), output, kColour) == 0; }, 20s))
      << PixelsOtherThan(seen, output, kColour) << " pixels are not the client's";
  ASSERT_TRUE(vnc.Click());
  EXPECT_TRUE(saw([](const Probe::Event& e) { return e.kind == Kind::Button && e.code == BTN_LEFT && !e.pressed; }));
  ASSERT_TRUE(vnc.PressKey(XK_a));
  EXPECT_TRUE(saw([](const Probe::Event& e) { return e.kind == Kind::Key && e.code == KEY_A && !e.pressed; }));
}

INSTANTIATE_TEST_SUITE_P(Scales, RigTest,
                         ::testing::Values(RigCase{"ScaleOne", "640x480", 1, 640, 480},
                                           RigCase{"ScaleTwo", "1280x960", 2, 640, 480}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::waylandtest
