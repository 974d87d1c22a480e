// The seams between the software window and a backend: the presenter sees each update as one
// transaction (begin, parts that begin and end, fills, submit), refuses updates while its
// display paces frames without losing what changed meanwhile; the event loop waits for a
// source's socket to take more when a flush left some behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "backends/software/ending_signals.h"
#include "backends/software/event_loop.h"
#include "backends/software/presenter.h"
#include "model/form.h"
#include "raster/pixel_picture.h"

namespace toddle {
namespace {

using model::RectPx;

// A full-screen form with one label, which the window paints as its box.
class BoxForm final : public model::Form {
 public:
  BoxForm() : Form(Spec()) {}
  static model::FormSpec Spec() {
    model::FormSpec f;
    f.name = "box";
    f.border = model::FormBorder::Borderless;
    f.maximized = true;
    f.elements = {model::Label("Box", 150, 150, 1500, 300)};
    return f;
  }
};

// Records every call it gets, refusing updates while told to.
class RecordingPresenter final : public software::Presenter {
 public:
  std::vector<std::string>& log;
  bool& accept;
  RecordingPresenter(std::vector<std::string>& l, bool& a) : log(l), accept(a) {}
  bool BeginUpdate() override {
    log.push_back(accept ? "begin" : "refused");
    return accept;
  }
  raster::SoftwareCanvas& BeginPart(const RectPx& area) override {
    log.push_back("part");
    canvas_.Reshape(area);
    return canvas_;
  }
  void EndPart() override { log.push_back("end"); }
  void Fill(const RectPx&, std::uint32_t) override { log.push_back("fill"); }
  void Submit(const std::vector<RectPx>& areas) override {
    log.push_back("submit");
    submitted = areas;
  }
  std::vector<RectPx> submitted;

 private:
  raster::SoftwareCanvas canvas_{0, 0};
};

class RecordingPlatform final : public headless::HeadlessPlatform {
 public:
  RecordingPlatform() : HeadlessPlatform({640 * 15.0f, 480 * 15.0f, 15, 15}) {
    auto p = std::make_unique<RecordingPresenter>(log, accept);
    presenter = p.get();
    UsePresenter(std::move(p));
  }
  std::vector<std::string> log;
  bool accept = true;
  RecordingPresenter* presenter = nullptr;
};

// Every part is ended before anything else happens, and each update ends with one submit.
void ExpectTransactions(const std::vector<std::string>& log) {
  bool inUpdate = false, inPart = false;
  for (const std::string& call : log) {
    SCOPED_TRACE(call);
    if (call == "begin") {
      EXPECT_FALSE(inUpdate);
      inUpdate = true;
    } else if (call == "part") {
      EXPECT_TRUE(inUpdate);
      EXPECT_FALSE(inPart);
      inPart = true;
    } else if (call == "end") {
      EXPECT_TRUE(inPart);
      inPart = false;
    } else if (call == "fill" || call == "submit") {
      EXPECT_TRUE(inUpdate);
      EXPECT_FALSE(inPart);
      if (call == "submit") inUpdate = false;
    } else {
      EXPECT_EQ(call, "refused");
      EXPECT_FALSE(inUpdate);
    }
  }
  EXPECT_FALSE(inUpdate);
}

TEST(PresenterSeam, EachUpdateIsOneTransactionAndRefusedUpdatesKeepTheChanges) {
  RecordingPlatform platform;
  BoxForm form;
  form.Load();
  platform.PaintChanges();
  ExpectTransactions(platform.log);
  ASSERT_EQ(platform.log.front(), "begin");
  EXPECT_EQ(platform.presenter->submitted, (std::vector<RectPx>{{0, 0, 640, 480}}));

  // While the display paces its frames, nothing is painted and the changes wait, merged.
  platform.log.clear();
  platform.accept = false;
  form.At(0).SetLeft(15 * 20);
  platform.PaintChanges();
  form.At(0).SetLeft(15 * 30);
  platform.PaintChanges();
  EXPECT_EQ(platform.log, (std::vector<std::string>{"refused", "refused"}));

  // The next update draws what changed in both events: the old box and the two new ones.
  platform.log.clear();
  platform.accept = true;
  platform.PaintChanges();
  ExpectTransactions(platform.log);
  RectPx all{};
  for (const RectPx& r : platform.presenter->submitted) all = model::Union(all, r);
  EXPECT_EQ(all, (RectPx{10, 10, 120, 20}));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "submit"), 1);

  // Nothing changed: no update at all.
  platform.log.clear();
  platform.PaintChanges();
  EXPECT_TRUE(platform.log.empty());
}

// Keeps only the box of what is not background, as the Wayland presenter does: it hears that
// box in every update and asks for `afresh` to be painted whole; it records what each update
// painted or filled.
class BoxPresenter final : public software::Presenter {
 public:
  RectPx AreaToPaintWhole(const RectPx& content, std::uint32_t background) override {
    heard.push_back(content);
    this->background = background;
    covered.clear();
    return afresh;
  }
  raster::SoftwareCanvas& BeginPart(const RectPx& area) override {
    covered.push_back(area);
    canvas_.Reshape(area);
    return canvas_;
  }
  void Fill(const RectPx& area, std::uint32_t) override { covered.push_back(area); }
  void Submit(const std::vector<RectPx>&) override {}

  RectPx afresh{};
  std::vector<RectPx> heard;
  std::uint32_t background = 1;
  std::vector<RectPx> covered;  // in the last update

 private:
  raster::SoftwareCanvas canvas_{0, 0};
};

// How many pixels of `box` none of `areas` covers.
long Uncovered(const RectPx& box, const std::vector<RectPx>& areas) {
  long missing = 0;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) {
      const bool in = std::any_of(areas.begin(), areas.end(), [&](const RectPx& r) {
        return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
      });
      if (!in) ++missing;
    }
  }
  return missing;
}

class BoxPlatform final : public headless::HeadlessPlatform {
 public:
  BoxPlatform() : HeadlessPlatform({640 * 15.0f, 480 * 15.0f, 15, 15}) {
    auto p = std::make_unique<BoxPresenter>();
    presenter = p.get();
    UsePresenter(std::move(p));
  }
  BoxPresenter* presenter = nullptr;
};

TEST(PresenterSeam, APresenterOfTheContentBoxHearsItAndGetsWhatItAsksPaintedWhole) {
  BoxPlatform platform;
  BoxPresenter& presenter = *platform.presenter;
  BoxForm form;
  form.Load();
  platform.PaintChanges();
  // The label's box, on the form's background (a form's default colour, white).
  ASSERT_EQ(presenter.heard.size(), 1u);
  EXPECT_EQ(presenter.heard.back(), (RectPx{10, 10, 100, 20}));
  EXPECT_EQ(presenter.background, raster::Bgra(255, 255, 255));

  // The label moves by ten pixels; the presenter's box moved too, so it asks for all of a
  // larger box (its new one, aligned outwards) although only the label's old and new boxes
  // changed.
  presenter.afresh = {0, 0, 200, 100};
  form.At(0).SetLeft(15 * 20);
  platform.PaintChanges();
  ASSERT_EQ(presenter.heard.size(), 2u);
  EXPECT_EQ(presenter.heard.back(), (RectPx{20, 10, 100, 20}));
  EXPECT_EQ(Uncovered(presenter.afresh, presenter.covered), 0);

  // Hidden, nothing is drawn but background: the box is empty.
  presenter.afresh = {};
  form.At(0).SetVisible(false);
  platform.PaintChanges();
  ASSERT_EQ(presenter.heard.size(), 3u);
  EXPECT_TRUE(model::IsEmpty(presenter.heard.back()));
}

// A source on one end of a socket pair whose first flush leaves requests behind, as a display
// connection does when its socket is full.
class BlockedSource final : public software::EventSource {
 public:
  BlockedSource(software::SoftwarePlatform& platform, int fd) : platform_(platform), fd_(fd) {}
  int Fd() const override { return fd_; }
  bool Flush() override {
    ++flushes;
    if (flushes == 1) return false;
    // The rest went out: that was all this source had to do.
    platform_.ApplicationClosed();
    return true;
  }
  void Dispatch(bool readable) override {
    if (!readable) return;
    char byte;
    if (read(fd_, &byte, 1) == 1 && flushes < 2) ++readsBeforeTheRestWent;
  }
  int flushes = 0;
  int readsBeforeTheRestWent = 0;

 private:
  software::SoftwarePlatform& platform_;
  int fd_;
};

TEST(EventLoop, AFlushThatLeftSomeBehindWakesTheLoopWhenTheSocketTakesMore) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  software::EndingSignals signals;
  software::SoftwarePlatform platform;
  BlockedSource source(platform, pair[0]);
  // Something for the source to read a while later, so that a loop that waits only for input
  // still ends; it must not be what sends the rest.
  std::thread peer([&] {
    pollfd p{pair[1], POLLIN, 0};
    poll(&p, 1, 3000);
    send(pair[1], "x", 1, MSG_NOSIGNAL);
  });
  software::EventLoop::RunOn(platform, source, signals);
  shutdown(pair[0], SHUT_RDWR);  // the peer is done at once
  peer.join();
  close(pair[0]);
  close(pair[1]);
  EXPECT_GE(source.flushes, 2);
  EXPECT_EQ(source.readsBeforeTheRestWent, 0);
}

}  // namespace
}  // namespace toddle
