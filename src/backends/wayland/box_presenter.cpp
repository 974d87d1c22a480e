// The window as a backdrop and a subsurface the size of what is painted.
#include "backends/wayland/box_presenter.h"

#include <algorithm>
#include <cstring>

#include "viewporter-client-protocol.h"

namespace toddle::wayland {
namespace {

bool Contains(const model::RectPx& outer, const model::RectPx& inner) {
  return model::Intersect(outer, inner) == inner;
}

// `r` (window pixels) in the pixels of a buffer holding `box`.
model::RectPx InBox(const model::RectPx& r, const model::RectPx& box) {
  const model::RectPx c = model::Intersect(r, box);
  return {c.left - box.left, c.top - box.top, c.width, c.height};
}

bool SamePixels(const ShmBuffer& a, const ShmBuffer& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.Pixels() && b.Pixels() &&
         std::memcmp(a.Pixels(), b.Pixels(), static_cast<std::size_t>(a.Width()) * a.Height() * 4) == 0;
}

}  // namespace

BoxPresenter::BoxPresenter(const Globals& globals, wl_surface* surface, Backdrop& backdrop, int width, int height,
                           int logicalWidth, int logicalHeight, SurfaceScale scale, FrameWatch* watch)
    : globals_(globals),
      surface_(surface),
      backdrop_(backdrop),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      logicalWidth_(std::max(1, logicalWidth)),
      logicalHeight_(std::max(1, logicalHeight)),
      scale_(scale),
      pool_(globals.shm, BufferPool::Rules{3, 50, 4}),
      frame_(watch) {
  boxSurface_ = wl_compositor_create_surface(globals_.compositor);
  // No input region: the pointer over the box is over the window.
  wl_region* none = wl_compositor_create_region(globals_.compositor);
  wl_surface_set_input_region(boxSurface_, none);
  wl_region_destroy(none);
  subsurface_ = wl_subcompositor_get_subsurface(globals_.subcompositor, boxSurface_, surface_);
  if (!scale_.IsWhole() && globals_.viewporter) {
    boxViewport_ = wp_viewporter_get_viewport(globals_.viewporter, boxSurface_);
  }
  // The window's surface shows something else after another presenter: the backdrop again.
  backdrop_.AttachAgainOnNextShow();
}

BoxPresenter::~BoxPresenter() {
  if (boxViewport_) wp_viewport_destroy(boxViewport_);
  // The subsurface goes from the screen at once, before its buffers.
  wl_subsurface_destroy(subsurface_);
  wl_surface_destroy(boxSurface_);
}

bool BoxPresenter::BeginUpdate() {
  return !frame_.Pending() && pool_.CanTake();
}

model::RectPx BoxPresenter::AreaToPaintWhole(const model::RectPx& content, std::uint32_t background) {
  background_ = background;
  drawing_ = nullptr;
  afresh_ = false;
  content_ = content;
  // The box holds what the last update showed too: what it leaves then showed background
  // only, so it is right on the screen even where a compositor repaints nothing there (sway
  // 1.7 was seen to leave the intro's pixels where the subsurface had been when it shrank to
  // the sprite's box and moved in the same commit).
  const model::RectPx both = model::IsEmpty(content)       ? shownContent_
                            : model::IsEmpty(shownContent_) ? content
                                                           : model::Union(shownContent_, content);
  box_ = AlignedBox(both, scale_, {0, 0, width_, height_});
  // Its sides grow to whole grains of at least 16 pixels on the grid, so that a sprite that
  // walks a few pixels a step keeps a box of one size (and its buffers); within the window,
  // and no larger than a buffer may be.
  const int step = scale_.BufferStep();
  const int grain = step * ((16 + step - 1) / step);
  const auto grown = [&](int side, int room) {
    const long long g = (static_cast<long long>(side) + grain - 1) / grain * grain;
    return static_cast<int>(std::min<long long>({g, room, std::max(step, kMaxBufferSide / step * step)}));
  };
  if (!model::IsEmpty(box_)) {
    box_.width = grown(box_.width, width_ - box_.left);
    box_.height = grown(box_.height, height_ - box_.top);
  }
  if (model::IsEmpty(box_)) return {};
  drawing_ = pool_.Take(box_.width, box_.height);
  if (!drawing_) {
    box_ = {};
    return {};
  }
  const ShmBuffer* shown = pool_.Shown();
  if (!(box_ == shownBox_) || !shown) {
    // A new place or size: all of it is painted now.
    afresh_ = true;
    drawing_->stale.Clear();
    return box_;
  }
  // The same box: what this buffer missed while others were shown comes from the one shown.
  for (const model::RectPx& r : drawing_->stale.Rects()) {
    raster::CopyPixels(shown->Pixels(), drawing_->Pixels(), static_cast<std::size_t>(box_.width),
                     model::Intersect(r, {0, 0, box_.width, box_.height}));
  }
  drawing_->stale.Clear();
  return {};
}

raster::SoftwareCanvas& BoxPresenter::BeginPart(const model::RectPx& area) {
  if (drawing_ && Contains(box_, area)) {
    canvas_ = raster::SoftwareCanvas(drawing_->Pixels(), box_);
    return canvas_;
  }
  scratch_.Reshape(area);
  return scratch_;
}

void BoxPresenter::Fill(const model::RectPx& area, std::uint32_t color) {
  if (!drawing_) return;
  raster::FillPixels(drawing_->Pixels(), static_cast<std::size_t>(box_.width), InBox(area, box_), color);
}

void BoxPresenter::MarkOthersStale(const ShmBuffer* painted, const std::vector<model::RectPx>& areas, bool all) {
  for (const auto& other : pool_.Buffers()) {
    if (other.get() == painted) continue;
    if (all) {
      other->stale.Clear();
      other->stale.Add({0, 0, other->Width(), other->Height()});
      continue;
    }
    for (const model::RectPx& r : areas) {
      const model::RectPx in = InBox(r, box_);
      if (!model::IsEmpty(in)) other->stale.Add(in);
    }
  }
}

void BoxPresenter::Submit(const std::vector<model::RectPx>& areas) {
  bool changed = backdrop_.Show(background_, logicalWidth_, logicalHeight_, scale_);
  shownContent_ = content_;
  ShmBuffer* b = drawing_;
  drawing_ = nullptr;
  if (!b) {
    // Nothing but background: the subsurface shows nothing.
    if (!model::IsEmpty(shownBox_)) {
      wl_surface_attach(boxSurface_, nullptr, 0, 0);
      wl_surface_commit(boxSurface_);
      MarkOthersStale(nullptr, areas, true);
      pool_.Detach();
      shownBox_ = {};
      changed = true;
    }
  } else {
    const ShmBuffer* shown = pool_.Shown();
    if (afresh_ && shown && SamePixels(*shown, *b)) {
      // The same picture in another place: the subsurface moves with what it shows, and the
      // other buffers hold another place's pixels.
      MarkOthersStale(shown, areas, true);
    } else {
      std::vector<model::RectPx> damage;
      if (afresh_) {
        damage.push_back({0, 0, box_.width, box_.height});
      } else {
        for (const model::RectPx& r : areas) {
          const model::RectPx in = InBox(r, box_);
          if (!model::IsEmpty(in)) damage.push_back(in);
        }
      }
      if (!damage.empty()) {
        MarkOthersStale(b, areas, afresh_);
        if (boxViewport_) {
          wp_viewport_set_destination(boxViewport_, static_cast<int>(std::max(1LL, scale_.ToLogical(box_.width))),
                                      static_cast<int>(std::max(1LL, scale_.ToLogical(box_.height))));
        } else {
          wl_surface_set_buffer_scale(boxSurface_, scale_.WholeFactor());
        }
        wl_surface_attach(boxSurface_, b->Buffer(), 0, 0);
        for (const model::RectPx& d : damage) wl_surface_damage_buffer(boxSurface_, d.left, d.top, d.width, d.height);
        wl_surface_commit(boxSurface_);
        pool_.Attach(b);
        changed = true;
      }
    }
    if (box_.left != shownBox_.left || box_.top != shownBox_.top || model::IsEmpty(shownBox_)) {
      wl_subsurface_set_position(subsurface_, static_cast<int>(scale_.ToLogical(box_.left)),
                                 static_cast<int>(scale_.ToLogical(box_.top)));
      changed = true;
    }
    shownBox_ = box_;
  }
  if (!changed) return;
  frame_.Ask(surface_);
  wl_surface_commit(surface_);
}

}  // namespace toddle::wayland
