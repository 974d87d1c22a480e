// The software window the non-Win32 backends share, on the headless model: the timer queue's
// rule for missed ticks, one update per event with each box drawn once, canvases only for the
// parts where elements lie (in bands when large) and fills for the plain background, giving
// the frame a whole paint gives, the one window covering the screen, the resize input and the
// saver's answer to it, and forms outliving their platform.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/drawing.h"
#include "model/form.h"
#include "backends/headless/headless_platform.h"
#include "raster/pixel_picture.h"
#include "raster/rendered_text.h"
#include "raster/picture_pixels.h"
#include "model/random.h"
#include "backends/software/dirty_region.h"
#include "backends/software/software_window.h"
#include "backends/software/timer_queue.h"
#include "raster/software_canvas.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle {
namespace {

using model::FormBorder;
using model::FormSpec;
using headless::HeadlessPlatform;
using model::RectPx;

// A full-screen form with two timers and one picture element, counting its ticks.
class TickingForm final : public model::Form {
 public:
  TickingForm() : Form(Spec()) {}
  static FormSpec Spec() {
    FormSpec f;
    f.name = "ticking";
    f.border = FormBorder::Borderless;
    f.maximized = true;
    f.elements = {model::Timer("Fast", 200), model::Timer("Slow", 500), model::PictureBox("Box", 150, 150, 300, 300)};
    return f;
  }
  std::vector<int> ticks;  // the element index of each tick, in order
  int resizes = 0;
  float moveTo = -1;  // where a tick moves the box (left and top), when set

 protected:
  void OnTimer(model::Element& timer) override {
    ticks.push_back(timer.Index());
    if (moveTo >= 0) {
      At(2).SetLeft(moveTo);
      At(2).SetTop(moveTo);
    }
  }
  void OnResize(const model::ResizeEvent&) override { ++resizes; }
};

TEST(TimerQueue, FiresInDueOrderAndDropsTicksThatWereMissed) {
  HeadlessPlatform platform;
  TickingForm form;
  form.Load();
  software::TimerQueue queue;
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

// What every backend feeds when no screen shows the window (outputs powered down, a display
// off): the loop has no timer to wake for, no tick fires however long it lasts, and shown
// again the tick that came due meanwhile fires at once, once, and the rest go on from there.
TEST(SoftwareWindow, NoTimerWakesTheLoopWhileNoScreenShowsTheWindow) {
  HeadlessPlatform platform;
  TickingForm form;
  form.Load();
  platform.AdvanceMs(300);  // the fast tick at 200
  ASSERT_EQ(form.ticks, (std::vector<int>{0}));

  platform.ShownChanged(false);
  EXPECT_FALSE(platform.Shown());
  EXPECT_EQ(platform.MsUntilNextTimer(), std::nullopt);
  platform.AdvanceMs(60'000);
  platform.FireDueTimers();
  EXPECT_EQ(form.ticks, (std::vector<int>{0}));
  // A form loaded meanwhile waits as well.
  form.Unload();
  form.Load();
  EXPECT_EQ(platform.MsUntilNextTimer(), std::nullopt);
  platform.AdvanceMs(1000);
  EXPECT_EQ(form.ticks, (std::vector<int>{0}));

  platform.ShownChanged(true);
  EXPECT_EQ(platform.MsUntilNextTimer(), 0);
  platform.AdvanceMs(0);
  EXPECT_EQ(form.ticks, (std::vector<int>{0, 0, 1}));
  platform.AdvanceMs(200);
  EXPECT_EQ(form.ticks, (std::vector<int>{0, 0, 1, 0}));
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
  platform.PaintChanges();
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

// --- What the presenter is asked for ------------------------------------------------------

long Pixels(const RectPx& r) { return static_cast<long>(r.width) * r.height; }

// Every pixel of the presented rectangles is in exactly one canvas or fill, and no canvas or
// fill reaches outside them.
void ExpectTiled(const HeadlessPlatform& platform) {
  const int w = platform.WindowWidth(), h = platform.WindowHeight();
  std::vector<int> presented(static_cast<std::size_t>(w) * h), covered(presented.size());
  auto mark = [&](std::vector<int>& counts, const RectPx& r) {
    for (int y = std::max(0, r.top); y < std::min(h, r.top + r.height); ++y) {
      for (int x = std::max(0, r.left); x < std::min(w, r.left + r.width); ++x) ++counts[static_cast<std::size_t>(y) * w + x];
    }
  };
  for (const RectPx& r : platform.LastPresented()) mark(presented, r);
  for (const RectPx& r : platform.LastCanvases()) mark(covered, r);
  for (const RectPx& r : platform.LastFills()) mark(covered, r);
  long wrong = 0;
  for (std::size_t i = 0; i < presented.size(); ++i) wrong += covered[i] != presented[i];
  EXPECT_EQ(wrong, 0) << "pixels painted or filled other than once in the presented rectangles";
}

// The frame is what one paint of the whole window into a canvas of its size gives.
void ExpectWholePaint(HeadlessPlatform& platform, const model::Form& form, raster::TextPainter* text) {
  raster::SoftwareCanvas whole(platform.WindowWidth(), platform.WindowHeight());
  raster::PaintForm(form, platform.PaintMetrics(), platform.WindowBox(), whole, text, platform.DisplayDpi());
  long differ = 0;
  for (std::size_t i = 0; i < whole.Pixels().size(); ++i) differ += whole.Pixels()[i] != platform.Frame().Pixels()[i];
  EXPECT_EQ(differ, 0) << "pixels differ from a whole paint";
}

// The smallest rectangle holding every showing element the form draws.
RectPx ElementsBox(const model::Form& form, const model::ScreenMetrics& screen) {
  RectPx box{0, 0, 0, 0};
  for (std::size_t i = 0; i < form.ElementCount(); ++i) {
    const model::Element& e = form.At(static_cast<int>(i));
    if (model::DrawnByForm(e) && e.EffectivelyVisible()) box = model::Union(box, raster::PixelBox(e, screen));
  }
  return box;
}

struct SaverPaintCase {
  const char* name;
  int width, height;  // the window's pixels
  int dpi;
  float draw;  // every random draw: 0.3 walks, 0.9 approaches (the sprite grows, stretched)
  int ticks;
};

class SaverPaintTest : public ::testing::TestWithParam<SaverPaintCase> {};

// The saver from its first frame through the intro into its walk or approach: every update's
// canvases lie where elements are (none has the window's size, not even the first paint's),
// canvases and fills cover what is presented once, and the frame is the whole paint's.
TEST_P(SaverPaintTest, CanvasesOnlyWhereElementsLieAndTheFrameIsTheWholePaint) {
  const SaverPaintCase& c = GetParam();
  HeadlessPlatform platform({c.width * 15.0f, c.height * 15.0f, 15, 15});
  platform.SetDisplayDpi(c.dpi);
  platform.SetDecodePixels(true);
  platform.UseRandom(std::make_unique<model::SequenceRandom>(std::vector<float>(200, c.draw)));
  platform.SetCommandLine(u"/s");
  program::ProgramRun run;
  program::Sc2& sc2 = run.program.sc2();
  raster::RenderedTextPainter text;
  const long window = Pixels(platform.WindowBox());
  for (int tick = 0; tick <= c.ticks; ++tick) {
    SCOPED_TRACE(::testing::Message() << "tick " << tick);
    if (tick > 0) platform.TickTimers(sc2);
    if (tick == 0) platform.PaintChanges();
    const RectPx elements = ElementsBox(sc2, platform.PaintMetrics());
    for (const RectPx& canvas : platform.LastCanvases()) {
      EXPECT_LT(Pixels(canvas), window);
      EXPECT_EQ(model::Intersect(canvas, elements), canvas) << "a canvas outside the elements' box";
    }
    ExpectTiled(platform);
    ExpectWholePaint(platform, sc2, &text);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_NE(sc2.CurrentAct(), program::Sc2::Act::Intro);
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverPaintTest,
                         ::testing::Values(SaverPaintCase{"IntroAndWalk1920x1080", 1920, 1080, 96, 0.3f, 40},
                                           SaverPaintCase{"IntroAndApproach800x600", 800, 600, 96, 0.9f, 80},
                                           SaverPaintCase{"Small320x240", 320, 240, 96, 0.3f, 30},
                                           SaverPaintCase{"IntroAndWalk1600x1200At192Dpi", 1600, 1200, 192, 0.3f, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoftwareWindow, ALargePartIsPaintedInBandsAndPlainBackgroundIsOnlyFilled) {
  HeadlessPlatform platform;  // 1024 x 768
  TickingForm form;
  form.Load();
  // A picture element without a picture draws nothing: the whole window is one fill.
  platform.PaintChanges();
  EXPECT_TRUE(platform.LastCanvases().empty());
  EXPECT_EQ(platform.LastFills(), (std::vector<RectPx>{{0, 0, 1024, 768}}));

  // A picture stretched over most of the window: painted in bands no larger than a canvas
  // may be, the margins around it filled.
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < 6; ++i) pixels.push_back(raster::Bgra(static_cast<std::uint8_t>(40 * i), 200, 7));
  form.At(2).SetStretch(true);
  form.At(2).SetPicture(std::make_shared<raster::PixelPicture>("test", 3, 2, std::move(pixels)));
  form.At(2).SetLeft(15 * 10);
  form.At(2).SetTop(15 * 20);
  form.At(2).SetWidth(15 * 1000);
  form.At(2).SetHeight(15 * 700);
  platform.PaintChanges();
  long painted = 0;
  for (const RectPx& canvas : platform.LastCanvases()) {
    EXPECT_LE(Pixels(canvas), software::SoftwareWindow::kMaxCanvasPixels);
    painted += Pixels(canvas);
  }
  EXPECT_GT(platform.LastCanvases().size(), 1u);
  EXPECT_EQ(painted, 1000L * 700);
  ExpectTiled(platform);
  ExpectWholePaint(platform, form, nullptr);
}

// --- What is left of a rectangle around others ----------------------------------------------

struct SubtractCase {
  const char* name;
  RectPx area;
  std::vector<RectPx> holes;
  std::size_t parts;  // how many rectangles are left
};

class SubtractTest : public ::testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractTest, LeavesEveryPixelOutsideTheHolesOnceAndNothingElse) {
  const SubtractCase& c = GetParam();
  const std::vector<RectPx> parts = software::Subtract(c.area, c.holes);
  EXPECT_EQ(parts.size(), c.parts);
  // On a grid around the area: a pixel in the area and in no hole is in exactly one part;
  // any other pixel is in none.
  for (int y = c.area.top - 3; y < c.area.top + c.area.height + 3; ++y) {
    for (int x = c.area.left - 3; x < c.area.left + c.area.width + 3; ++x) {
      auto in = [&](const RectPx& r) { return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height; };
      const bool inHole = std::any_of(c.holes.begin(), c.holes.end(), in);
      const long count = std::count_if(parts.begin(), parts.end(), in);
      ASSERT_EQ(count, in(c.area) && !inHole ? 1 : 0) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holes, SubtractTest,
    ::testing::Values(SubtractCase{"None", {2, 3, 10, 8}, {}, 1},
                      // Above, left, right, below.
                      SubtractCase{"InTheMiddle", {0, 0, 20, 20}, {{5, 6, 4, 3}}, 4},
                      SubtractCase{"TheWhole", {0, 0, 20, 20}, {{-5, -5, 40, 40}}, 0},
                      SubtractCase{"OverACorner", {10, 10, 20, 20}, {{5, 5, 10, 10}}, 2},
                      SubtractCase{"OutsideAndEmpty", {0, 0, 20, 20}, {{30, 0, 5, 5}, {3, 3, 0, 5}}, 1},
                      // A full-height strip: left and right of it.
                      SubtractCase{"AColumn", {0, 0, 20, 20}, {{8, -2, 3, 30}}, 2},
                      SubtractCase{"SideBySideAndStaggered", {0, 0, 30, 20}, {{2, 2, 5, 5}, {9, 4, 5, 9}, {20, 15, 10, 10}}, 8},
                      SubtractCase{"EmptyArea", {4, 4, 0, 9}, {{0, 0, 2, 2}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoftwareWindow, OnlyOneFormThatCoversTheScreenGetsTheWindow) {
  HeadlessPlatform platform;
  TickingForm first, second;
  first.Load();
  second.Load();
  EXPECT_TRUE(first.IsLoaded());
  EXPECT_FALSE(second.IsLoaded());

  FormSpec dialog = TickingForm::Spec();
  dialog.border = FormBorder::Sizable;
  model::Form settings(dialog);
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
  platform.UseRandom(std::make_unique<model::SequenceRandom>(std::vector<float>{0.3f, 0.3f, 0.3f}));
  platform.SetCommandLine(u"/s");
  program::ProgramRun run;
  program::Sc2& sc2 = run.program.sc2();
  ASSERT_TRUE(sc2.IsShown());

  platform.TickTimers(sc2);  // the intro shows
  platform.ResizeWindow(800, 600);
  EXPECT_EQ(sc2.Credit().Left(), 12000 / 2 - 2535 / 2.0f);
  EXPECT_EQ(sc2.Title().Left(), 12000 / 2 - 1237);
  EXPECT_EQ(sc2.Title().Top(), 9000 / 2 - 1275);

  for (int i = 0; i < 30; ++i) platform.TickTimers(sc2);  // walking near the centre
  ASSERT_NE(sc2.CurrentAct(), program::Sc2::Act::Intro);
  platform.ResizeWindow(200, 150);
  EXPECT_EQ(sc2.Sprite().Left(), 3000 - 1600);
  EXPECT_EQ(sc2.Sprite().Top(), 500);  // the bottom limit (250) is above the top one
  // Drawn there in the update the resize made, inside the window.
  const RectPx sprite = raster::PixelBox(sc2.Sprite(), platform.Screen());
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
  const model::ScreenMetrics screen = platform.Screen();
  EXPECT_FLOAT_EQ(screen.width, 800 * 7.5f);
  EXPECT_FLOAT_EQ(screen.twipsPerPixelX, 15);
  model::Element& box = form.At(2);
  box.SetPicture(platform.LoadPicture("walk1.bmp"));
  box.SetWidth(89 * 15);
  box.SetHeight(99 * 15);
  form.Show();
  platform.AdvanceMs(200);  // the first tick presents the frame
  ASSERT_GE(platform.Presents(), 1);

  const auto render = headless::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/walk1_2x.gif", "walk1_2x.gif");
  ASSERT_NE(render, nullptr);
  ASSERT_EQ(render->WidthPx(), 178);
  const raster::SoftwareCanvas& frame = platform.Frame();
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
