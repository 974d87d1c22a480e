// The element model in a GTK drawing area: the software platform's one window is the area,
// drawn as a miniature of a screen `designWidth` of the model's pixels wide (the forms see
// that screen; the area shows it at its own size and scale). The forms' timers run from the
// GLib main loop, and only while the area is on screen. The area's pixels are kept in one
// image surface that the area's draw function shows.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "backends/software/software_platform.h"

namespace toddle::gtk {

class SurfacePresenter;

class PreviewPlatform final : public software::SoftwarePlatform {
 public:
  // The platform keeps a reference on `area`. Nothing runs until Run.
  PreviewPlatform(GtkDrawingArea* area, int designWidth);
  ~PreviewPlatform() override;

  // Follows the area's size and scale and schedules the first tick; the GLib main loop does
  // the rest. Returns at once.
  int Run() override;

  // How many updates have reached the area (for the tests of the presenter).
  long long Updates() const;

 protected:
  void OnProcessEnded() override;

 private:
  static void OnDraw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
  static void OnResize(GtkDrawingArea* area, int width, int height, gpointer self);
  static void OnScaleChanged(GObject* area, GParamSpec* spec, gpointer self);
  static void OnMapChanged(GtkWidget* area, gpointer self);
  static gboolean OnTimeout(gpointer self);

  // The area's size in its device pixels and the DPI that shows the design screen in it.
  void FollowArea();
  // A timeout for the next tick while the area is mapped; none otherwise.
  void Schedule();
  void Unschedule();

  GtkDrawingArea* area_;
  int designWidth_;
  SurfacePresenter* presenter_ = nullptr;  // owned by the software platform
  guint timeout_ = 0;
  long long timeoutDue_ = 0;
  gulong handlers_[4] = {};
};

}  // namespace toddle::gtk
