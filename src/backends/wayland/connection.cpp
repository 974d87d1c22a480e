// The connection to the compositor: its requests flushed and its events read for the loop, its
// end (the compositor leaving, or a protocol error reported in one line), and the client
// library's log.
#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "backends/wayland/wayland_platform.h"

namespace toddle::wayland {
namespace {

// The compositor's message with the last protocol error. The client library logs it just
// before it reports the error; ReportProtocolError says it in its own one line instead.
std::string compositorMessage;

// The client library's log: the line of a protocol error ("<interface>@<id>: error <code>:
// <message>") is kept for that report, every other line goes to standard error as before.
void LibraryLog(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  if (!std::strstr(format, ": error %d: %s")) {
    std::fputs(line, stderr);
    return;
  }
  std::string text = line;
  const std::size_t error = text.find(": error ");
  const std::size_t message = error == std::string::npos ? error : text.find(": ", error + 8);
  compositorMessage = message == std::string::npos ? "" : text.substr(message + 2);
  while (!compositorMessage.empty() && compositorMessage.back() == '\n') compositorMessage.pop_back();
}

}  // namespace

void WaylandPlatform::ListenToLibraryLog() { wl_log_set_handler_client(&LibraryLog); }

// Before the loop waits, the requests go out. A full socket keeps the rest for when the
// compositor has read some.
bool WaylandPlatform::Flush() {
  if (WindowLost()) return true;
  if (wl_display_flush(display_) >= 0) return true;
  if (errno == EAGAIN) return false;
  Lost();
  return true;
}

bool WaylandPlatform::PrepareToWait() {
  if (reading_ || WindowLost()) return true;
  // Events already read wait to be dispatched; else the loop may wait on the descriptor.
  if (wl_display_prepare_read(display_) != 0) return false;
  reading_ = true;
  // No event is queued now.
  DropGone();
  return true;
}

void WaylandPlatform::Dispatch(bool readable) {
  if (WindowLost()) return;
  if (reading_) {
    reading_ = false;
    if (readable) {
      if (wl_display_read_events(display_) < 0) {
        Lost();
        return;
      }
    } else {
      wl_display_cancel_read(display_);
    }
  }
  if (wl_display_dispatch_pending(display_) < 0) Lost();
}

// The connection ended: nothing more is drawn, and the window system unloads the form. The
// compositor going away is how a session ends; a protocol error is a fault of ours, reported.
void WaylandPlatform::Lost() {
  if (WindowLost()) return;
  ReportProtocolError();
  WindowDestroyed();
}

bool WaylandPlatform::ReportProtocolError() {
  if (wl_display_get_error(display_) != EPROTO) return false;
  if (!reported_) {
    std::fprintf(stderr, "toddle: %s\n", ProtocolError().c_str());
    reported_ = true;
    SetExitStatus(1);
  }
  return true;
}

// "Wayland protocol error <code> on <interface>", and the compositor's message.
std::string WaylandPlatform::ProtocolError() const {
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
  std::string text = "Wayland protocol error " + std::to_string(code) + " on " +
                     (interface ? interface->name : "an object already destroyed");
  if (!compositorMessage.empty()) text += ": " + compositorMessage;
  return text;
}

}  // namespace toddle::wayland
