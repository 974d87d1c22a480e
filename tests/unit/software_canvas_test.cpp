// The software painter and the headless model's decoded pictures: stretched pictures fill
// exactly their box, pictures at their own size are copied pixel for pixel and clipped by
// the box, stored order and visibility decide what shows, painting never touches a pixel
// outside its dirty rectangle, a canvas for a part of the window gets that part's pixels, and
// bitmaps and GIFs decode to the right pixels.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <cmath>
#include <set>
#include <vector>

#include "model/form.h"
#include "backends/headless/headless_platform.h"
#include "raster/picture_pixels.h"
#include "raster/pixel_picture.h"
#include "raster/software_canvas.h"

namespace toddle::raster {
namespace {

constexpr float kTpp = 15;  // twips per pixel throughout
constexpr int kCanvasW = 24, kCanvasH = 18;
const std::uint32_t kBack = Bgra(10, 20, 30);
const std::uint32_t kRed = Bgra(255, 0, 0), kGreen = Bgra(0, 255, 0), kBlue = Bgra(0, 0, 255),
                    kWhite = Bgra(255, 255, 255);

std::shared_ptr<const PixelPicture> MakePicture(int w, int h, const std::function<std::uint32_t(int, int)>& at) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels.push_back(at(x, y));
  }
  return std::make_shared<PixelPicture>("test", w, h, std::move(pixels));
}

// Every pixel of a picture different: red carries x, green carries y.
std::uint32_t Coded(int x, int y) { return Bgra(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7); }

// A borderless form of the canvas's size with picture elements A and B (A drawn first).
model::FormSpec TwoPictureForm() {
  model::FormSpec f;
  f.name = "canvas";
  f.bounds = {0, 0, kCanvasW * kTpp, kCanvasH * kTpp};
  f.backColor = {10, 20, 30};
  f.border = model::FormBorder::Borderless;
  f.maximized = true;  // a full-screen form: the software backends show no other kind
  f.elements = {model::PictureBox("A", 0, 0, 0, 0), model::PictureBox("B", 0, 0, 0, 0)};
  return f;
}

class SoftwareCanvasTest : public ::testing::Test {
 protected:
  SoftwareCanvasTest() { form.Load(); }
  ~SoftwareCanvasTest() override { form.Unload(); }

  model::Element& A() { return form.At(0); }
  model::Element& B() { return form.At(1); }
  static void Place(model::Element& e, float l, float t, float w, float h) {
    e.SetLeft(l);
    e.SetTop(t);
    e.SetWidth(w);
    e.SetHeight(h);
  }
  SoftwareCanvas PaintAll() {
    SoftwareCanvas canvas(kCanvasW, kCanvasH, 0);
    PaintForm(form, platform.Screen(), {0, 0, kCanvasW, kCanvasH}, canvas);
    return canvas;
  }

  headless::HeadlessPlatform platform{{kCanvasW * kTpp, kCanvasH * kTpp, kTpp, kTpp}};
  model::Form form{TwoPictureForm()};
};

bool Inside(const model::RectPx& r, int x, int y) {
  return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
}

// ---------------------------------------------------------------------------------------------

struct StretchCase {
  const char* name;
  int pictureW, pictureH;
  model::RectF twips;
  model::RectPx box;  // the box as drawn, clipped to the canvas
};

TEST_F(SoftwareCanvasTest, StretchedPictureFillsExactlyItsBox) {
  const StretchCase cases[] = {
      {"enlarged to an odd size", 2, 2, {45, 60, 105, 75}, {3, 4, 7, 5}},
      {"reduced", 4, 4, {0, 0, 30, 45}, {0, 0, 2, 3}},
      {"edges between pixels round", 2, 2, {50, 67, 100, 80}, {3, 4, 7, 6}},
      {"one pixel", 2, 2, {150, 150, 15, 15}, {10, 10, 1, 1}},
      {"over the canvas's edge", 2, 2, {-30, 150, 120, 60}, {0, 10, 6, 4}},
      {"the whole canvas", 2, 2, {0, 0, kCanvasW * kTpp, kCanvasH * kTpp}, {0, 0, kCanvasW, kCanvasH}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Quadrants in four colours; a reduced picture keeps them in its corners.
    const int pw = c.pictureW, ph = c.pictureH;
    A().SetStretch(true);
    A().SetPicture(MakePicture(pw, ph, [&](int x, int y) {
      return y < ph / 2 ? (x < pw / 2 ? kRed : kGreen) : (x < pw / 2 ? kBlue : kWhite);
    }));
    Place(A(), c.twips.left, c.twips.top, c.twips.width, c.twips.height);
    const SoftwareCanvas canvas = PaintAll();
    int wrong = 0;
    for (int y = 0; y < kCanvasH; ++y) {
      for (int x = 0; x < kCanvasW; ++x) {
        const std::uint32_t p = canvas.At(x, y);
        const bool ok = Inside(c.box, x, y) ? (p == kRed || p == kGreen || p == kBlue || p == kWhite) : p == kBack;
        if (!ok && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p;
      }
    }
    EXPECT_EQ(wrong, 0);
    if (c.twips.left >= 0 && c.box.width >= 2 && c.box.height >= 2) {
      const int r = c.box.left + c.box.width - 1, b = c.box.top + c.box.height - 1;
      EXPECT_EQ(canvas.At(c.box.left, c.box.top), kRed);
      EXPECT_EQ(canvas.At(r, c.box.top), kGreen);
      EXPECT_EQ(canvas.At(c.box.left, b), kBlue);
      EXPECT_EQ(canvas.At(r, b), kWhite);
    }
  }
}

TEST_F(SoftwareCanvasTest, PictureAtOwnSizeIsCopiedPixelForPixelAndClippedByItsBox) {
  A().SetPicture(MakePicture(6, 4, Coded));  // Stretch off: the element takes 6 x 4 pixels
  A().SetLeft(2 * kTpp);
  A().SetTop(3 * kTpp);
  ASSERT_EQ(A().Width(), 6 * kTpp);
  struct BoxCase {
    const char* name;
    float width, height;  // pixels
    int drawnW, drawnH;   // how much of the picture shows
  };
  const BoxCase cases[] = {
      {"its own size", 6, 4, 6, 4},
      {"narrower box clips", 3, 4, 3, 4},
      {"lower box clips", 6, 2, 6, 2},
      {"larger box is not filled", 9, 7, 6, 4},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    A().SetWidth(c.width * kTpp);
    A().SetHeight(c.height * kTpp);
    const SoftwareCanvas canvas = PaintAll();
    const model::RectPx drawn{2, 3, c.drawnW, c.drawnH};
    int wrong = 0;
    for (int y = 0; y < kCanvasH; ++y) {
      for (int x = 0; x < kCanvasW; ++x) {
        const std::uint32_t want = Inside(drawn, x, y) ? Coded(x - 2, y - 3) : kBack;
        if (canvas.At(x, y) != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SoftwareCanvasTest, LaterElementsCoverEarlierOnesAndHiddenOnesShowNothing) {
  A().SetPicture(MakePicture(4, 4, [](int, int) { return kRed; }));
  B().SetPicture(MakePicture(4, 4, [](int, int) { return kGreen; }));
  A().SetLeft(2 * kTpp);
  B().SetLeft(4 * kTpp);  // columns 4 and 5 overlap
  EXPECT_EQ(PaintAll().At(4, 1), kGreen);
  EXPECT_EQ(PaintAll().At(3, 1), kRed);
  B().SetVisible(false);
  EXPECT_EQ(PaintAll().At(4, 1), kRed);
  EXPECT_EQ(PaintAll().At(6, 1), kBack);
  A().SetVisible(false);
  EXPECT_EQ(PaintAll().At(4, 1), kBack);
  // A picture without pixels (sized from its file only) draws nothing.
  A().SetVisible(true);
  A().SetPicture(std::make_shared<model::Picture>("sizes only", 4, 4));
  EXPECT_EQ(PaintAll().At(3, 1), kBack);
}

TEST_F(SoftwareCanvasTest, PaintingTouchesNothingOutsideTheDirtyRectangle) {
  A().SetStretch(true);
  A().SetPicture(MakePicture(3, 3, Coded));
  Place(A(), 1 * kTpp, 1 * kTpp, 10 * kTpp, 8 * kTpp);
  B().SetPicture(MakePicture(5, 5, [](int x, int y) { return Coded(x + 50, y + 50); }));
  B().SetLeft(8 * kTpp);
  B().SetTop(6 * kTpp);
  const SoftwareCanvas full = PaintAll();

  const std::uint32_t kUntouched = 0x12345678;
  const model::RectPx dirties[] = {
      {3, 2, 4, 3},                    // inside A
      {7, 5, 6, 4},                    // across A's and B's edges
      {-5, -5, 9, 8},                  // over the canvas's top-left corner
      {20, 15, 10, 10},                // over its bottom-right corner
      {5, 5, 0, 3},                    // empty
      {0, 0, kCanvasW, kCanvasH},      // everything
  };
  for (const model::RectPx& d : dirties) {
    SCOPED_TRACE(::testing::Message() << "dirty " << d.left << "," << d.top << " " << d.width << "x" << d.height);
    SoftwareCanvas canvas(kCanvasW, kCanvasH, kUntouched);
    PaintForm(form, platform.Screen(), d, canvas);
    int wrong = 0;
    for (int y = 0; y < kCanvasH; ++y) {
      for (int x = 0; x < kCanvasW; ++x) {
        const std::uint32_t want = Inside(d, x, y) ? full.At(x, y) : kUntouched;
        if (canvas.At(x, y) != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A canvas that holds only a part of the window (one pixel more than the dirty rectangle on
// every side here) gets the pixels the whole window's canvas has there, and no others.
TEST_F(SoftwareCanvasTest, ACanvasForAPartOfTheWindowGetsTheWindowsPixelsThere) {
  A().SetStretch(true);
  A().SetPicture(MakePicture(3, 3, Coded));
  Place(A(), 1 * kTpp, 1 * kTpp, 10 * kTpp, 8 * kTpp);
  B().SetPicture(MakePicture(5, 5, [](int x, int y) { return Coded(x + 50, y + 50); }));
  B().SetLeft(8 * kTpp);
  B().SetTop(6 * kTpp);
  const SoftwareCanvas full = PaintAll();

  const std::uint32_t kUntouched = 0x12345678;
  for (const model::RectPx& d : {model::RectPx{3, 2, 4, 3}, model::RectPx{7, 5, 6, 4}, model::RectPx{0, 0, kCanvasW, kCanvasH}, model::RectPx{19, 14, 5, 4}}) {
    SCOPED_TRACE(::testing::Message() << "dirty " << d.left << "," << d.top << " " << d.width << "x" << d.height);
    SoftwareCanvas part(model::RectPx{d.left - 1, d.top - 1, d.width + 2, d.height + 2}, kUntouched);
    PaintForm(form, platform.Screen(), d, part);
    int wrong = 0;
    for (int y = 0; y < part.Height(); ++y) {
      for (int x = 0; x < part.Width(); ++x) {
        const int wx = x + d.left - 1, wy = y + d.top - 1;
        const std::uint32_t want = Inside(d, wx, wy) ? full.At(wx, wy) : kUntouched;
        if (part.At(x, y) != want && ++wrong <= 3) ADD_FAILURE() << "window pixel " << wx << "," << wy;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Rectangles of pixels in buffers whose rows are longer than the buffer is wide (as a
// presenter's buffers and a canvas on them are): a fill or a copy changes exactly the
// rectangle's pixels, row by row at the buffer's stride, and nothing else.

constexpr int kRowsW = 7, kRowsH = 5, kRowsStride = 9;
const std::uint32_t kNotWritten = 0x12345678;

struct PixelRowsCase {
  const char* name;
  model::RectPx r;  // in the buffer's own pixels
};

class PixelRowsTest : public ::testing::TestWithParam<PixelRowsCase> {};

TEST_P(PixelRowsTest, FillAndCopyChangeExactlyTheRectangle) {
  const model::RectPx r = GetParam().r;
  const std::size_t size = static_cast<std::size_t>(kRowsStride) * kRowsH;
  std::vector<std::uint32_t> source(size), filled(size, kNotWritten), copied(size, kNotWritten);
  for (std::size_t i = 0; i < size; ++i) source[i] = Coded(static_cast<int>(i % kRowsStride), static_cast<int>(i / kRowsStride));
  FillPixels(filled.data(), kRowsStride, r, kBlue);
  CopyPixels(source.data(), copied.data(), kRowsStride, r);
  int wrong = 0;
  for (int y = 0; y < kRowsH; ++y) {
    for (int x = 0; x < kRowsStride; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kRowsStride + static_cast<std::size_t>(x);
      const bool in = Inside(r, x, y);
      if (filled[i] != (in ? kBlue : kNotWritten) && ++wrong <= 3) ADD_FAILURE() << "filled pixel " << x << "," << y;
      if (copied[i] != (in ? source[i] : kNotWritten) && ++wrong <= 3) ADD_FAILURE() << "copied pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, PixelRowsTest,
                         ::testing::Values(PixelRowsCase{"Whole", {0, 0, kRowsW, kRowsH}},
                                           PixelRowsCase{"Inner", {1, 1, 3, 2}},
                                           PixelRowsCase{"LastRowToTheEnd", {2, kRowsH - 1, kRowsW - 2, 1}},
                                           PixelRowsCase{"LastColumn", {kRowsW - 1, 0, 1, kRowsH}},
                                           PixelRowsCase{"NoWidth", {2, 2, 0, 3}},
                                           PixelRowsCase{"NoRows", {2, 2, 3, 0}}),
                         [](const ::testing::TestParamInfo<PixelRowsCase>& info) { return info.param.name; });

// A canvas's Fill and CopyFrom take window pixels, whatever part of the window each canvas
// holds and however long its rows: a part away from the window's corner, copied from the
// window's canvas, then copied into a canvas on pixels held elsewhere with longer rows.
TEST(PixelRows, CanvasesFillAndCopyInWindowPixels) {
  SoftwareCanvas window(12, 10);
  for (int y = 0; y < window.Height(); ++y) {
    for (int x = 0; x < window.Width(); ++x) window.Row(y)[x] = Coded(x, y);
  }
  const model::RectPx partArea{5, 4, 6, 5}, copiedArea{6, 5, 3, 2}, filledArea{9, 7, 2, 2};
  SoftwareCanvas part(partArea, kNotWritten);
  part.CopyFrom(window, copiedArea);
  part.Fill(filledArea, kBlue);
  constexpr int kHeldStride = 15;
  std::vector<std::uint32_t> held(static_cast<std::size_t>(kHeldStride) * 10, kNotWritten);
  SoftwareCanvas onHeld(held.data(), 12, 10, kHeldStride);
  onHeld.CopyFrom(part, partArea);

  int wrong = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < kHeldStride; ++x) {
      const std::uint32_t want = Inside(filledArea, x, y)   ? kBlue
                                 : Inside(copiedArea, x, y) ? Coded(x, y)
                                                            : kNotWritten;
      if (Inside(partArea, x, y) && part.At(x - partArea.left, y - partArea.top) != want && ++wrong <= 3) {
        ADD_FAILURE() << "part's window pixel " << x << "," << y;
      }
      if (held[static_cast<std::size_t>(y) * kHeldStride + static_cast<std::size_t>(x)] != want && ++wrong <= 3) {
        ADD_FAILURE() << "held pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------------------------
// Boxes far off any display: kept within the pixel edge limit, so that no sum of an edge and a
// length, or difference of two edges, overflows an int anywhere the painter uses them.

constexpr int kLimit = model::kPixelEdgeLimit;
constexpr int kIntMax = std::numeric_limits<int>::max(), kIntMin = std::numeric_limits<int>::min();

// The rectangle's far edges are within the limit (formed in 64 bits to see it when they are not).
void ExpectWithinLimit(const model::RectPx& r) {
  for (long long edge : {static_cast<long long>(r.left), static_cast<long long>(r.top),
                         static_cast<long long>(r.left) + r.width, static_cast<long long>(r.top) + r.height}) {
    EXPECT_LE(edge, kLimit);
    EXPECT_GE(edge, -kLimit);
  }
}

TEST(PixelRectangles, TwipsBoxesRoundEdgeByEdgeAndStopAtTheLimit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    model::RectF twips;
    model::RectPx want;  // at 15 twips per pixel
  };
  const Case cases[] = {
      {"ordinary", {45, 60, 105, 75}, {3, 4, 7, 5}},
      {"halves round away from zero", {-30, -7.5f, 120, 60}, {-2, -1, 8, 5}},
      {"negative size kept", {150, 150, -45, -30}, {10, 10, -3, -2}},
      {"3e10 twips to the right", {3e10f, 0, 15, 15}, {kLimit, 0, 0, 1}},
      {"from -3e10 to 3e10 twips", {-3e10f, -3e10f, 6e10f, 6e10f}, {-kLimit, -kLimit, 2 * kLimit, 2 * kLimit}},
      {"FLT_MAX wide", {0, 0, FLT_MAX, FLT_MAX}, {0, 0, kLimit, kLimit}},
      {"from -FLT_MAX to 0", {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX}, {-kLimit, -kLimit, kLimit, kLimit}},
      {"infinite", {-inf, 0, inf, inf}, {-kLimit, 0, kLimit, kLimit}},  // -inf + inf is not a number
      {"not a number", {nan, 15, nan, 15}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::RectPx got = model::ToPixels(c.twips, kTpp, kTpp);
    EXPECT_EQ(got, c.want) << got.left << "," << got.top << " " << got.width << "x" << got.height;
    ExpectWithinLimit(got);
    const model::RectPx box = PixelBox(c.twips, {0, 0, kTpp, kTpp});
    EXPECT_EQ(box.width, std::max(0, c.want.width));
    EXPECT_EQ(box.height, std::max(0, c.want.height));
  }
}

TEST(PixelRectangles, IntersectAndUnionNeverOverflow) {
  struct Case {
    const char* name;
    model::RectPx a, b, intersection, both;
  };
  const Case cases[] = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
      {"apart", {0, 0, 2, 2}, {5, 6, 1, 1}, {5, 6, 0, 0}, {0, 0, 6, 7}},
      {"one empty", {0, 0, 0, 0}, {3, 4, 5, 6}, {3, 4, 0, 0}, {3, 4, 5, 6}},
      {"right edge past INT_MAX", {kIntMax - 10, 0, 100, 1}, {0, 0, kIntMax, 1}, {kLimit, 0, 0, 0},
       {0, 0, kLimit, 1}},
      {"both past INT_MAX", {kIntMax - 10, kIntMax - 10, 100, 100}, {kIntMax - 20, kIntMax - 20, 100, 100},
       {kLimit, kLimit, 0, 0}, {kLimit, kLimit, 0, 0}},
      {"from INT_MIN to INT_MAX", {kIntMin, kIntMin, 10, 10}, {kIntMax - 10, kIntMax - 10, 10, 10},
       {kLimit, kLimit, 0, 0}, {-kLimit, -kLimit, 2 * kLimit, 2 * kLimit}},
      {"empty beside one past INT_MAX", {0, 0, 0, 0}, {kIntMax - 10, 0, 100, 1}, {kLimit, 0, 0, 0},
       {kLimit, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool swapped : {false, true}) {
      const model::RectPx& a = swapped ? c.b : c.a;
      const model::RectPx& b = swapped ? c.a : c.b;
      const model::RectPx meet = model::Intersect(a, b), both = model::Union(a, b);
      EXPECT_EQ(meet, c.intersection) << meet.left << "," << meet.top << " " << meet.width << "x" << meet.height;
      EXPECT_EQ(both, c.both) << both.left << "," << both.top << " " << both.width << "x" << both.height;
      ExpectWithinLimit(meet);
      ExpectWithinLimit(both);
    }
  }
}

// A stretched picture 2^31 pixels across: the canvas sees the pixels under its middle.
TEST_F(SoftwareCanvasTest, StretchedPictureFarLargerThanAnyDisplayPaintsItsMiddle) {
  A().SetStretch(true);
  // Quadrants; the canvas lies just right of and below the box's centre, in the white one.
  A().SetPicture(MakePicture(2, 2, [](int x, int y) {
    return y == 0 ? (x == 0 ? kRed : kGreen) : (x == 0 ? kBlue : kWhite);
  }));
  Place(A(), -3e10f, -3e10f, 6e10f, 6e10f);
  const SoftwareCanvas canvas = PaintAll();
  int wrong = 0;
  for (int y = 0; y < kCanvasH; ++y) {
    for (int x = 0; x < kCanvasW; ++x) {
      if (canvas.At(x, y) != kWhite && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------------------------
// Decoding.

std::string WriteTemp(const std::string& name, const std::vector<unsigned char>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

void Put16(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<unsigned char>(x);
  v[at + 1] = static_cast<unsigned char>(x >> 8);
}
void Put32(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x) {
  Put16(v, at, x);
  Put16(v, at + 2, x >> 16);
}

// A bitmap file: 40-byte header, `palette` (BGRX quads) and `rows` exactly as stored.
std::vector<unsigned char> Bitmap(int w, int h, int bits, const std::vector<unsigned char>& palette,
                                  const std::vector<unsigned char>& rows) {
  std::vector<unsigned char> f(54, 0);
  f[0] = 'B';
  f[1] = 'M';
  const std::uint32_t offset = 54 + static_cast<std::uint32_t>(palette.size());
  Put32(f, 2, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(f, 10, offset);
  Put32(f, 14, 40);
  Put32(f, 18, static_cast<std::uint32_t>(w));
  Put32(f, 22, static_cast<std::uint32_t>(h));
  Put16(f, 26, 1);
  Put16(f, 28, static_cast<std::uint32_t>(bits));
  Put32(f, 46, static_cast<std::uint32_t>(palette.size() / 4));
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

TEST(PicturePixels, BitmapsDecodeRowsPaletteAndPadding) {
  // Palette: 0 red, 1 green, 2 blue, 3 white (stored blue, green, red, 0).
  const std::vector<unsigned char> palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
    std::vector<std::vector<std::uint32_t>> rows;  // top row first
  };
  const Case cases[] = {
      // 3 x 2, 8 bits, bottom row stored first, each row padded to 4 bytes.
      {"8-bit bottom-up", Bitmap(3, 2, 8, palette, {2, 3, 0, 0xEE, 0, 1, 2, 0xEE}),
       {{kRed, kGreen, kBlue}, {kBlue, kWhite, kRed}}},
      // 3 x 2, 8 bits, top row first (negative height).
      {"8-bit top-down", Bitmap(3, -2, 8, palette, {2, 3, 0, 0xEE, 0, 1, 2, 0xEE}),
       {{kBlue, kWhite, kRed}, {kRed, kGreen, kBlue}}},
      // 3 x 1, 4 bits: nibbles high first.
      {"4-bit", Bitmap(3, 1, 4, palette, {0x31, 0x20, 0, 0}), {{kWhite, kGreen, kBlue}}},
      // 2 x 2, 24 bits (blue, green, red), rows padded from 6 to 8 bytes.
      {"24-bit", Bitmap(2, 2, 24, {}, {255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}),
       {{Bgra(0, 255, 0), Bgra(0, 0, 255)}, {kWhite, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = headless::DecodePictureFile(WriteTemp("toddle_canvas_test.bmp", c.file), "t.bmp");
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->HeightPx(), static_cast<int>(c.rows.size()));
    ASSERT_EQ(picture->WidthPx(), static_cast<int>(c.rows[0].size()));
    for (int y = 0; y < picture->HeightPx(); ++y) {
      for (int x = 0; x < picture->WidthPx(); ++x) {
        EXPECT_EQ(picture->At(x, y), c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
            << "pixel " << x << "," << y;
      }
    }
  }
  // Truncated pixel data and compressed bitmaps are refused, not read past the end.
  std::vector<unsigned char> truncated = Bitmap(3, 2, 8, palette, {2, 3, 0, 0xEE, 0, 1, 2, 0xEE});
  truncated.resize(truncated.size() - 3);
  EXPECT_EQ(headless::DecodePictureFile(WriteTemp("toddle_canvas_test.bmp", truncated), "t.bmp"), nullptr);
  std::vector<unsigned char> compressed = Bitmap(3, 2, 8, palette, {2, 3, 0, 0xEE, 0, 1, 2, 0xEE});
  Put32(compressed, 30, 1);  // BI_RLE8
  EXPECT_EQ(headless::DecodePictureFile(WriteTemp("toddle_canvas_test.bmp", compressed), "t.bmp"), nullptr);
}

TEST(PicturePixels, GifDecodesItsFirstImageOnTheLogicalScreen) {
  // A 4 x 3 screen with background index 3 (white), and a 2 x 2 image at 1,1.
  const std::string path = ::testing::TempDir() + "toddle_canvas_test.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, 4, 3, 2, 3, map), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 1, 1, 2, 2, false, nullptr), GIF_OK);
  GifPixelType row0[] = {0, 1}, row1[] = {2, 0};
  ASSERT_EQ(EGifPutLine(gif, row0, 2), GIF_OK);
  ASSERT_EQ(EGifPutLine(gif, row1, 2), GIF_OK);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);

  const auto picture = headless::DecodePictureFile(path, "t.gif");
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->WidthPx(), 4);
  ASSERT_EQ(picture->HeightPx(), 3);
  const std::uint32_t want[3][4] = {{kWhite, kWhite, kWhite, kWhite},
                                    {kWhite, kRed, kGreen, kWhite},
                                    {kWhite, kBlue, kRed, kWhite}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(picture->At(x, y), want[y][x]) << "pixel " << x << "," << y;
  }
}

// The program's own pictures: decoded only when asked, to the sizes their headers give, the
// sprite on the background colour of the picture set.
TEST(PicturePixels, HeadlessModelDecodesThePictureSetWhenAsked) {
  headless::HeadlessPlatform platform;
  EXPECT_EQ(std::dynamic_pointer_cast<const PixelPicture>(platform.LoadPicture("walk1.bmp")), nullptr);
  platform.SetDecodePixels(true);
  const std::uint32_t background = Bgra(4, 2, 4);
  for (const char* file : {"walk1.bmp", "walk13.bmp", "BYE2.bmp", "title.gif", "preview.gif"}) {
    SCOPED_TRACE(file);
    const auto scalable = std::dynamic_pointer_cast<const ScalablePicture>(platform.LoadPicture(file));
    ASSERT_NE(scalable, nullptr);
    const PixelPicture* picture = scalable->At(96);
    ASSERT_NE(picture, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(headless::ReadPictureSize(std::string(TODDLE_PICTURES_DIR) + "/" + file, w, h));
    EXPECT_EQ(picture->WidthPx(), w);
    EXPECT_EQ(picture->HeightPx(), h);
    if (std::string(file) != "preview.gif") {
      EXPECT_EQ(picture->At(0, 0), background);
    }
    int drawn = 0;
    for (std::uint32_t p : picture->Pixels()) drawn += p != background;
    EXPECT_GT(drawn, w * h / 10) << "hardly anything but background";
  }
  // Icons and cursors draw nothing.
  const model::PicturePtr icon = platform.LoadPicture("toddle.ico");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->WidthPx(), 32);
  const auto drawnIcon = std::dynamic_pointer_cast<const ScalablePicture>(icon);
  EXPECT_TRUE(!drawnIcon || !drawnIcon->At(96));
}

// A picture at the display's scale: at 200 % its render at twice the pixels, exactly; at
// 150 % that render scaled down once to 1.5 times the designed size, smoothed (colours between
// the render's appear) yet close to it; at 300 %, past every render, the 2x render grown with
// hard pixel edges (no colour that is not the render's).
TEST(PicturePixels, ScaledPicturesComeFromTheNearestLargerRender) {
  headless::HeadlessPlatform platform;
  platform.SetDecodePixels(true);
  const auto walk = std::dynamic_pointer_cast<const ScalablePicture>(platform.LoadPicture("walk5.bmp"));
  ASSERT_NE(walk, nullptr);
  const auto render = headless::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/walk5_2x.gif", "walk5_2x.gif");
  ASSERT_NE(render, nullptr);
  std::set<std::uint32_t> renderColours(render->Pixels().begin(), render->Pixels().end());

  const PixelPicture* at2 = walk->At(192);
  ASSERT_NE(at2, nullptr);
  EXPECT_EQ(at2->WidthPx(), 2 * walk->WidthPx());
  EXPECT_EQ(at2->Pixels(), render->Pixels());

  const PixelPicture* at15 = walk->At(144);
  ASSERT_NE(at15, nullptr);
  EXPECT_EQ(at15->WidthPx(), static_cast<int>(std::lround(1.5 * walk->WidthPx())));
  EXPECT_EQ(at15->HeightPx(), static_cast<int>(std::lround(1.5 * walk->HeightPx())));
  int blended = 0;
  for (std::uint32_t p : at15->Pixels()) blended += renderColours.count(p) == 0;
  EXPECT_GT(blended, 0) << "no smoothing at 150 %";
  EXPECT_EQ(walk->At(144), at15) << "made again at the same scale";

  const PixelPicture* at3 = walk->At(288);
  ASSERT_NE(at3, nullptr);
  EXPECT_EQ(at3->WidthPx(), 3 * walk->WidthPx());
  for (std::uint32_t p : at3->Pixels()) ASSERT_EQ(renderColours.count(p), 1u) << std::hex << p;
  EXPECT_EQ(at3->At(0, 0), render->At(0, 0));
}

}  // namespace
}  // namespace toddle::raster
