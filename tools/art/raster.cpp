// Pixel container helpers and file input/output.
#include "raster.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace art {

Indexed Mirror(const Indexed& in) {
  // Copying keeps the size and the palette; each index is then read from the unchanged input, so
  // no swap is needed.
  Indexed out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      out.index[size_t(y) * in.width + x] = in.at(in.width - 1 - x, y);
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  // An empty file gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // One check covers both a failed open and a failed write.
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace art
