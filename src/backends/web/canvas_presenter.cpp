// The canvas presenter: painted parts through putImageData, background through fillRect.
#include "backends/web/canvas_presenter.h"

#include <emscripten.h>

#include <cstdint>

// The page's canvas is Module.canvas, and Module.toddleContext its 2D context, opaque, which the
// page makes before the program loads (src/app/web/toddle.html).
EM_JS(void, toddle_canvas_put, (const void* rgba, int x, int y, int width, int height), {
  const context = Module.toddleContext;
  // A view on the heap as it is now: the heap's buffer changes when memory grows.
  const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  context.putImageData(new ImageData(bytes, width, height), x, y);
  // When the first picture reached the canvas, from the navigation's start (for make bench).
  if (!Module.toddleFirstPut) Module.toddleFirstPut = performance.now();
});

EM_JS(void, toddle_canvas_fill, (int x, int y, int width, int height, int r, int g, int b), {
  const context = Module.toddleContext;
  context.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
  context.fillRect(x, y, width, height);
});

namespace toddle::web {

raster::SoftwareCanvas& CanvasPresenter::BeginPart(const model::RectPx& area) {
  part_.Reshape(area);
  return part_;
}

// The painter's pixels are 0xAARRGGBB words, in memory B, G, R, A: the canvas wants R, G, B
// and an opaque A. The buffer is painted afresh for the next part, so it is turned in place.
void CanvasPresenter::EndPart() {
  const model::RectPx r = part_.Bounds();
  if (r.width <= 0 || r.height <= 0) return;
  std::uint32_t* p = part_.Row(0);
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = p[i];
    p[i] = 0xFF000000u | (v & 0x0000FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
  }
  toddle_canvas_put(p, r.left, r.top, r.width, r.height);
}

void CanvasPresenter::Fill(const model::RectPx& area, std::uint32_t color) {
  if (area.width <= 0 || area.height <= 0) return;
  toddle_canvas_fill(area.left, area.top, area.width, area.height, static_cast<int>(color >> 16 & 0xFF),
                     static_cast<int>(color >> 8 & 0xFF), static_cast<int>(color & 0xFF));
}

}  // namespace toddle::web
