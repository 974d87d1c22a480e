// The Wayland tests' rig.
#include "session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace toddle::waylandtest {

// Parses a binary PPM with a maximum sample value of 255 and returns an empty Frame for any other
// header or for truncated data; bytes past the last pixel are ignored.
Frame DecodePpm(const std::string& bytes) {
  std::size_t at = 0;
  // Skips whitespace and '#' comments (each runs to the end of its line), then returns the next
  // run of non-whitespace, or "" at the end of the input.
  auto word = [&]() -> std::string {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  if (word() != "P6") return {};
  const std::string w = word(), h = word(), max = word();
  // At most six digits keeps std::stoi from throwing and keeps width times height well inside
  // size_t.
  if (max != "255" || w.empty() || h.empty() || w.find_first_not_of("0123456789") != std::string::npos ||
      h.find_first_not_of("0123456789") != std::string::npos || w.size() > 6 || h.size() > 6) {
    return {};
  }
  ++at;  // the one whitespace character after the header
  Frame f{std::stoi(w), std::stoi(h), {}};
  const std::size_t count = static_cast<std::size_t>(f.width) * f.height;
  // Three bytes per pixel must follow the header; e.g. a 2x1 image needs six.
  if (bytes.size() < at + 3 * count) return {};
  f.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i, at += 3) {
    // Packs each pixel as 0xRRGGBB, the form that PixelsOtherThan compares against: bytes 0x20,
    // 0x50, 0xA0 give 0x2050A0.
    f.pixels[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16 |
                  static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                  static_cast<unsigned char>(bytes[at + 2]);
  }
  return f;
}

namespace {

// Collects the views (nodes that belong to a client) of sway's tree.
void CollectViews(const nlohmann::json& node, pid_t pid, std::vector<nlohmann::json>& views) {
  // Non-objects are skipped. A matching node is kept and its children are still searched, so
  // nested nodes with the same pid are collected too.
  if (!node.is_object()) return;
  const auto p = node.find("pid");
  if (p != node.end() && p->is_number_integer() && p->get<long>() == pid) views.push_back(node);
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto c = node.find(children);
    if (c != node.end() && c->is_array()) {
      for (const auto& child : *c) CollectViews(child, pid, views);
    }
  }
}

}  // namespace

// --- What the compositor rigs share ----------------------------------------------------------

CompositorSession::~CompositorSession() = default;

// Runs the script through bash with its stdout on a pipe, then reads one line of the form "socket
// address pid" within `within`. On any failure it prints the log and returns, leaving pid_,
// address_, runtime_ and the socket or display unset.
void CompositorSession::Launch(const std::string& name, const std::string& script,
                               const std::vector<std::string>& options, mode_t mode, Ms within, bool samePid) {
  // `mode` lets the session's user enter the folder, as the Sway constructors note.
  chmod(dir_.Path().c_str(), mode);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  Process::Setup setup;
  setup.ownGroup = true;  // the compositor and whatever its session starts go together
  setup.stdoutFd = fds[1];
  const std::string log = dir_.Path() + "/" + name + ".log";
  std::vector<std::string> argv = {"bash", script, "--dir", dir_.Path(), "--log", log};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<Process>(argv, setup);
  // The parent's copy of the write end is closed, so ReadLine sees end of file if the script dies
  // without printing.
  close(fds[1]);
  const std::string line = ReadLine(fds[0], within);
  close(fds[0]);
  std::istringstream words(line);
  std::string socket, address;
  long pid = 0;
  struct stat runtime {};
  // A line that begins with ':' names an X display. Its runtime folder is then dir/runtime rather
  // than the socket's parent.
  const bool x = line.rfind(':', 0) == 0;  // an X display, not a socket
  const auto folder = [&] { return x ? dir_.Path() + "/runtime" : std::filesystem::path(socket).parent_path().string(); };
  // samePid requires the reported pid to be the process started here, i.e. the script has become
  // the compositor.
  if (!(words >> socket >> address >> pid) || pid <= 0 || (samePid && pid != process_->Pid()) ||
      stat(folder().c_str(), &runtime) != 0) {
    std::fprintf(stderr, "%s did not start; its log:\n%s\n", name.c_str(), ReadText(log).c_str());
    return;
  }
  // The runtime folder's owner becomes the user that Start and Command run programs as.
  user_ = runtime.st_uid;
  pid_ = static_cast<pid_t>(pid);
  address_ = address;
  runtime_ = folder();
  (x ? display_ : socket_) = socket;
}

std::string CompositorSession::RuntimeDir() const { return runtime_; }

std::vector<std::string> CompositorSession::Environment() const {
  // WAYLAND_DISPLAY gets only the socket's file name, which clients resolve inside
  // XDG_RUNTIME_DIR; e.g. .../runtime/wayland-1 gives WAYLAND_DISPLAY=wayland-1.
  const std::string display = display_.empty()
                                  ? "WAYLAND_DISPLAY=" + std::filesystem::path(socket_).filename().string()
                                  : "DISPLAY=" + display_;
  return {"XDG_RUNTIME_DIR=" + runtime_, display, addressVariable_ + "=" + address_};
}

std::unique_ptr<Process> CompositorSession::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env, const std::string& output,
                                                  bool ownGroup) {
  return StartAs(user_, Dir(), Environment(), argv, env, output, ownGroup);
}

std::vector<std::string> CompositorSession::Command(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& env) const {
  return SessionCommand(user_, Dir(), Environment(), argv, env);
}

// The copy is made once and its path kept. A failed copy leaves hack_ empty, so the next call
// tries again.
std::string CompositorSession::Hack() {
  if (hack_.empty()) hack_ = CopyHackForSession(Dir());
  return hack_;
}

// --- Sway -----------------------------------------------------------------------------------

// The script prints its line once sway answers with its output up; by then it has become sway.
// Generous: sway takes a few seconds to come up on a slow, busy machine. The session's user
// enters the folder to reach its runtime folder and read its config.
Sway::Sway(const std::string& output, int scale) : CompositorSession("SWAYSOCK") {
  Launch("sway", TODDLE_SWAY_SCRIPT, {"--output", output, "--scale", std::to_string(scale)}, 0755, 60s, true);
}

Sway::Sway(Sway& outer) : CompositorSession("SWAYSOCK"), outer_(&outer) {
  // With no running outer sway nothing is launched.
  if (outer.Running()) Launch("sway", TODDLE_SWAY_SCRIPT, {"--nested", outer.Socket()}, 0755, 60s, true);
}

Sway::~Sway() = default;

// A counter numbers each output file so that runs never share one. The inner block ends `run`
// before its output is read and removed. *ok is true only for exit status 0 within 30 s.
std::string Sway::Run(const std::vector<std::string>& argv, bool* ok) {
  const std::string output = Dir() + "/run-" + std::to_string(++files_) + ".txt";
  std::string text;
  {
    Process run(argv, Process::Setup{{}, false, output});
    const bool succeeded = run.ExitStatus(30s) == 0;
    if (ok) *ok = succeeded;
  }
  text = ReadText(output);
  std::remove(output.c_str());
  return text;
}

bool Sway::Command(const std::string& command) {
  bool ok = false;
  Run({"swaymsg", "-s", address_, command}, &ok);
  return ok;
}

// Returns JSON null when swaymsg fails or its reply is not JSON; parse with exceptions off marks
// bad input as discarded.
nlohmann::json Sway::Query(const std::string& type) {
  bool ok = false;
  const std::string reply = Run({"swaymsg", "-s", address_, "-r", "-t", type}, &ok);
  if (!ok) return nullptr;
  nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
}

std::vector<nlohmann::json> Sway::ViewsOf(pid_t pid) {
  std::vector<nlohmann::json> views;
  // A failed query yields null, which is not an object, so the list is empty.
  CollectViews(Query("get_tree"), pid, views);
  return views;
}

bool Sway::HasFocus(pid_t pid) {
  for (const nlohmann::json& view : ViewsOf(pid)) {
    if (view.value("focused", false)) return true;
  }
  return false;
}

// Runs grim in the session's environment; `cursor` adds -c so the pointer is drawn in. A failed
// grim or a bad file gives an empty Frame, and the file is removed either way.
Frame Sway::Shot(const std::string& output, int scale, bool cursor) {
  const std::string file = Dir() + "/shot-" + std::to_string(++files_) + ".ppm";
  std::vector<std::string> argv = {"grim", "-t", "ppm", "-s", std::to_string(scale), "-o", output};
  if (cursor) argv.push_back("-c");
  argv.push_back(file);
  bool ok = false;
  Process grim(argv, Process::Setup{Environment(), false, Dir() + "/grim.txt"});
  ok = grim.ExitStatus(30s) == 0;
  Frame frame = ok ? DecodePpm(ReadText(file)) : Frame{};
  std::remove(file.c_str());
  return frame;
}

std::unique_ptr<Process> StartAs(uid_t user, const std::string& home, const std::vector<std::string>& session,
                                 const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& output, bool ownGroup) {
  return std::make_unique<Process>(SessionCommand(user, home, session, argv, env),
                                   Process::Setup{{}, ownGroup, output});
}

// setpriv is added only when `user` differs from the effective uid. env -i starts from an empty
// environment, and later assignments win: the caller's `env` (e.g. ASAN_OPTIONS from MemoryAsItIs)
// overrides an inherited sanitizer setting.
std::vector<std::string> SessionCommand(uid_t user, const std::string& home, const std::vector<std::string>& session,
                                        const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> full;
  if (user != geteuid()) {
    const std::string id = std::to_string(user);
    full = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  full.insert(full.end(), {"env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home});
  for (const std::string& e : session) full.push_back(e);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) full.push_back(std::string(name) + "=" + value);
  }
  full.insert(full.end(), env.begin(), env.end());
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// Returns "" when the copy fails. Mode 0755 lets the session's user run the copy.
std::string CopyForSession(const std::string& program, const std::string& dir) {
  const std::string copy = dir + "/" + std::filesystem::path(program).filename().string();
  std::error_code failed;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) return "";
  chmod(copy.c_str(), 0755);
  return copy;
}

std::string CopyHackForSession(const std::string& dir) {
  // A toddle-idle beside the hack is copied too when it exists; failing to copy it fails the whole
  // call.
  const std::string watcher = std::filesystem::path(HackPath()).replace_filename("toddle-idle").string();
  if (std::filesystem::exists(watcher) && CopyForSession(watcher, dir).empty()) return "";
  return CopyForSession(HackPath(), dir);
}

// False without a process, or when it has not ended 20 s after SIGTERM.
bool Sway::Stop() {
  if (!process_) return false;
  process_->Signal(SIGTERM);
  return WaitFor([&] { return process_->Ended(); }, 20s);
}

// Only active outputs are listed; a failed query gives none.
std::vector<std::string> Sway::Outputs() {
  std::vector<std::string> names;
  const nlohmann::json outputs = Query("get_outputs");
  if (!outputs.is_array()) return names;
  for (const nlohmann::json& o : outputs) {
    if (o.value("active", false)) names.push_back(o.value("name", ""));
  }
  return names;
}

// Finds the new output by comparing names before and after create_output for up to 20 s, and
// returns "" if none appears; with several new names the last one listed wins.
std::string Sway::AddOutput() {
  const std::vector<std::string> before = Outputs();
  if (!Command("create_output")) return "";
  std::string added;
  WaitFor(
      [&] {
        for (const std::string& name : Outputs()) {
          if (std::find(before.begin(), before.end(), name) == before.end()) added = name;
        }
        return !added.empty();
      },
      20s);
  return added;
}

bool Sway::RemoveOutput(const std::string& name) {
  // Only a nested sway can lose an output: its window in the outer sway, titled "wlroots - NAME",
  // is killed, then the name must vanish within 20 s.
  if (!outer_ || !outer_->Command("[title=\"wlroots - " + name + "\"] kill")) return false;
  return WaitFor(
      [&] {
        const std::vector<std::string> names = Outputs();
        return std::find(names.begin(), names.end(), name) == names.end();
      },
      20s);
}

// The box is clipped to the frame, so any part outside it counts nothing; e.g. box {90, 110, 40,
// 40} on a 640x480 frame checks 1600 pixels.
int PixelsOtherThan(const Frame& frame, const Box& box, std::uint32_t colour) {
  int n = 0;
  for (int y = std::max(0, box.top); y < std::min(frame.height, box.top + box.height); ++y) {
    for (int x = std::max(0, box.left); x < std::min(frame.width, box.left + box.width); ++x) {
      n += frame.At(x, y) != colour;
    }
  }
  return n;
}

bool ShowsTheSaver(const Frame& f) {
  // Needs a frame larger than 16x16 whose bottom-right 16x16 corner is all 0 and which has more
  // than 100 lit pixels in all.
  return f.width > 16 && f.height > 16 && PixelsOtherThan(f, {f.width - 16, f.height - 16, 16, 16}, 0) == 0 &&
         LitPixels(f, {0, 0, f.width, f.height}) > 100;
}

std::string Seen::Described() const {
  std::ostringstream s;
  for (std::size_t i = 0; i < names.size(); ++i) s << (i ? ", " : "") << names[i] << " " << states[i];
  // Gives "name state" pairs joined by ", ", or "no output" when nothing was seen.
  return names.empty() ? "no output" : s.str();
}

bool Seen::Covered() const {
  // Needs at least one output, and every output black or showing the saver.
  return !names.empty() && std::all_of(states.begin(), states.end(), [](const std::string& s) {
    return s == "black" || s == "saver";
  });
}

bool CoveredWithOneSaver(const std::vector<std::string>& outputs,
                         const std::function<Frame(const std::string&)>& shot, Seen& seen, std::string& animated) {
  // Both outputs are reset first, so they describe only this look; `animated` ends as the last
  // output found showing the saver.
  seen = {};
  animated.clear();
  int savers = 0, others = 0;
  for (const std::string& name : outputs) {
    const Frame f = shot(name);
    std::string state = "desktop or nothing";
    // A failed shot has width 0, so it is never black; ShowsTheSaver rejects it too, and it counts
    // as an other.
    if (f.width > 0 && PixelsOtherThan(f, {0, 0, f.width, f.height}, 0) == 0) {
      state = "black";
    } else if (ShowsTheSaver(f)) {
      state = "saver";
      animated = name;
      ++savers;
    } else {
      ++others;
    }
    seen.names.push_back(name);
    seen.states.push_back(state);
    seen.frames.push_back(f);
  }
  // True only for exactly one saver and no output in any third state.
  return savers == 1 && others == 0;
}

namespace {

// Looks until a look begun by `deadline` succeeds; false when none did. Says how many looks
// began in time, when the first began after `from` and the longest one took, for a failure's
// message (none in time: one look takes longer than the bound).
bool LookedBy(const std::function<bool()>& look, Clock::time_point from, Clock::time_point deadline,
              std::string& looks) {
  int count = 0;
  Ms first{-1}, longest{0};
  bool seen = false;
  // A look begins only if its start is at or before the deadline, with 10 ms between looks, so a
  // slow look can end after the deadline and still count.
  for (Clock::time_point start; !seen && (start = Clock::now()) <= deadline; std::this_thread::sleep_for(10ms)) {
    // `first` stays -1 when no look began in time.
    if (count++ == 0) first = std::chrono::duration_cast<Ms>(start - from);
    seen = look();
    longest = std::max(longest, std::chrono::duration_cast<Ms>(Clock::now() - start));
  }
  looks = std::to_string(count) + " looks in time, the first " + std::to_string(first.count()) +
          " ms after, the longest " + std::to_string(longest.count()) + " ms";
  return seen;
}

}  // namespace

bool CoveredAfterChange(const std::function<bool()>& look, Clock::time_point changed, const Seen& seen,
                        const std::string& animated, bool stays, const std::string& name) {
  // Kept so that, when the output stays, a saver that moved to another output can be detected.
  const std::string before = animated;
  std::string looks;
  // First phase: within kCoveredWithin of the change, either one saver shows or every output is
  // black or saver.
  const bool covered = LookedBy([&] { return look() || seen.Covered(); }, changed, changed + kCoveredWithin, looks);
  EXPECT_TRUE(covered) << "a desktop shown (" << looks << "): " << seen.Described();
  const Clock::time_point now = Clock::now();
  // Second phase, timed from now: one saver within kSaverWithin; failing that, up to 20 s more
  // decides the result.
  const bool soon = LookedBy(look, now, now + kSaverWithin, looks);
  EXPECT_TRUE(soon) << "no saver soon (" << looks << "): " << seen.Described();
  const bool atAll = soon || WaitFor(look, 20s);
  // The last frames are saved whatever the outcome, to be examined afterwards.
  for (std::size_t i = 0; i < seen.frames.size(); ++i) {
    SavePng(seen.frames[i], ::testing::TempDir() + "/" + name + "_" + seen.names[i] + ".png");
  }
  if (!atAll) {
    ADD_FAILURE() << "no saver on exactly one output, nor later: " << seen.Described();
  } else if (stays) {
    EXPECT_EQ(animated, before) << "the saver left an output that stayed";
  }
  return atAll;
}

// --- VNC ------------------------------------------------------------------------------------

namespace {

// Only this constant's address matters: it keys the client data that points back to the Vnc.
const int kClientTag = 0;

// Discards libvncclient's log messages.
void Quiet(const char*, ...) {}

// A port of 127.0.0.1 that nothing listens on now (the kernel's choice).
int FreePort() {
  // Binding port 0 lets the kernel choose; the socket is closed before returning, so the port is
  // free only for now.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

bool Listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // A successful connect means something listens on the port.
  const bool open = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return open;
}

}  // namespace

// The client's picture of the screen lives in the Vnc object, so nothing of it outlives it.
struct VncFramebuffer {
  // Called by libvncclient once the server's size is known; 4 bytes a pixel matches
  // rfbGetClient(8, 3, 4). E.g. 640x480 gives 1,228,800 bytes, and a new size replaces the buffer
  // and the pointer to it.
  static rfbBool Allocate(rfbClient* client) {
    auto* vnc = static_cast<Vnc*>(rfbClientGetClientData(client, const_cast<int*>(&kClientTag)));
    const std::size_t bytes = static_cast<std::size_t>(client->width) * client->height * 4;
    vnc->framebuffer_.assign(bytes, 0);
    client->frameBuffer = vnc->framebuffer_.data();
    return TRUE;
  }
};

// Up to five attempts; when all fail client_ stays null, and every later call returns false.
Vnc::Vnc(Sway& sway, const std::string& output) {
  rfbClientLog = Quiet;
  // Another program can take the port between the look and wayvnc's listening: then wayvnc
  // ends at once, and another port is tried.
  for (int attempt = 0; attempt < 5 && !client_; ++attempt) {
    const int port = FreePort();
    if (port <= 0) continue;
    server_ = sway.Start({"wayvnc", "--output=" + output, "127.0.0.1", std::to_string(port)}, {},
                         sway.Dir() + "/wayvnc-" + std::to_string(attempt) + ".txt");
    // An attempt is dropped when wayvnc ends, or when it does not listen within 30 s.
    if (!WaitFor([&] { return server_->Ended() || Listening(port); }, 30s) || server_->Ended()) continue;
    rfbClient* client = rfbGetClient(8, 3, 4);
    if (!client) continue;
    rfbClientSetClientData(client, const_cast<int*>(&kClientTag), this);
    client->MallocFrameBuffer = VncFramebuffer::Allocate;
    free(client->serverHost);  // the library's empty default
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    // On failure the library has cleaned the client up itself.
    if (rfbInitClient(client, nullptr, nullptr)) client_ = client;
  }
}

Vnc::~Vnc() {
  if (client_) rfbClientCleanup(client_);
}

// Handles every message already waiting, without blocking (timeout 0). It is false when one fails
// or there is no client.
bool Vnc::Drain() {
  while (client_ && WaitForMessage(client_, 0) > 0) {
    if (!HandleRFBServerMessage(client_)) return false;
  }
  return client_ != nullptr;
}

// Sends the stored position with the given button mask.
bool Vnc::Pointer(int buttons) { return client_ && SendPointerEvent(client_, x_, y_, buttons) && Drain(); }

bool Vnc::MovePointer(int x, int y) {
  x_ = x;
  y_ = y;
  return Pointer(0);
}

// Button n is mask bit n-1: button 1 gives mask 1 and button 3 gives mask 4; it is pressed, then
// released.
bool Vnc::Click(int button) { return Pointer(1 << (button - 1)) && Pointer(0); }

bool Vnc::PressKey(std::uint32_t keysym) {
  // Sends the key down and then up, then drains the server's replies.
  return client_ && SendKeyEvent(client_, keysym, TRUE) && SendKeyEvent(client_, keysym, FALSE) && Drain();
}

}  // namespace toddle::waylandtest
