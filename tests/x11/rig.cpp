// The X11 tests' rig: a private Xvfb per test, and what an X window shows.
#include "rig.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace toddle::x11test {

// --- X server -----------------------------------------------------------------------------

XServer::XServer(const std::string& screen, const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The script prints ":N PID" once the server takes connections; by then it has become the
  // server, so PID is the child's own. Its own messages (a server that would not start) go to
  // the test's standard error.
  std::vector<std::string> argv = {"bash", TODDLE_XSERVER, "--screen", screen, "--"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  Process::Setup setup;
  setup.ownGroup = true;
  setup.stdoutFd = fds[1];
  process_ = std::make_unique<Process>(argv, setup);
  close(fds[1]);
  const std::string line = ReadLine(fds[0], 20s);
  close(fds[0]);
  std::istringstream words(line);
  std::string name;
  long pid = 0;
  if (!(words >> name >> pid) || name.size() < 2 || name[0] != ':' || pid != process_->Pid()) return;
  name_ = name;
  display_ = XOpenDisplay(name_.c_str());
}

XServer::~XServer() {
  if (display_) XCloseDisplay(display_);
}

// --- Pixels -------------------------------------------------------------------------------

namespace {

// A component of a pixel value under a visual's mask, as the top bits of an 8-bit value.
std::uint32_t Component(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while ((mask >> (shift + bits)) & 1) ++bits;
  const std::uint32_t value = static_cast<std::uint32_t>((pixel & mask) >> shift);
  return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
}

// What a window shows now as its visual's own pixel values, top row first; false when it cannot
// be read (gone, or unmapped).
struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<unsigned long> values;
  unsigned long masks[3] = {0, 0, 0};  // red, green, blue
};

bool ReadScreenPixels(Display* display, Window window, ScreenPixels& out) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  out = {a.width, a.height, {}, {a.visual->red_mask, a.visual->green_mask, a.visual->blue_mask}};
  out.values.reserve(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) out.values.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

Frame Grab(Display* display, Window window) {
  ScreenPixels s;
  if (!ReadScreenPixels(display, window, s)) return {};
  Frame f{s.width, s.height, {}};
  f.pixels.reserve(s.values.size());
  for (const unsigned long p : s.values) {
    f.pixels.push_back(Component(p, s.masks[0]) << 16 | Component(p, s.masks[1]) << 8 | Component(p, s.masks[2]));
  }
  return f;
}

long OffScale(Display* display, Window window, const Frame& expected) {
  ScreenPixels s;
  const long all = static_cast<long>(expected.pixels.size());
  if (!ReadScreenPixels(display, window, s) || s.width != expected.width || s.height != expected.height) return all;
  long off = 0;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const unsigned long mask = s.masks[c];
      if (!mask) continue;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const double top = static_cast<double>(mask >> shift);  // 2^n - 1
      const double component = (expected.pixels[i] >> (8 * (2 - c))) & 0xFF;
      const double held = static_cast<double>((s.values[i] & mask) >> shift);
      if (std::abs(held - component * top / 255.0) >= 1.0) {
        ++off;
        break;
      }
    }
  }
  return off;
}

Window WindowOfProcess(Display* display, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return None;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid) {
      found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace toddle::x11test
