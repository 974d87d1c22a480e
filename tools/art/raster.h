// Pixel containers shared by the art pipeline: straight RGBA renders and palette images.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The colour around every figure. Nothing else in a palette may have it.
constexpr Rgb kBackground{4, 2, 4};

// A render: straight (not premultiplied) RGBA, row-major, top row first.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // 4 bytes per pixel: r, g, b, a
  Rgba() = default;
  Rgba(int w, int h) : width(w), height(h), px(size_t(w) * h * 4, 0) {}
  uint8_t* at(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
};

// A palette image: 256 entries, one index per pixel, top row first.
struct Indexed {
  int width = 0, height = 0;
  std::array<Rgb, 256> palette{};
  std::vector<uint8_t> index;
  uint8_t at(int x, int y) const { return index[size_t(y) * width + x]; }
};

// Left-right mirror of a palette image; the palette is kept as it is.
Indexed Mirror(const Indexed& in);

// Reads a whole file; throws std::runtime_error when it cannot.
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace art
