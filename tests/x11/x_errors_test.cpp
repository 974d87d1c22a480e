// The hack's X error handlers on a private Xvfb: the errors that a window destroyed by another
// program causes in the hack's requests pass quietly; any other error is one line on standard
// error with the program's name, and the program goes on; an ErrorTrap catches its own
// requests' errors silently.
// GoogleTest before Xlib's headers (through rig.h), whose Bool macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "rig.h"
#include "backends/x11/x_errors.h"
// clang-format on
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace toddle::x11test {
namespace {

// What `run` writes on standard error (descriptor 2, where the handlers write).
std::string StandardErrorOf(const std::function<void()>& run) {
  std::FILE* file = std::tmpfile();
  if (!file) return "(no temporary file)";
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fileno(file), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// The hack's side: the rig's connection, with the hack's handlers installed for the test
// (Xlib's own handlers are back for the next test). A window of the connection's own, and one
// that another client made and destroyed.
class XErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    previous_ = XSetErrorHandler(nullptr);
    previousIo_ = XSetIOErrorHandler(nullptr);
    x11::InstallErrorHandlers();
    live_ = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 64, 64, 0, 0, 0);
    Display* other = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(other, nullptr);
    gone_ = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 64, 64, 0, 0, 0);
    XSync(other, False);
    XDestroyWindow(other, gone_);
    XCloseDisplay(other);
    XSync(D(), False);
  }
  void TearDown() override {
    XSetErrorHandler(previous_);
    XSetIOErrorHandler(previousIo_);
  }

  Display* D() { return server_.Connection(); }

  // Whatever happened before, the connection still works.
  bool StillWorks() {
    XWindowAttributes a{};
    return XGetWindowAttributes(D(), live_, &a) && a.width == 64;
  }

  XServer server_;
  XErrorHandler previous_ = nullptr;
  XIOErrorHandler previousIo_ = nullptr;
  Window live_ = 0, gone_ = 0;
};

// Requests that fail, as the hack might make them.
using Requests = void (*)(Display* display, Window live, Window gone);

// An image of depth 8 put to a 24-bit window.
void PutImageOfAnotherDepth(Display* d, Window live, Window) {
  static char data[4 * 4] = {};
  XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 8, ZPixmap, 0, data, 4, 4, 8, 0);
  XPutImage(d, live, DefaultGC(d, DefaultScreen(d)), image, 0, 0, 0, 0, 4, 4);
  image->data = nullptr;
  XDestroyImage(image);
}

// (The pixmap is never made, so there is nothing to free.)
void PixmapOfNoWidth(Display* d, Window live, Window) {
  XCreatePixmap(d, live, 0, 8, static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
}

// What the hack does with its target window, on one that has gone.
void SelectAndMap(Display* d, Window, Window gone) {
  XSelectInput(d, gone, ExposureMask | StructureNotifyMask);
  XMapRaised(d, gone);
  XDestroyWindow(d, gone);
}

void Attributes(Display* d, Window, Window gone) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, gone, &a);
}

// The window image's GC made on the window, an image put, the GC freed.
void PutWithItsGc(Display* d, Window, Window gone) {
  const GC gc = XCreateGC(d, gone, 0, nullptr);
  static char data[4 * 4 * 4] = {};
  XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), static_cast<unsigned>(DefaultDepth(d, 0)),
                               ZPixmap, 0, data, 4, 4, 32, 0);
  XPutImage(d, gone, gc, image, 0, 0, 0, 0, 4, 4);
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(d, gc);
}

// The invisible pointer: a bitmap made on the window, a cursor of it, defined and freed.
void InvisiblePointer(Display* d, Window, Window gone) {
  const char empty = 0;
  const Pixmap blank = XCreateBitmapFromData(d, gone, &empty, 1, 1);
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
  XFreePixmap(d, blank);
  XDefineCursor(d, gone, cursor);
  XUndefineCursor(d, gone);
  XFreeCursor(d, cursor);
}

struct ErrorCase {
  const char* name;
  Requests requests;
  const char* written;  // on standard error; empty: nothing
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class XErrorsReportTest : public XErrorsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(XErrorsReportTest, WritesOnlyWhatAGoneWindowDoesNotExplain) {
  const std::string written = StandardErrorOf([&] {
    GetParam().requests(D(), live_, gone_);
    XSync(D(), False);
  });
  EXPECT_EQ(written, GetParam().written);
  EXPECT_TRUE(StillWorks());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, XErrorsReportTest,
    ::testing::Values(
        ErrorCase{"BadMatch", PutImageOfAnotherDepth,
                  "toddle: X error: BadMatch (invalid parameter attributes), request X_PutImage\n"},
        ErrorCase{"BadValue", PixmapOfNoWidth,
                  "toddle: X error: BadValue (integer parameter out of range for operation), request "
                  "X_CreatePixmap\n"},
        ErrorCase{"GoneWindowSelectedMappedDestroyed", SelectAndMap, ""},
        ErrorCase{"GoneWindowsAttributes", Attributes, ""},
        ErrorCase{"GoneWindowsGcAndImage", PutWithItsGc, ""},
        ErrorCase{"GoneWindowsInvisiblePointer", InvisiblePointer, ""}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(XErrorsTest, ATrapCatchesItsRequestsErrorsSilentlyAndOnlyThose) {
  bool failed = false, clean = true;
  const std::string written = StandardErrorOf([&] {
    {
      x11::ErrorTrap trap(D());
      PutImageOfAnotherDepth(D(), live_, gone_);
      failed = trap.Failed();
    }
    {
      x11::ErrorTrap trap(D());
      XMapWindow(D(), live_);
      clean = !trap.Failed();
    }
    {
      // Not asked: the error still comes back to this trap.
      x11::ErrorTrap trap(D());
      PixmapOfNoWidth(D(), live_, gone_);
    }
    {
      // An inner trap's error is not the outer one's.
      x11::ErrorTrap outer(D());
      {
        x11::ErrorTrap inner(D());
        PixmapOfNoWidth(D(), live_, gone_);
        EXPECT_TRUE(inner.Failed());
      }
      EXPECT_FALSE(outer.Failed());
    }
    // After the traps, errors are written again.
    PixmapOfNoWidth(D(), live_, gone_);
    XSync(D(), False);
  });
  EXPECT_TRUE(failed);
  EXPECT_TRUE(clean);
  EXPECT_EQ(written,
            "toddle: X error: BadValue (integer parameter out of range for operation), request X_CreatePixmap\n");
  EXPECT_TRUE(StillWorks());
}

}  // namespace
}  // namespace toddle::x11test
