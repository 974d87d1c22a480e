// The X11 backend: the connection's events decoded, and the window presenter.
#include "backends/x11/x11_platform.h"

// The request that selects the DPMS extension's events has no Xlib call: it is made here as
// the extension libraries make theirs.
#include <X11/Xlibint.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/dpmsproto.h>

#include <algorithm>
#include <cstdio>

#include "backends/x11/desktop_dpi.h"
#include "backends/x11/hack_window.h"
#include "backends/x11/keys.h"
#include "backends/x11/window_presenter.h"
#include "backends/x11/x_errors.h"
#include "model/form.h"

namespace toddle::x11 {
namespace {

constexpr long kOwnWindowEvents =
    ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kForeignWindowEvents = ExposureMask | StructureNotifyMask;
constexpr unsigned kGrabbedPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// A DPMSInfoNotify from the wire, as the event Xlib queues: a generic event of the extension
// with no data of its own (the power level is read again when it comes).
Bool PowerEventFromWire(Display* display, XGenericEventCookie* cookie, xEvent* wire) {
  const auto* e = reinterpret_cast<const xGenericEvent*>(wire);
  cookie->type = e->type & 0x7f;
  cookie->serial = _XSetLastRequestRead(display, reinterpret_cast<xGenericReply*>(wire));
  cookie->send_event = (e->type & 0x80) != 0;
  cookie->display = display;
  cookie->extension = e->extension;
  cookie->evtype = e->evtype;
  cookie->data = nullptr;
  return True;
}

}  // namespace

bool ScreensLit(int level, bool enabled) { return !enabled || level == DPMSModeOn; }

X11Platform::X11Platform(Display* display, Target target, software::EndingSignals& signals)
    : display_(display),
      target_(target),
      protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      deleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {
  WatchEvents(*this, signals);
  // The window may be gone already, or go before the events are selected: then nothing would
  // ever report it, so its existence is checked after the selection.
  ErrorTrap trap(display_);
  XSelectInput(display_, target_.window, target_.owned ? kOwnWindowEvents : kForeignWindowEvents);
  if (target_.owned && target_.grab) covers_ = std::make_unique<MonitorCovers>(display_, target_.window);
  XWindowAttributes a{};
  const Status got = XGetWindowAttributes(display_, target_.window, &a);
  if (trap.Failed() || !got) {
    WindowDestroyed();
    return;
  }
  SetWindowSize(a.width, a.height);
  SetDisplayDpi(DesktopDpi(display_));
  UsePresenter(std::make_unique<WindowPresenter>(display_, target_.window, a.visual, a.depth));
  WatchPower();
}

// Version 1.2 of the extension tells of each change of the power level (DPMSInfoNotify);
// an older one, or a server without DPMS (Xvfb, Xephyr, the dummy driver), leaves the screens
// counted as lit.
void X11Platform::WatchPower() {
  int opcode = 0, firstEvent = 0, firstError = 0, major = 0, minor = 0;
  if (!XQueryExtension(display_, DPMSExtensionName, &opcode, &firstEvent, &firstError)) return;
  if (!DPMSGetVersion(display_, &major, &minor) || major < 1 || (major == 1 && minor < 2)) return;
  if (!DPMSCapable(display_)) return;
  XESetWireToEventCookie(display_, opcode, &PowerEventFromWire);
  Display* dpy = display_;  // the name Xlib's request macros use
  LockDisplay(dpy);
  xDPMSSelectInputReq* req;
  GetReq(DPMSSelectInput, req);
  req->reqType = static_cast<CARD8>(opcode);
  req->dpmsReqType = X_DPMSSelectInput;
  req->eventMask = DPMSInfoNotifyMask;
  UnlockDisplay(dpy);
  SyncHandle();
  dpmsOpcode_ = opcode;
  ReadPower();
}

void X11Platform::ReadPower() {
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!DPMSInfo(display_, &level, &enabled)) return;
  ShownChanged(ScreensLit(level, enabled));
}

X11Platform::~X11Platform() {
  GiveFocusBack();
  covers_.reset();
  if (invisible_ != None) XFreeCursor(display_, invisible_);
  if (target_.owned && !WindowLost()) XDestroyWindow(display_, target_.window);
  XFlush(display_);
}

void X11Platform::ShowWindow() {
  if (!target_.owned || WindowLost()) return;
  XMapRaised(display_, target_.window);
  if (!target_.grab || shown_) return;
  shown_ = true;
  if (covers_) covers_->Show();
  // An override-redirect window is viewable once the map request is handled, which comes
  // before the grabs in the connection's order.
  const long long now = NowMs();
  grabsAskedSince_ = now;
  Grab();
  // Another client holds the keyboard: the keys it lets go of come to the saver, not to the
  // window that had the focus.
  if (!keyboard_) TakeFocus();
  ScheduleChecks();
}

void X11Platform::Grab() {
  if (!keyboard_) {
    keyboard_ =
        XGrabKeyboard(display_, target_.window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  }
  if (!pointer_) {
    pointer_ = XGrabPointer(display_, target_.window, False, kGrabbedPointerEvents, GrabModeAsync, GrabModeAsync,
                            None, pointerHidden_ ? invisible_ : None, CurrentTime) == GrabSuccess;
  }
  // The keyboard's grab holds the keys now: the focus goes back where the user left it.
  if (keyboard_) GiveFocusBack();
}

// The desktop's locker grabs the keyboard and the pointer as it comes up, and fails while the
// saver holds them. Keys typed meanwhile still come to the saver's window (it takes the focus),
// not to the window the user left, and the covers stay over every monitor.
void X11Platform::UserReturned() {
  if (!target_.grab || letGo_) return;
  letGo_ = true;
  if (keyboard_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_) XUngrabPointer(display_, CurrentTime);
  keyboard_ = pointer_ = false;
  if (shown_) TakeFocus();
  SetBackendTimer(std::nullopt);
  XFlush(display_);
}

void X11Platform::TakeFocus() {
  if (focusTaken_) return;
  XGetInputFocus(display_, &focusBefore_, &revertBefore_);
  ErrorTrap trap(display_);
  XSetInputFocus(display_, target_.window, RevertToPointerRoot, CurrentTime);
  focusTaken_ = !trap.Failed();
}

// Only while the focus is still the saver's: a program that took it since keeps it.
void X11Platform::GiveFocusBack() {
  if (!focusTaken_) return;
  focusTaken_ = false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus != target_.window) return;
  // The window that had it may have gone meanwhile.
  ErrorTrap trap(display_);
  XSetInputFocus(display_, focusBefore_, revertBefore_, CurrentTime);
  trap.Failed();
}

// The next request for the grabs missing, while any is. The monitors need no timer: the
// covers follow the server's events (MonitorCovers::IsChange).
void X11Platform::ScheduleChecks() {
  std::optional<long long> due;
  if (shown_ && !letGo_ && !(keyboard_ && pointer_)) due = NowMs() + kGrabRetryMs;
  SetBackendTimer(due);
}

void X11Platform::BackendDue() {
  if (WindowLost()) return;
  const long long now = NowMs();
  if (shown_ && !letGo_ && !(keyboard_ && pointer_)) {
    Grab();
    if (!(keyboard_ && pointer_) && now - grabsAskedSince_ >= kGrabPatienceMs) {
      const bool both = !keyboard_ && !pointer_;
      std::fprintf(stderr, "toddle: another program holds %s; the saver ends after %lld s without %s\n",
                   both ? "the keyboard and the pointer" : !keyboard_ ? "the keyboard" : "the pointer",
                   kGrabPatienceMs / 1000, both ? "them" : "it");
      SetExitStatus(1);
      ApplicationClosed();
      return;
    }
  }
  ScheduleChecks();
}

// Hidden while the count is below 0, in the hack's own window; other programs' windows keep
// the pointer their owner gave them.
void X11Platform::ShowPointer(bool show) {
  if (!target_.owned || WindowLost()) return;
  pointerHidden_ = !show;
  if (show) {
    XUndefineCursor(display_, target_.window);
    return;
  }
  if (invisible_ == None) invisible_ = InvisibleCursor(display_, target_.window);
  XDefineCursor(display_, target_.window, invisible_);
  // While the pointer is grabbed the grab's cursor shows, over every monitor.
  if (pointer_) {
    XChangeActivePointerGrab(display_, kGrabbedPointerEvents, invisible_, CurrentTime);
  }
}

// Before the loop waits, what Xlib holds goes to the server (Xlib waits while the server's
// socket is full).
bool X11Platform::Flush() {
  XFlush(display_);
  return true;
}

void X11Platform::Dispatch(bool readable) {
  // The connection is read only when it has something (or has gone: Xlib reports that).
  if (readable) XEventsQueued(display_, QueuedAfterReading);
  while (!ProcessEnded() && XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    Decode(e);
  }
  // Once for every change of the monitors the server told of in this batch.
  if (monitorsChanged_ && !ProcessEnded()) {
    monitorsChanged_ = false;
    covers_->Follow();
  }
}

void X11Platform::Decode(XEvent& e) {
  if (dpmsOpcode_ && e.type == GenericEvent && e.xcookie.extension == dpmsOpcode_) {
    if (e.xcookie.evtype == DPMSInfoNotify) ReadPower();
    return;
  }
  if (covers_ && covers_->IsChange(e)) {
    monitorsChanged_ = true;
    return;
  }
  if (e.xany.window != target_.window) return;
  const bool input = target_.owned;
  switch (e.type) {
    case Expose: Exposed({e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height}); break;
    case ConfigureNotify:
      // A new size is painted whole.
      if (e.xconfigure.width != WindowWidth() || e.xconfigure.height != WindowHeight()) {
        Resized(e.xconfigure.width, e.xconfigure.height);
      }
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == target_.window) WindowDestroyed();
      break;
    case KeyPress:
      if (input) KeyDown({KeyCodeOf(XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0)), ShiftOf(e.xkey.state)});
      break;
    case ButtonRelease:
      // A click: the first three buttons, released inside the window (the wheel is no click);
      // while the pointer is grabbed, over any monitor.
      if (input && e.xbutton.button >= Button1 && e.xbutton.button <= Button3 &&
          (target_.grab || (e.xbutton.x >= 0 && e.xbutton.y >= 0 && e.xbutton.x < WindowWidth() &&
                            e.xbutton.y < WindowHeight()))) {
        Click();
      }
      break;
    case MotionNotify:
      if (input) {
        model::MouseEvent m;
        m.button = ButtonsOf(e.xmotion.state);
        m.shift = ShiftOf(e.xmotion.state);
        m.x = model::PixelsToTwips(e.xmotion.x, TwipsPerPixelX());
        m.y = model::PixelsToTwips(e.xmotion.y, TwipsPerPixelY());
        PointerMoved(m);
      }
      break;
    case ClientMessage:
      // The window manager's close button.
      if (target_.owned && e.xclient.message_type == protocols_ && e.xclient.format == 32 &&
          static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_) {
        CloseRequested();
      }
      break;
    default: break;
  }
}

}  // namespace toddle::x11
