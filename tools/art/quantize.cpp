// Palette reduction with libimagequant. Its results are deterministic for fixed settings
// and input, which the reproducibility test relies on.
#include "quantize.h"

#include <libimagequant.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace art {
namespace {

struct LiqAttr {
  liq_attr* p = liq_attr_create();
  ~LiqAttr() { liq_attr_destroy(p); }
};
struct LiqImage {
  liq_image* p;
  ~LiqImage() { if (p) liq_image_destroy(p); }
};
struct LiqResult {
  liq_result* p = nullptr;
  ~LiqResult() { if (p) liq_result_destroy(p); }
};

// Reduces the pixels with alpha 255 in `rgba` to at most `maxColours` entries written
// from palette slot 1 on; pixels with alpha 0 get slot 0. Returns the image; slot 0's
// colour is left for the caller.
Indexed Reduce(const std::vector<uint8_t>& rgba, int w, int h, int maxColours) {
  LiqAttr attr;
  // One extra colour: libimagequant keeps a palette entry for the transparent pixels.
  liq_set_max_colors(attr.p, maxColours + 1);
  liq_set_speed(attr.p, 1);
  liq_set_quality(attr.p, 0, 100);
  LiqImage img{liq_image_create_rgba(attr.p, rgba.data(), w, h, 0)};
  if (!img.p) throw std::runtime_error("liq_image_create_rgba failed");
  LiqResult res;
  if (liq_image_quantize(img.p, attr.p, &res.p) != LIQ_OK)
    throw std::runtime_error("liq_image_quantize failed");
  // No dithering: the sprites are small and smooth, and a noise pattern would shimmer
  // when the frames alternate.
  liq_set_dithering_level(res.p, 0.0f);
  std::vector<uint8_t> remapped(size_t(w) * h);
  if (liq_write_remapped_image(res.p, img.p, remapped.data(), remapped.size()) != LIQ_OK)
    throw std::runtime_error("liq_write_remapped_image failed");
  const liq_palette* pal = liq_get_palette(res.p);

  // Move the transparent entry to slot 0 and the colours behind it, in their order.
  std::array<int, 256> slot{};
  int next = 1;
  for (unsigned i = 0; i < pal->count; ++i) slot[i] = pal->entries[i].a < 128 ? 0 : next++;
  Indexed out;
  out.width = w;
  out.height = h;
  out.index.resize(size_t(w) * h);
  for (unsigned i = 0; i < pal->count; ++i)
    if (slot[i]) out.palette[slot[i]] = Rgb{pal->entries[i].r, pal->entries[i].g, pal->entries[i].b};
  for (size_t i = 0; i < remapped.size(); ++i)
    out.index[i] = rgba[i * 4 + 3] == 0 ? 0 : uint8_t(slot[remapped[i]]);
  // Unused slots repeat the last colour so that no spare entry reads as black.
  for (int i = next; i < 256; ++i) out.palette[i] = out.palette[next - 1 > 0 ? next - 1 : 0];
  return out;
}

}  // namespace

Indexed QuantizeOnBackground(const Rgba& image) {
  std::vector<uint8_t> rgba(image.px.size());
  for (size_t i = 0; i < image.px.size(); i += 4) {
    const unsigned a = image.px[i + 3];
    // Faint antialiasing, invisible on the saver's black, counts as background too.
    if (a < 16) continue;
    const uint8_t bg[3] = {kBackground.r, kBackground.g, kBackground.b};
    for (int c = 0; c < 3; ++c)
      rgba[i + c] = uint8_t((image.px[i + c] * a + bg[c] * (255 - a) + 127) / 255);
    rgba[i + 3] = 255;
  }
  Indexed out = Reduce(rgba, image.width, image.height, 255);
  out.palette[0] = kBackground;
  // Entries on (or next to) the background colour, or pure black, are not allowed: their
  // pixels are background-dark anyway and join entry 0.
  std::array<bool, 256> merge{};
  for (int i = 1; i < 256; ++i) {
    const Rgb c = out.palette[i];
    const int d = std::abs(c.r - kBackground.r) + std::abs(c.g - kBackground.g) +
                  std::abs(c.b - kBackground.b);
    merge[i] = d <= 2 || (c.r == 0 && c.g == 0 && c.b == 0);
  }
  for (auto& ix : out.index)
    if (merge[ix]) ix = 0;
  for (int i = 1; i < 256; ++i)
    if (merge[i]) out.palette[i] = Rgb{8, 6, 8};  // unused now; kept distinct from entry 0
  return out;
}

Indexed QuantizeIcon(const Rgba& image, std::vector<bool>* transparent) {
  std::vector<uint8_t> rgba(image.px.size());
  transparent->assign(size_t(image.width) * image.height, false);
  for (size_t i = 0; i < image.px.size(); i += 4) {
    if (image.px[i + 3] < 128) {
      (*transparent)[i / 4] = true;
      continue;
    }
    for (int c = 0; c < 3; ++c) rgba[i + c] = image.px[i + c];
    rgba[i + 3] = 255;
  }
  Indexed out = Reduce(rgba, image.width, image.height, 255);
  out.palette[0] = Rgb{0, 0, 0};
  for (int i = 1; i < 256; ++i)
    if (out.palette[i] == Rgb{0, 0, 0}) out.palette[i] = Rgb{1, 1, 1};
  return out;
}

}  // namespace art
