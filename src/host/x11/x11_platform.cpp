// The X11 platform, the saver form's window on it, and the event loop.
#include "host/x11/x11_platform.h"

#include <poll.h>

#include <algorithm>

#include "host/drawing.h"
#include "host/form.h"
#include "host/pixels/embedded_pictures.h"
#include "host/pixels/picture_pixels.h"
#include "host/x11/x_errors.h"

namespace toddle::x11 {
namespace {

// The forms see the layout they were designed for: 15 twips per pixel.
constexpr float kTwipsPerPixel = 15;

constexpr long kOwnWindowEvents =
    ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kForeignWindowEvents = ExposureMask | StructureNotifyMask;

// The Shift argument of the key and mouse handlers: 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftOf(unsigned state) {
  return static_cast<std::int16_t>(((state & ShiftMask) ? 1 : 0) | ((state & ControlMask) ? 2 : 0) |
                                   ((state & Mod1Mask) ? 4 : 0));
}

// The Windows key code of an X key, for the KeyDown handler: letters, digits and the common
// keys; 0 for the rest (any key still ends the saver).
std::int16_t KeyCodeOf(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<std::int16_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<std::int16_t>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<std::int16_t>('0' + (sym - XK_0));
  struct Pair {
    KeySym sym;
    std::int16_t code;
  };
  static constexpr Pair kKeys[] = {
      {XK_BackSpace, 8}, {XK_Tab, 9},      {XK_Return, 13},    {XK_Shift_L, 16}, {XK_Shift_R, 16},
      {XK_Control_L, 17}, {XK_Control_R, 17}, {XK_Alt_L, 18},   {XK_Alt_R, 18},   {XK_Escape, 27},
      {XK_space, 32},    {XK_Left, 37},    {XK_Up, 38},        {XK_Right, 39},   {XK_Down, 40},
  };
  for (const Pair& k : kKeys) {
    if (k.sym == sym) return k.code;
  }
  return 0;
}

// Adds `r` to a list of rectangles, merging it with those it meets, so that no pixel is
// painted or put twice.
void AddRect(std::vector<host::RectPx>& rects, host::RectPx r) {
  if (host::IsEmpty(r)) return;
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = rects.begin(); it != rects.end(); ++it) {
      if (!host::IsEmpty(host::Intersect(*it, r))) {
        r = host::Union(*it, r);
        rects.erase(it);
        merged = true;
        break;
      }
    }
  }
  rects.push_back(r);
}

}  // namespace

// The saver form's native window: the target window itself. It keeps the form's timers and
// the rectangles its element changes made dirty since the last put.
class X11Platform::FormWindow final : public host::NativeWindow {
 public:
  FormWindow(X11Platform& platform, host::Form& form) : platform_(platform), form_(form) {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < form.ElementCount(); ++i) {
      const host::Element& e = form.At(static_cast<int>(i));
      if (e.Kind() == host::ElementKind::Timer && e.Spec().interval > 0) {
        const auto interval = std::chrono::milliseconds(e.Spec().interval);
        timers_.push_back({static_cast<int>(i), interval, now + interval});
      }
    }
    platform_.window_ = this;
    InvalidateAll();
  }
  ~FormWindow() override { platform_.window_ = nullptr; }

  std::int32_t Handle() const override { return static_cast<std::int32_t>(platform_.target_.window); }

  void Show() override {
    if (platform_.target_.owned && !platform_.targetGone_) XMapRaised(platform_.display_, platform_.target_.window);
  }

  void FormChanged() override {}  // the form covers the window, whatever its stored geometry

  void ElementChanged(host::Element& element, const host::RectF& before, bool wasShowing) override {
    if (!host::DrawnByForm(element)) return;
    const host::ScreenMetrics screen = platform_.Screen();
    if (wasShowing) AddRect(dirty_, host::PixelBox(before, screen));
    if (element.EffectivelyVisible()) AddRect(dirty_, host::PixelBox(element, screen));
  }

  bool EmbedIn(std::int32_t) override { return false; }  // there are no preview panes here
  void CloseApplication() override { platform_.closeAsked_ = true; }

  void InvalidateAll() {
    dirty_.clear();
    dirty_.push_back({0, 0, platform_.width_, platform_.height_});
  }

  // Paints the dirty rectangles into the canvas and puts them to the window.
  void Paint(WindowImage& image) {
    for (const host::RectPx& r : dirty_) {
      host::PaintForm(form_, platform_.Screen(), r, image.Canvas(), &platform_.text_);
      image.Put(r);
    }
    dirty_.clear();
  }

  host::Form& Owner() { return form_; }

  struct Timer {
    int element;
    Clock::duration interval;
    Clock::time_point due;
  };
  std::vector<Timer>& Timers() { return timers_; }

 private:
  X11Platform& platform_;
  host::Form& form_;
  std::vector<Timer> timers_;
  std::vector<host::RectPx> dirty_;
};

X11Platform::X11Platform(Display* display, Target target, SignalWatch& signals)
    : display_(display),
      target_(target),
      signals_(signals),
      protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {
  {
    // The window may be gone already, or go before the events are selected: then nothing
    // would ever report it, so its existence is checked after the selection.
    ErrorTrap trap(display_);
    XSelectInput(display_, target_.window, target_.owned ? kOwnWindowEvents : kForeignWindowEvents);
    XWindowAttributes a{};
    const Status got = XGetWindowAttributes(display_, target_.window, &a);
    if (trap.Failed() || !got) {
      targetGone_ = true;
    } else {
      width_ = std::max(1, a.width);
      height_ = std::max(1, a.height);
      visual_ = a.visual;
      depth_ = a.depth;
    }
  }
  previous_ = SetCurrentPlatform(this);
}

X11Platform::~X11Platform() {
  host::Form::UnloadAll();
  image_.reset();
  if (invisible_ != None) XFreeCursor(display_, invisible_);
  if (target_.owned && !targetGone_) XDestroyWindow(display_, target_.window);
  XFlush(display_);
  SetCurrentPlatform(previous_);
}

host::ScreenMetrics X11Platform::Screen() {
  return {host::PixelsToTwips(width_, kTwipsPerPixel), host::PixelsToTwips(height_, kTwipsPerPixel), kTwipsPerPixel,
          kTwipsPerPixel};
}

host::PicturePtr X11Platform::LoadPicture(const std::string& file) {
  const host::FileBytes bytes = host::FindEmbeddedPicture(file);
  if (!bytes.data) return nullptr;
  if (host::PicturePtr decoded = host::DecodePicture(bytes, file)) return decoded;
  // Icons and cursors are not drawn here; the model still learns their size.
  int w = 0, h = 0;
  if (!host::PictureSize(bytes, w, h)) return nullptr;
  return std::make_shared<host::Picture>(file, w, h);
}

std::int32_t X11Platform::ChangePointerCount(bool show) {
  pointerCount_ += show ? 1 : -1;
  ApplyPointer();
  return pointerCount_;
}

// Hidden while the count is below 0, in the hack's own window; other programs' windows keep
// the pointer their owner gave them.
void X11Platform::ApplyPointer() {
  if (!target_.owned || targetGone_) return;
  if (pointerCount_ >= 0) {
    XUndefineCursor(display_, target_.window);
    return;
  }
  if (invisible_ == None) {
    const char empty = 0;
    const Pixmap blank = XCreateBitmapFromData(display_, target_.window, &empty, 1, 1);
    XColor black{};
    invisible_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);
  }
  XDefineCursor(display_, target_.window, invisible_);
}

std::unique_ptr<host::NativeWindow> X11Platform::CreateNativeWindow(host::Form& form) {
  if (window_ || targetGone_ || !form.Spec().CoversScreen()) return nullptr;
  return std::make_unique<FormWindow>(*this, form);
}

int X11Platform::Run() {
  const int connection = ConnectionNumber(display_);
  while (!ProcessEnded()) {
    FireDueTimers();
    if (ProcessEnded()) break;
    Flush();
    XFlush(display_);
    // Events Xlib has read already would not wake poll.
    if (XEventsQueued(display_, QueuedAlready) > 0) {
      DispatchQueued();
      continue;
    }
    pollfd fds[2] = {{connection, POLLIN, 0}, {signals_.Fd(), POLLIN, 0}};
    poll(fds, signals_.Fd() >= 0 ? 2 : 1, MsUntilNextTimer());
    if ((fds[1].revents & POLLIN) && signals_.Take()) {
      ApplicationClosed();
      break;
    }
    // The connection is read only when it has something (or has gone: Xlib reports that).
    if (fds[0].revents) XEventsQueued(display_, QueuedAfterReading);
    DispatchQueued();
  }
  return 0;
}

void X11Platform::DispatchQueued() {
  while (!ProcessEnded() && XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    Dispatch(e);
    CloseIfAsked();
  }
}

void X11Platform::Dispatch(const XEvent& e) {
  if (e.xany.window != target_.window) return;
  host::Form* form = window_ ? &window_->Owner() : nullptr;
  const bool input = target_.owned && form;
  switch (e.type) {
    case Expose:
      AddRect(exposed_, {e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
      break;
    case ConfigureNotify:
      if (e.xconfigure.width != width_ || e.xconfigure.height != height_) {
        width_ = std::max(1, e.xconfigure.width);
        height_ = std::max(1, e.xconfigure.height);
        image_.reset();  // made again at the new size by the next flush, which paints it all
      }
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == target_.window) TargetDestroyed();
      break;
    case KeyPress:
      if (input) {
        host::KeyEvent key{KeyCodeOf(XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0)), ShiftOf(e.xkey.state)};
        form->RaiseKeyDown(key);
      }
      break;
    case ButtonRelease:
      // A click: the first three buttons, released inside the window (the wheel is no click).
      if (input && e.xbutton.button >= Button1 && e.xbutton.button <= Button3 && e.xbutton.x >= 0 &&
          e.xbutton.y >= 0 && e.xbutton.x < width_ && e.xbutton.y < height_) {
        form->RaiseClick();
      }
      break;
    case MotionNotify:
      if (input) {
        host::MouseEvent m;
        const unsigned s = e.xmotion.state;
        m.button = static_cast<std::int16_t>(((s & Button1Mask) ? 1 : 0) | ((s & Button3Mask) ? 2 : 0) |
                                             ((s & Button2Mask) ? 4 : 0));
        m.shift = ShiftOf(s);
        m.x = host::PixelsToTwips(e.xmotion.x, kTwipsPerPixel);
        m.y = host::PixelsToTwips(e.xmotion.y, kTwipsPerPixel);
        form->RaiseMouseMove(m);
      }
      break;
    case ClientMessage:
      // The window manager's close button.
      if (target_.owned && e.xclient.message_type == protocols_ && e.xclient.format == 32 &&
          static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_) {
        closeAsked_ = true;
      }
      break;
    default: break;
  }
}

// The window system unloads the form whose window went, and the process ends.
void X11Platform::TargetDestroyed() {
  targetGone_ = true;
  image_.reset();
  exposed_.clear();
  if (window_) window_->Owner().Unload();
}

void X11Platform::CloseIfAsked() {
  if (!closeAsked_) return;
  closeAsked_ = false;
  ApplicationClosed();
}

void X11Platform::FireDueTimers() {
  const Clock::time_point now = Clock::now();
  while (window_ && !ProcessEnded()) {
    auto& timers = window_->Timers();
    auto next = std::min_element(timers.begin(), timers.end(),
                                 [](const FormWindow::Timer& a, const FormWindow::Timer& b) { return a.due < b.due; });
    if (next == timers.end() || next->due > now) break;
    // Ticks that were missed are not made up, as with Windows timers.
    next->due += next->interval;
    if (next->due <= now) next->due = now + next->interval;
    window_->Owner().RaiseTimer(next->element);  // may unload the form
    CloseIfAsked();
  }
}

int X11Platform::MsUntilNextTimer() const {
  if (!window_ || window_->Timers().empty()) return -1;
  Clock::time_point next = Clock::time_point::max();
  for (const FormWindow::Timer& t : window_->Timers()) next = std::min(next, t.due);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}

// What changed since the last flush reaches the window: the form's dirty rectangles are
// painted and put, then what the server asked to be drawn again.
void X11Platform::Flush() {
  if (targetGone_ || !visual_) return;
  if (!image_) {
    // A new canvas is black: the form paints it all, or without one it goes out as it is.
    image_ = std::make_unique<WindowImage>(display_, target_.window, visual_, depth_, width_, height_);
    exposed_.clear();
    if (window_) {
      window_->InvalidateAll();
    } else {
      exposed_.push_back({0, 0, width_, height_});
    }
  }
  if (window_) window_->Paint(*image_);
  for (const host::RectPx& r : exposed_) image_->Put(r);
  exposed_.clear();
}

}  // namespace toddle::x11
