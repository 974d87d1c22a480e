// The browser page's tests ask the native painter what the page must show, through this tool
// (the page's pixels come back from the browser as R, G, B, A bytes, top row first):
//   toddle_web_frames expect WIDTH HEIGHT TICKS DPI OUT   the saver as the software painter draws
//                                                         it after TICKS ticks, into OUT
//   toddle_web_frames sprite IN WIDTH HEIGHT SCALE        which frame picture IN shows, and where:
//                                                         "NAME LEFT TOP WIDTH HEIGHT", or "none"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/rig.h"

namespace {

using toddle::testrig::Frame;

int Usage() {
  std::fputs("usage: toddle_web_frames expect W H TICKS DPI OUT | sprite IN W H SCALE\n", stderr);
  return 2;
}

bool Size(const char* w, const char* h, int& width, int& height) {
  width = std::atoi(w);
  height = std::atoi(h);
  return width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int width = 0, height = 0;
  if (command == "expect" && argc == 7 && Size(argv[2], argv[3], width, height)) {
    const Frame f = toddle::testrig::ExpectedSaver(width, height, std::atoi(argv[4]), std::atoi(argv[5]));
    std::vector<unsigned char> rgba;
    rgba.reserve(f.pixels.size() * 4);
    for (std::uint32_t p : f.pixels) {
      rgba.insert(rgba.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p), 255});
    }
    std::ofstream out(argv[6], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    return out ? 0 : 1;
  }
  if (command == "sprite" && argc == 6 && Size(argv[3], argv[4], width, height)) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<unsigned char> rgba{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) {
      std::fprintf(stderr, "toddle_web_frames: %s holds %zu bytes, not %d x %d pixels\n", argv[2], rgba.size(), width,
                   height);
      return 1;
    }
    Frame f{width, height, {}};
    f.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      f.pixels.push_back(static_cast<std::uint32_t>(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
    }
    toddle::testrig::Box box{};
    const std::string name = toddle::testrig::SpritePicture(f, &box, std::atoi(argv[5]));
    if (name.empty()) {
      std::puts("none");
    } else {
      std::printf("%s %d %d %d %d\n", name.c_str(), box.left, box.top, box.width, box.height);
    }
    return 0;
  }
  return Usage();
}
