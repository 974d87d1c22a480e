// What the tests of the Linux hack share, whatever display they run it on: child processes
// that are always ended and reaped, fresh folders, frames of pixels, and what the software
// painter makes of the saver at a given size (what the hack must show).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toddle::testrig {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Polls `done` every 20 ms until it holds or `within` has passed; true when it held.
bool WaitFor(const std::function<bool()>& done, Ms within);

// A file's whole content; empty when it cannot be read.
std::string ReadText(const std::string& path);
// The first line that comes on `fd` (without its newline): what came until a newline, the
// end of the input or `within` has passed.
std::string ReadLine(int fd, Ms within);

// A child process. The destructor ends it (SIGKILL, to its whole group when it has one of its
// own) if it still runs, and reaps it: no test leaves a process behind.
class Process {
 public:
  struct Setup {
    std::vector<std::string> env;  // NAME=value entries added to (or replacing) this one's
    bool ownGroup = false;         // a process group of its own, led by it
    std::string output;            // a file for standard output and error; empty: inherited
    int stdoutFd = -1;             // a descriptor the child gets as its standard output
    int stdinFd = -1;              // a descriptor the child gets as its standard input
  };
  Process(const std::vector<std::string>& argv, const Setup& setup);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // True once it has ended (and been reaped).
  bool Ended();
  // Its exit status once ended within `within`; none when it still runs, or was killed by a
  // signal (then KilledBy says which).
  std::optional<int> ExitStatus(Ms within);
  int KilledBy() const { return killedBy_; }
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  bool ownGroup_ = false;
  bool ended_ = false;
  int status_ = 0;
  int killedBy_ = 0;
};

// A program of the tests' own driven by commands on its standard input, one a line, each
// answered by one line on its standard output: stand-ins on a session bus, input helpers, a
// window that inhibits idle. The end of its input ends it; the destructor closes that and
// waits up to 5 s for it (the process object ends it after that).
class LineProgram {
 public:
  // Starts `argv`; `setup` may add an environment and a file for its standard error.
  explicit LineProgram(const std::vector<std::string>& argv, Process::Setup setup = {});
  ~LineProgram();
  LineProgram(const LineProgram&) = delete;
  LineProgram& operator=(const LineProgram&) = delete;

  bool Started() const { return process_ != nullptr && process_->Started(); }
  Process& process() { return *process_; }
  // The next line it says (without its newline); empty when none comes within `within`.
  std::string Read(Ms within = 20s);
  // Sends `command` and returns its answer.
  std::string Ask(const std::string& command, Ms within = 20s);

 private:
  std::unique_ptr<Process> process_;
  int commands_ = -1, answers_ = -1;  // its input and output
};

// The PIDs of running processes whose program is the file at `path` (the same file, by device
// and inode, whichever path it was started by: a daemon may see it at another).
std::vector<pid_t> ProcessesOf(const std::string& path);
// The PID of a process's parent; 0 when it has gone.
pid_t ParentOf(pid_t pid);
// Whether a process with this PID is running (one that has ended but is not yet reaped counts
// as ended).
bool ProcessRunning(pid_t pid);
// The context switches of a process's main thread so far, voluntary and not: each wait that
// ends (a wake-up) is one.
long ContextSwitches(pid_t pid);
// A variable of a process's environment; empty when it has none.
std::string EnvironmentOf(pid_t pid, const std::string& name);

// 0x00RRGGBB pixels, top row first.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A frame with only the top bits of each component kept, as a screen of that depth shows it.
Frame Quantized(Frame frame, int redBits, int greenBits, int blueBits);
// Writes a frame as a PNG (through ImageMagick's convert), for a person to look at.
bool SavePng(const Frame& frame, const std::string& path);

// The saver as the software painter draws it at `width` x `height` pixels after `ticks`
// ticks of its timer, text included, on a display at `dpi`: a backend must put exactly these
// pixels.
Frame ExpectedSaver(int width, int height, int ticks, int dpi = 96);
// The credit line's text area at that size during the intro (where its glyphs go).
struct Box {
  int left, top, width, height;
};
Box CreditTextArea(int width, int height);
// How many pixels of `box` in `frame` are not black.
int LitPixels(const Frame& frame, const Box& box);
// The bounding box of the pixels `wanted` picks, from row `fromRow` down; empty when none.
Box Bounds(const Frame& f, int fromRow, const std::function<bool(std::uint32_t)>& wanted);

// Pixels that differ between two frames of the same size (every pixel when the sizes differ).
long Differences(const Frame& a, const Frame& b);

// The frame picture the sprite shows, when a frame shows exactly one of the animation's frame
// pictures on black, at its own size or stretched to its box; empty otherwise (the intro, or
// nothing). `where` receives its box. At `scale` 2 the pictures are the renders at twice the
// pixels.
std::string SpritePicture(const Frame& frame, Box* where = nullptr, int scale = 1);

// The hack under test, and a fresh folder's path for files of one test (removed by the object).
std::string HackPath();
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace toddle::testrig
