// The monitors a saver covers by itself (toddle --fullscreen): the animated window on the
// primary monitor and a black window on each other one, following the monitors as they come,
// go or the primary changes while it shows, by the server's events alone.
#pragma once

#include "backends/x11/xlib.h"

#include <vector>

#include "backends/x11/hack_window.h"

namespace toddle::x11 {

class MonitorCovers {
 public:
  // `animated` is the window the saver draws in (CreateCovers). Listens to RandR's changes and
  // to the root window's own (StructureNotify).
  MonitorCovers(Display* display, Window animated);
  // The black windows go; the animated one is the platform's.
  ~MonitorCovers();
  MonitorCovers(const MonitorCovers&) = delete;
  MonitorCovers& operator=(const MonitorCovers&) = delete;

  // Maps the black windows, with the animated one (mapped by the platform) above them.
  void Show();
  // Whether `e` tells of a change of the monitors (Xlib's idea of the screen's size is brought
  // up to date with it): then Follow. RandR's own events tell of its screen, outputs and CRTCs;
  // a monitor a client defines or deletes (xrandr --setmonitor, --delmonitor) comes with none
  // of them, but the server announces it with a ConfigureNotify on the root window.
  bool IsChange(XEvent& e);
  // Reads the monitors again and, where they changed, moves and sizes the animated window to
  // the primary one (its ConfigureNotify tells the platform the new size), covers each new one
  // black and takes the cover off each one that has gone.
  void Follow();

 private:
  struct Cover {
    Area area;
    Window window;
  };
  Display* display_;
  Window animated_;
  Window root_;
  Cursor invisible_ = None;
  int eventBase_ = -1;  // RandR's first event code; -1 without RandR
  bool shown_ = false;
  std::vector<Area> monitors_;  // as last read, the primary first
  std::vector<Cover> black_;
};

}  // namespace toddle::x11
