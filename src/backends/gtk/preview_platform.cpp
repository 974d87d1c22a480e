// The GTK backend: a drawing area's size, scale and mapping into the software platform's
// inputs, its timers on the GLib main loop, and the presenter that keeps the area's pixels in a
// Cairo image surface for the area's draw function.
#include "backends/gtk/preview_platform.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/display_scale.h"

namespace toddle::gtk {

using model::RectPx;

// The area's pixels, in its device pixels: the painter paints into the surface's own memory
// (Cairo's RGB24 is the painter's 0xXXRRGGBB word), and a submitted update asks the area to
// draw again. The area is small (a preview pane), so keeping all of it costs little and lets
// the draw function show it whole, as GTK asks on every frame.
class SurfacePresenter final : public software::Presenter {
 public:
  explicit SurfacePresenter(GtkWidget* area) : area_(area) {}
  ~SurfacePresenter() override {
    if (surface_) cairo_surface_destroy(surface_);
  }
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  // A surface of `width` x `height` device pixels shown at `scale` device pixels a logical
  // one; what it held is gone (the platform paints it whole again).
  void Reshape(int width, int height, int scale) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_set_device_scale(surface_, scale, scale);
    scale_ = scale;
    canvas_.reset();
  }
  bool HasSurface() const { return surface_ != nullptr; }
  int Scale() const { return scale_; }

  raster::SoftwareCanvas& BeginPart(const RectPx& /*area*/) override {
    cairo_surface_flush(surface_);
    if (!canvas_) {
      canvas_ = std::make_unique<raster::SoftwareCanvas>(
          reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_)),
          cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_),
          cairo_image_surface_get_stride(surface_) / 4);
    }
    return *canvas_;
  }
  void EndPart() override { cairo_surface_mark_dirty(surface_); }
  void Submit(const std::vector<RectPx>& /*areas*/) override {
    ++updates_;
    gtk_widget_queue_draw(area_);
  }

  void Draw(cairo_t* cr) const {
    if (!surface_) return;
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
  }
  long long Updates() const { return updates_; }

 private:
  GtkWidget* area_;
  cairo_surface_t* surface_ = nullptr;
  int scale_ = 1;
  std::unique_ptr<raster::SoftwareCanvas> canvas_;
  long long updates_ = 0;
};

PreviewPlatform::PreviewPlatform(GtkDrawingArea* area, int designWidth)
    : area_(GTK_DRAWING_AREA(g_object_ref(area))), designWidth_(designWidth) {
  auto presenter = std::make_unique<SurfacePresenter>(GTK_WIDGET(area));
  presenter_ = presenter.get();
  FollowArea();
  UsePresenter(std::move(presenter));
  gtk_drawing_area_set_draw_func(area, &PreviewPlatform::OnDraw, this, nullptr);
  handlers_[0] = g_signal_connect(area, "resize", G_CALLBACK(&PreviewPlatform::OnResize), this);
  handlers_[1] = g_signal_connect(area, "notify::scale-factor", G_CALLBACK(&PreviewPlatform::OnScaleChanged), this);
  handlers_[2] = g_signal_connect(area, "map", G_CALLBACK(&PreviewPlatform::OnMapChanged), this);
  handlers_[3] = g_signal_connect(area, "unmap", G_CALLBACK(&PreviewPlatform::OnMapChanged), this);
}

PreviewPlatform::~PreviewPlatform() {
  Unschedule();
  for (gulong handler : handlers_) {
    if (handler) g_signal_handler_disconnect(area_, handler);
  }
  gtk_drawing_area_set_draw_func(area_, nullptr, nullptr, nullptr);
  g_object_unref(area_);
}

int PreviewPlatform::Run() {
  Schedule();
  return 0;
}

long long PreviewPlatform::Updates() const { return presenter_ ? presenter_->Updates() : 0; }

void PreviewPlatform::OnProcessEnded() {
  Unschedule();
  DropPresenter();
  presenter_ = nullptr;
}

void PreviewPlatform::FollowArea() {
  GtkWidget* widget = GTK_WIDGET(area_);
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  // Before the area is laid out it has no size yet: the size it asks for.
  if (width <= 0 || height <= 0) {
    width = gtk_drawing_area_get_content_width(area_);
    height = gtk_drawing_area_get_content_height(area_);
  }
  width = std::max(1, width) * scale;
  height = std::max(1, height) * scale;
  // The design screen, designWidth_ of the model's pixels wide, across the area's pixels.
  const int dpi = static_cast<int>(std::lround(static_cast<double>(model::kDesignDpi) * width / designWidth_));
  if (presenter_ && (!presenter_->HasSurface() || width != WindowWidth() || height != WindowHeight() ||
                     dpi != DisplayDpi() || scale != presenter_->Scale())) {
    presenter_->Reshape(width, height, scale);
    RedrawAll();
  }
  if (WindowForm()) {
    Resized(width, height, dpi);
  } else {
    SetWindowSize(width, height);
    SetDisplayDpi(dpi);
  }
}

void PreviewPlatform::OnDraw(GtkDrawingArea* /*area*/, cairo_t* cr, int /*width*/, int /*height*/, gpointer self) {
  auto& p = *static_cast<PreviewPlatform*>(self);
  if (p.presenter_) p.presenter_->Draw(cr);
}

void PreviewPlatform::OnResize(GtkDrawingArea* /*area*/, int /*width*/, int /*height*/, gpointer self) {
  auto& p = *static_cast<PreviewPlatform*>(self);
  if (p.ProcessEnded()) return;
  p.FollowArea();
  p.PaintChanges();
  p.Schedule();
}

void PreviewPlatform::OnScaleChanged(GObject* area, GParamSpec* /*spec*/, gpointer self) {
  OnResize(GTK_DRAWING_AREA(area), 0, 0, self);
}

void PreviewPlatform::OnMapChanged(GtkWidget* /*area*/, gpointer self) {
  auto& p = *static_cast<PreviewPlatform*>(self);
  if (p.ProcessEnded()) return;
  // Shown again: what was missed is not made up, and the area is drawn whole.
  if (gtk_widget_get_mapped(GTK_WIDGET(p.area_))) {
    p.RedrawAll();
    p.PaintChanges();
  }
  p.Schedule();
}

gboolean PreviewPlatform::OnTimeout(gpointer self) {
  auto& p = *static_cast<PreviewPlatform*>(self);
  p.timeout_ = 0;
  p.FireDueTimers();
  if (!p.ProcessEnded()) p.PaintChanges();
  p.Schedule();
  return G_SOURCE_REMOVE;
}

void PreviewPlatform::Schedule() {
  if (ProcessEnded() || !gtk_widget_get_mapped(GTK_WIDGET(area_))) {
    Unschedule();
    return;
  }
  const std::optional<long long> wait = MsUntilNextTimer();
  if (!wait) {
    Unschedule();
    return;
  }
  const long long due = NowMs() + *wait;
  if (timeout_ && timeoutDue_ == due) return;
  Unschedule();
  timeoutDue_ = due;
  timeout_ = g_timeout_add(static_cast<guint>(std::max(0LL, *wait)), &PreviewPlatform::OnTimeout, this);
}

void PreviewPlatform::Unschedule() {
  if (timeout_) g_source_remove(timeout_);
  timeout_ = 0;
}

}  // namespace toddle::gtk
