// The X11 tests' rig.
#include "rig.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "host/drawing.h"
#include "host/headless/headless_platform.h"
#include "host/pixels/cairo_text.h"
#include "host/pixels/picture_pixels.h"
#include "host/software_canvas.h"
#include "saver/sc2.h"
#include "startup/module1.h"

extern char** environ;

namespace toddle::x11test {

bool WaitFor(const std::function<bool()>& done, Ms within) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// --- Processes ----------------------------------------------------------------------------

Process::Process(const std::vector<std::string>& argv, const Setup& setup) : ownGroup_(setup.ownGroup) {
  // The environment: this process's, with the given entries in place of those of the same name.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& s : setup.env) replaced = replaced || s.substr(0, s.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), setup.env.begin(), setup.env.end());
  std::vector<char*> envp, args;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!setup.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (setup.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, setup.stdoutFd, 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup_) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  if (!Started() || Ended()) return;
  Signal(SIGTERM);
  if (!WaitFor([&] { return Ended(); }, 2s)) {
    Signal(SIGKILL);
    WaitFor([&] { return Ended(); }, 5s);
  }
}

void Process::Signal(int signal) const {
  if (Started() && !ended_) kill(ownGroup_ ? -pid_ : pid_, signal);
}

bool Process::Ended() {
  if (!Started()) return true;
  if (ended_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  killedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (ownGroup_) kill(-pid_, SIGKILL);  // whatever it started goes with it
  return true;
}

std::optional<int> Process::ExitStatus(Ms within) {
  if (!WaitFor([&] { return Ended(); }, within) || killedBy_) return std::nullopt;
  return status_;
}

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
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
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

Frame Quantized(Frame frame, int redBits, int greenBits, int blueBits) {
  const std::uint32_t keep = (0xFFu << (8 - redBits) & 0xFF) << 16 | (0xFFu << (8 - greenBits) & 0xFF) << 8 |
                             (0xFFu << (8 - blueBits) & 0xFF);
  for (std::uint32_t& p : frame.pixels) p &= keep;
  return frame;
}

bool SavePng(const Frame& frame, const std::string& path) {
  const std::string ppm = path + ".ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (std::uint32_t p : frame.pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }
  Process convert({"convert", ppm, path}, {{}, false, "/dev/null"});
  const bool ok = convert.ExitStatus(30s) == 0;
  std::remove(ppm.c_str());
  return ok;
}

namespace {

// The saver on the headless model at a size, after `ticks` ticks, with real pictures.
struct HeadlessSaver {
  HeadlessSaver(int width, int height, int ticks, int dpi = 96) {
    platform.SetScreenPixels(width, height, 15);
    platform.SetDisplayDpi(dpi);
    platform.SetDecodePixels(true);
    platform.SetCommandLine(u"/s");
    run = std::make_unique<ProgramRun>();
    for (int i = 0; i < ticks; ++i) platform.TickTimers(run->program.sc2());
  }
  host::HeadlessPlatform platform;
  std::unique_ptr<ProgramRun> run;
};

}  // namespace

Frame ExpectedSaver(int width, int height, int ticks, int dpi) {
  HeadlessSaver saver(width, height, ticks, dpi);
  host::SoftwareCanvas canvas(width, height);
  host::CairoTextPainter text;
  host::PaintForm(saver.run->program.sc2(), saver.platform.PaintMetrics(), {0, 0, width, height}, canvas, &text,
                  dpi);
  Frame f{width, height, {}};
  for (std::uint32_t p : canvas.Pixels()) f.pixels.push_back(p & 0xFFFFFF);
  return f;
}

Box CreditTextArea(int width, int height) {
  HeadlessSaver saver(width, height, 1);
  const host::Element& credit = saver.run->program.sc2().Credit();
  const host::RectPx r = host::TextArea(credit, host::PixelBox(credit, saver.platform.Screen()));
  return {r.left, r.top, r.width, r.height};
}

int LitPixels(const Frame& frame, const Box& box) {
  int lit = 0;
  for (int y = std::max(0, box.top); y < std::min(frame.height, box.top + box.height); ++y) {
    for (int x = std::max(0, box.left); x < std::min(frame.width, box.left + box.width); ++x) {
      if (frame.At(x, y) != 0) ++lit;
    }
  }
  return lit;
}

long Differences(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return static_cast<long>(std::max(a.pixels.size(), b.pixels.size()));
  long n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

namespace {

// The animation's frame pictures, decoded once.
// The animation's frame pictures: the designed files (scale 1) or their renders at twice the
// pixels (scale 2).
std::vector<std::shared_ptr<const host::PixelPicture>> LoadFramePictures(int scale) {
  std::vector<std::shared_ptr<const host::PixelPicture>> all;
  for (const char* name : {"walk1", "walk2", "walk3", "walk4", "walk5", "walk6", "walk7", "walk8", "walk9", "walk10",
                           "walk11", "walk12", "walk13", "walk14", "walk15", "walk16", "BYE1", "BYE2", "BYE3"}) {
    const std::string file = std::string(name) + (scale == 2 ? "_2x.gif" : ".bmp");
    if (auto p = host::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/" + file, name)) all.push_back(p);
  }
  return all;
}

const std::vector<std::shared_ptr<const host::PixelPicture>>& FramePictures(int scale) {
  static const auto designed = LoadFramePictures(1);
  static const auto doubled = LoadFramePictures(2);
  return scale == 2 ? doubled : designed;
}

// The source pixel under destination pixel i of n when `source` pixels are spread over n
// (the nearest-pixel scaling of a stretched picture; i itself when n == source).
int Sampled(int i, int n, int source) { return static_cast<int>((2LL * i + 1) * source / (2LL * n)); }

}  // namespace

std::string SpritePicture(const Frame& frame, Box* where, int scale) {
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.At(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return "";
  const int w = right - left + 1, h = bottom - top + 1;
  for (const auto& picture : FramePictures(scale)) {
    bool same = true;
    for (int y = 0; y < h && same; ++y) {
      const int py = Sampled(y, h, picture->HeightPx());
      for (int x = 0; x < w && same; ++x) {
        same = (picture->At(Sampled(x, w, picture->WidthPx()), py) & 0xFFFFFF) == frame.At(left + x, top + y);
      }
    }
    if (same) {
      if (where) *where = {left, top, w, h};
      return picture->Name();
    }
  }
  return "";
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

std::vector<pid_t> ProcessesOf(const std::string& path) {
  std::vector<pid_t> found;
  struct stat program {};
  if (stat(path.c_str(), &program) != 0) return found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat exe {};
    if (stat(("/proc/" + name + "/exe").c_str(), &exe) == 0 && exe.st_dev == program.st_dev &&
        exe.st_ino == program.st_ino && ProcessRunning(static_cast<pid_t>(std::stol(name)))) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  closedir(proc);
  return found;
}

bool ProcessRunning(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The state follows the program's name, which is in parentheses and may hold any character.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

std::string EnvironmentOf(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0')) {
    if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
  }
  return "";
}

std::string HackPath() { return TODDLE_HACK; }

TempDir::TempDir() {
  char name[] = "/tmp/toddle-x11.XXXXXX";
  if (mkdtemp(name)) path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace toddle::x11test
