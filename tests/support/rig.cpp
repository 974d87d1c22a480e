// What the tests of the Linux hack share.
#include "support/rig.h"

#include <dirent.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "model/drawing.h"
#include "backends/headless/headless_platform.h"
#include "raster/rendered_text.h"
#include "raster/picture_pixels.h"
#include "raster/software_canvas.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

// Process copies this process's environment from here, so each child starts with what the test has
// set through its Environment objects.
extern char** environ;

namespace toddle::testrig {

// Reads the file whole, bytes as they are; when it cannot be opened the copy inserts nothing and
// the result is an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

LineProgram::LineProgram(const std::vector<std::string>& argv, Process::Setup setup) {
  int in[2], out[2];
  // Both pipes are close-on-exec so the parent's ends do not leak into the child; the child's ends
  // reach fds 0 and 1 through dup2 in the spawn's file actions, which clears that flag on the
  // copy.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  setup.stdinFd = in[0];
  setup.stdoutFd = out[1];
  process_ = std::make_unique<Process>(argv, setup);
  // The parent drops the child's ends at once; otherwise a read of answers_ would never see end of
  // file after the child exits, since the parent would still hold a writer.
  close(in[0]);
  close(out[1]);
  commands_ = in[1];
  answers_ = out[0];
}

LineProgram::~LineProgram() {
  // Closing the command pipe first gives the child end of input, so a program that runs until
  // stdin ends can exit before the 5 s wait; the answers pipe is closed only after that wait.
  if (commands_ >= 0) close(commands_);
  if (process_) process_->ExitStatus(5s);
  if (answers_ >= 0) close(answers_);
}

std::string LineProgram::Read(Ms within) { return answers_ >= 0 ? ReadLine(answers_, within) : ""; }

std::string LineProgram::Ask(const std::string& command, Ms within) {
  const std::string line = command + "\n";
  // A failed or short write returns an empty answer without reading, so a stale line is never
  // taken as the reply to this command.
  if (commands_ < 0 || write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
  return Read(within);
}

// The parent's PID of a process; 0 when it has gone.
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A process that has gone has no stat file, so the first line cannot be read and 0 comes back.
  if (!std::getline(in, line)) return 0;
  // The parent follows the state, which follows the program's name in parentheses.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  std::string state;
  long parent = 0;
  return rest >> state >> parent ? static_cast<pid_t>(parent) : 0;
}

std::string ReadLine(int fd, Ms within) {
  std::string line;
  // Reading one byte at a time never consumes past the newline, so the next call starts at the
  // next line; the 200 ms poll lets the deadline be checked even when nothing arrives.
  pollfd p{fd, POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char c;
    // At end of file POLLHUP wakes the poll and read returns 0, ending the loop; the newline
    // itself is dropped, and a deadline reached mid-line returns the partial line.
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

bool WaitFor(const std::function<bool()>& done, Ms within) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    // The condition is tested before the deadline, so a condition already true is reported even
    // with a zero `within`.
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
    // An entry of the environment is dropped when any setup entry has the same name, then all
    // setup entries are appended: with {"HOME=/x"}, the inherited HOME goes and HOME=/x is added
    // last.
    for (const std::string& s : setup.env) replaced = replaced || s.substr(0, s.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), setup.env.begin(), setup.env.end());
  std::vector<char*> envp, args;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawnp takes non-const char pointers, so the arguments are copied; env and argCopy must
  // outlive the spawn because envp and args point into them.
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order: stdin starts as /dev/null, the output file then takes fd 1 and is
  // copied to 2, and a given stdoutFd or stdinFd replaces fd 1 or 0 afterwards, leaving stderr on
  // the output file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!setup.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (setup.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, setup.stdoutFd, 1);
  if (setup.stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, setup.stdinFd, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The child gets an empty signal mask and default handling of these four signals, so SIGTERM
  // from Signal or the destructor ends it even when the test process blocks or ignores them.
  for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup_) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // A process group of 0 makes the child lead a group of its own id, which Signal and Ended
    // reach as -pid_.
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
  // SIGTERM first, then SIGKILL if the process has not been reaped within 2 s; Ended does the
  // reaping inside WaitFor.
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
  // A child can be waited for only once, so the outcome is kept in ended_, status_ and killedBy_:
  // status_ is -1 unless it exited normally, killedBy_ the signal that ended it or 0.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  killedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Once the leader is reaped, anything it started that stayed in its group is killed too.
  if (ownGroup_) kill(-pid_, SIGKILL);  // whatever it started goes with it
  return true;
}

std::optional<int> Process::ExitStatus(Ms within) {
  // No status on timeout or when a signal ended the process, so a 0 is a real exit of 0.
  if (!WaitFor([&] { return Ended(); }, within) || killedBy_) return std::nullopt;
  return status_;
}

std::vector<pid_t> ProcessesOf(const std::string& path) {
  std::vector<pid_t> found;
  struct stat program {};
  if (stat(path.c_str(), &program) != 0) return found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // Only all-digit names in /proc are processes; the others are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat exe {};
    // Matching the device and inode of the followed exe link finds processes of this very file
    // whatever path started them; a process whose exe cannot be stat'ed, or that is a zombie, is
    // left out.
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
  // The state is two characters past the last ')', after a space; Z (zombie) and X (dead) count as
  // not running.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

long ContextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long sum = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    long n = 0;
    // Voluntary and involuntary switches are summed; a process that has gone gives 0.
    if (words >> key >> n && (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")) sum += n;
  }
  return sum;
}

std::string EnvironmentOf(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0')) {
    // Matching "name=" at the start avoids taking NAME2 for NAME; a missing variable and one set
    // to empty both give "".
    if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
  }
  return "";
}

// --- Pixels -------------------------------------------------------------------------------

Frame Quantized(Frame frame, int redBits, int greenBits, int blueBits) {
  // Each channel keeps its top bits: with redBits 5, 0xFF << 3 is 0x7F8, masked to 0xF8 and moved
  // to bits 16-23; 8 bits keeps 0xFF. The top byte of every pixel is cleared as well.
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
  // True only when convert exits with 0 within 30 s; the PPM is removed either way.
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
    run = std::make_unique<program::ProgramRun>();
    // The screen, dpi and command line are set before ProgramRun is made, and the timers are
    // ticked only afterwards.
    for (int i = 0; i < ticks; ++i) platform.TickTimers(run->program.sc2());
  }
  headless::HeadlessPlatform platform;
  std::unique_ptr<program::ProgramRun> run;
};

}  // namespace

Frame ExpectedSaver(int width, int height, int ticks, int dpi) {
  HeadlessSaver saver(width, height, ticks, dpi);
  raster::SoftwareCanvas canvas(width, height);
  raster::RenderedTextPainter text;
  raster::PaintForm(saver.run->program.sc2(), saver.platform.PaintMetrics(), {0, 0, width, height}, canvas, &text,
                  dpi);
  Frame f{width, height, {}};
  // Only the RGB bytes are kept, so these frames compare directly with frames whose top byte is
  // clear.
  for (std::uint32_t p : canvas.Pixels()) f.pixels.push_back(p & 0xFFFFFF);
  return f;
}

Box CreditTextArea(int width, int height) {
  HeadlessSaver saver(width, height, 1);
  const model::Element& credit = saver.run->program.sc2().Credit();
  const model::RectPx r = model::TextArea(credit, raster::PixelBox(credit, saver.platform.Screen()));
  return {r.left, r.top, r.width, r.height};
}

int LitPixels(const Frame& frame, const Box& box) {
  int lit = 0;
  // The box is clipped to the frame, so a box partly or wholly outside it counts only pixels
  // inside, down to 0.
  for (int y = std::max(0, box.top); y < std::min(frame.height, box.top + box.height); ++y) {
    for (int x = std::max(0, box.left); x < std::min(frame.width, box.left + box.width); ++x) {
      if (frame.At(x, y) != 0) ++lit;
    }
  }
  return lit;
}

Box Bounds(const Frame& f, int fromRow, const std::function<bool(std::uint32_t)>& wanted) {
  int left = f.width, top = f.height, right = -1, bottom = -1;
  for (int y = std::max(0, fromRow); y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (!wanted(f.At(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No wanted pixel at or below fromRow gives an empty box at 0,0.
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

long Differences(const Frame& a, const Frame& b) {
  // Frames of different sizes count as differing in every pixel of the larger one.
  if (a.width != b.width || a.height != b.height) return static_cast<long>(std::max(a.pixels.size(), b.pixels.size()));
  long n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

namespace {

// The animation's frame pictures, decoded once.
// The animation's frame pictures: the designed files (scale 1) or their renders at twice the
// pixels (scale 2).
std::vector<std::shared_ptr<const raster::PixelPicture>> LoadFramePictures(int scale) {
  std::vector<std::shared_ptr<const raster::PixelPicture>> all;
  for (const char* name : {"walk1", "walk2", "walk3", "walk4", "walk5", "walk6", "walk7", "walk8", "walk9", "walk10",
                           "walk11", "walk12", "walk13", "walk14", "walk15", "walk16", "BYE1", "BYE2", "BYE3"}) {
    const std::string file = std::string(name) + (scale == 2 ? "_2x.gif" : ".bmp");
    // Pictures whose file cannot be decoded are skipped, so the list may be shorter than the
    // nineteen names.
    if (auto p = headless::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/" + file, name)) all.push_back(p);
  }
  return all;
}

const std::vector<std::shared_ptr<const raster::PixelPicture>>& FramePictures(int scale) {
  // Both lists are decoded on the first call, whichever scale it asks for, and kept for the rest
  // of the run.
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
      // The sprite's box is that of every nonzero pixel, so black pixels of a picture are taken
      // for background.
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
      // Each picture is stretched to the box by Sampled, which uses 64-bit products: for source 4
      // spread over 8, destination 0 reads (1 * 4) / 16 = 0 and destination 3 reads (7 * 4) / 16 =
      // 1.
      const int py = Sampled(y, h, picture->HeightPx());
      for (int x = 0; x < w && same; ++x) {
        // The first picture matching in every pixel wins; its name is returned and its box written
        // to `where` when one is given.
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

std::string HackPath() { return TODDLE_HACK; }

TempDir::TempDir() {
  char name[] = "/tmp/toddle-test.XXXXXX";
  // mkdtemp fills in the X's; on failure path_ stays empty and the destructor removes nothing.
  if (mkdtemp(name)) path_ = name;
}

TempDir::~TempDir() {
  // The error_code form keeps removal failures from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace toddle::testrig
