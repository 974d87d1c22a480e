// The software window the non-Win32 backends share, on the headless model: the timer queue's
// rule for missed ticks, one update per event with each box drawn once, the one window
// covering the screen, the resize input and the saver's answer to it, and forms outliving
// their platform.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/form.h"
#include "host/headless/headless_platform.h"
#include "host/pixels/picture_pixels.h"
#include "host/random.h"
#include "host/software/timer_queue.h"
#include "saver/sc2.h"
#include "startup/module1.h"

namespace toddle {
namespace {

using host::FormBorder;
using host::FormSpec;
using host::HeadlessPlatform;
using host::RectPx;

// A full-screen form with two timers and one picture element, counting its ticks.
class TickingForm final : public host::Form {
 public:
  TickingForm() : Form(Spec()) {}
  static FormSpec Spec() {
    FormSpec f;
    f.name = "ticking";
    f.border = FormBorder::None;
    f.maximized = true;
    f.elements = {host::Timer("Fast", 200), host::Timer("Slow", 500), host::PictureBox("Box", 150, 150, 300, 300)};
    return f;
  }
  std::vector<int> ticks;  // the element index of each tick, in order
  int resizes = 0;
  float moveTo = -1;  // where a tick moves the box (left and top), when set

 protected:
  void OnTimer(host::Element& timer) override {
    ticks.push_back(timer.Index());
    if (moveTo >= 0) {
      At(2).SetLeft(moveTo);
      At(2).SetTop(moveTo);
    }
  }
  void OnResize(const host::ResizeEvent&) override { ++resizes; }
};

TEST(TimerQueue, FiresInDueOrderAndDropsTicksThatWereMissed) {
  HeadlessPlatform platform;
  TickingForm form;
  form.Load();
  host::TimerQueue queue;
  queue.Start(form, 0);
  ASSERT_EQ(queue.NextDue(), 200);

  EXPECT_FALSE(queue.FireOne(199));
  // Two seconds late: each timer fires once, the earliest due first, and not again for the
  // ticks it missed; each next tick is an interval after now.
  while (queue.FireOne(2000)) {
  }
  EXPECT_EQ(form.ticks, (std::vector<int>{0, 1}));
  EXPECT_EQ(queue.NextDue(), 2200);
  EXPECT_TRUE(queue.FireOne(2200));
  EXPECT_EQ(queue.NextDue(), 2400);  // the slow one is due at 2500

  queue.Stop(form);
  EXPECT_EQ(queue.NextDue(), std::nullopt);
}

TEST(SoftwareWindow, TimersRunOnTheClockAsALoopThatWakesOnTimeSeesThem) {
  HeadlessPlatform platform;
  TickingForm form;
  form.Load();
  platform.AdvanceMs(1000);
  // 200, 400, 500, 600, 800, 1000 (fast before slow when both are due).
  EXPECT_EQ(form.ticks, (std::vector<int>{0, 0, 1, 0, 0, 0, 1}));
  form.Unload();
  platform.AdvanceMs(1000);
  EXPECT_EQ(form.ticks.size(), 7u);
}

TEST(SoftwareWindow, OneUpdatePerEventWithTheOldAndNewBoxesEachDrawnOnce) {
  HeadlessPlatform platform;  // 15 twips per pixel
  TickingForm form;
  form.Load();
  platform.ResizeWindow(640, 480);  // presents the whole window once
  ASSERT_EQ(platform.LastPresented(), (std::vector<RectPx>{{0, 0, 640, 480}}));
  const int before = platform.Presents();

  // A change that leaves the box where it is (a new picture of the same size would): the box
  // is drawn once.
  form.At(2).SetLeft(150);
  platform.Present();
  EXPECT_EQ(platform.LastPresented(), (std::vector<RectPx>{{10, 10, 20, 20}}));
  platform.AdvanceMs(200);  // a tick that changes nothing draws nothing
  EXPECT_EQ(platform.Presents(), before + 1);

  // A tick that moves the box right, then down: one update, with the box where it was, where
  // it went first (merged with itself, not drawn twice) and where it ended.
  form.moveTo = 1500;
  platform.AdvanceMs(200);
  EXPECT_EQ(platform.Presents(), before + 2);
  EXPECT_EQ(platform.LastPresented(), (std::vector<RectPx>{{10, 10, 20, 20}, {100, 10, 20, 20}, {100, 100, 20, 20}}));
}

TEST(SoftwareWindow, OnlyOneFormThatCoversTheScreenGetsTheWindow) {
  HeadlessPlatform platform;
  TickingForm first, second;
  first.Load();
  second.Load();
  EXPECT_TRUE(first.IsLoaded());
  EXPECT_FALSE(second.IsLoaded());

  FormSpec dialog = TickingForm::Spec();
  dialog.border = FormBorder::Sizable;
  host::Form settings(dialog);
  first.Unload();
  settings.Load();
  EXPECT_FALSE(settings.IsLoaded());
}

TEST(SoftwareWindow, AResizeIsAnEventTheFormHearsAndTheWholeWindowIsDrawnAgain) {
  HeadlessPlatform platform;
  TickingForm form;
  form.Load();
  platform.ResizeWindow(1024, 768);  // the size it has: nothing happens
  EXPECT_EQ(form.resizes, 0);
  platform.ResizeWindow(300, 200);
  EXPECT_EQ(form.resizes, 1);
  EXPECT_EQ(platform.Screen().width, 300 * 15);
  EXPECT_EQ(platform.LastPresented(), (std::vector<RectPx>{{0, 0, 300, 200}}));
  EXPECT_EQ(platform.Frame().Width(), 300);
}

TEST(SoftwareWindow, FormsUnloadWhenTheirPlatformGoesAndCanBeUnloadedAgainSafely) {
  TickingForm form;
  {
    HeadlessPlatform platform;
    form.Load();
    platform.AdvanceMs(200);
  }
  EXPECT_FALSE(form.IsLoaded());
  HeadlessPlatform next;
  form.Unload();
  next.AdvanceMs(1000);  // no timer of the old window is left to fire
  EXPECT_EQ(form.ticks.size(), 1u);
}

// The saver hears the resize and answers it at once: the intro is centred again, and a sprite
// left outside a smaller window comes inside the limits of its walk.
TEST(SaverResize, TheIntroIsCentredAgainAndTheSpriteComesInside) {
  HeadlessPlatform platform;
  platform.UseRandom(std::make_unique<host::SequenceRandom>(std::vector<float>{0.3f, 0.3f, 0.3f}));
  platform.SetCommandLine(u"/s");
  ProgramRun run;
  Sc2& sc2 = run.program.sc2();
  ASSERT_TRUE(sc2.IsShown());

  platform.TickTimers(sc2);  // the intro shows
  platform.ResizeWindow(800, 600);
  EXPECT_EQ(sc2.Credit().Left(), 12000 / 2 - 2535 / 2.0f);
  EXPECT_EQ(sc2.Title().Left(), 12000 / 2 - 1237);
  EXPECT_EQ(sc2.Title().Top(), 9000 / 2 - 1275);

  for (int i = 0; i < 30; ++i) platform.TickTimers(sc2);  // walking near the centre
  ASSERT_NE(sc2.CurrentAct(), Sc2::Act::Intro);
  platform.ResizeWindow(200, 150);
  EXPECT_EQ(sc2.Sprite().Left(), 3000 - 1600);
  EXPECT_EQ(sc2.Sprite().Top(), 500);  // the bottom limit (250) is above the top one
  // Drawn there in the update the resize made, inside the window.
  const RectPx sprite = host::PixelBox(sc2.Sprite(), platform.Screen());
  EXPECT_EQ(sprite.left, (3000 - 1600) / 15);
  EXPECT_EQ(platform.LastPresented(), (std::vector<RectPx>{{0, 0, 200, 150}}));
}

// On a display at 200 % the forms keep the layout they were designed for (15 twips to their
// pixel, the screen in those pixels) and the window draws it at twice the pixels: a box at 150
// twips lies at display pixel 20, and a picture is its render at twice the pixels.
TEST(SoftwareWindow, DrawsTheDesignedLayoutAtTheDisplaysScale) {
  HeadlessPlatform platform;
  platform.SetDecodePixels(true);
  platform.SetScreenPixels(800, 600, 15);
  platform.SetDisplayDpi(192);
  TickingForm form;
  form.Load();
  const host::ScreenMetrics screen = platform.Screen();
  EXPECT_FLOAT_EQ(screen.width, 800 * 7.5f);
  EXPECT_FLOAT_EQ(screen.twipsPerPixelX, 15);
  host::Element& box = form.At(2);
  box.SetPicture(platform.LoadPicture("walk1.bmp"));
  box.SetWidth(89 * 15);
  box.SetHeight(99 * 15);
  form.Show();
  platform.AdvanceMs(200);  // the first tick presents the frame
  ASSERT_GE(platform.Presents(), 1);

  const auto render = host::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/walk1_2x.gif", "walk1_2x.gif");
  ASSERT_NE(render, nullptr);
  ASSERT_EQ(render->WidthPx(), 178);
  const host::SoftwareCanvas& frame = platform.Frame();
  int wrong = 0;
  for (int y = 0; y < render->HeightPx(); ++y)
    for (int x = 0; x < render->WidthPx(); ++x) wrong += frame.At(20 + x, 20 + y) != render->At(x, y);
  EXPECT_EQ(wrong, 0);
  // Around it, the form's background.
  EXPECT_EQ(frame.At(19, 19), frame.At(0, 0));
  EXPECT_EQ(frame.At(20 + 178, 20 + 100), frame.At(0, 0));
  EXPECT_NE(frame.At(20, 20), frame.At(0, 0));
}

}  // namespace
}  // namespace toddle
