// The application icon: the same drawing as toddle.ico, as vectors (Cairo's SVG surface) and as
// PNGs (Cairo's PNG writer), into the hicolor theme's folders.
#include "app_icon.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>

#include "pictures.h"
#include "raster.h"

namespace art {
namespace {

// Makes the folders along the path, then the path itself, each with mode 0755. The failure of each
// single mkdir is ignored, including a folder that already exists; only the closing stat decides,
// and it throws unless the path ends up as a directory.
void MakeFolders(const std::string& path) {
  for (std::size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (!folder.empty()) mkdir(folder.c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("cannot make " + path);
}

// Cairo's ARGB32 holds premultiplied colour in native 32-bit words, so each RGBA pixel is scaled
// by its alpha with rounding. For example, red 200 at alpha 128 is stored as (200 · 128 + 127) /
// 255 = 100.
void WritePng(const Rgba& image, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      const uint32_t a = p[3];
      *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) =
          a << 24 | (p[0] * a + 127) / 255 << 16 | (p[1] * a + 127) / 255 << 8 | (p[2] * a + 127) / 255;
    }
  // Tells Cairo that the pixels were changed through the data pointer, before it reads them to
  // write the PNG.
  cairo_surface_mark_dirty(s);
  const cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
  // The surface is freed before any throw, so a failed write leaks nothing.
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteAppIcons(const std::string& dir, const std::string& name) {
  const std::string scalable = dir + "/hicolor/scalable/apps";
  MakeFolders(scalable);
  // The scalable icon is drawn as for the large sizes, on a 256-unit square.
  const std::string svg = scalable + "/" + name + ".svg";
  // The SVG surface writes into its file as it is drawn on and finished, on a square of 256 units.
  cairo_surface_t* surface = cairo_svg_surface_create(svg.c_str(), 256, 256);
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  cairo_t* cr = cairo_create(surface);
  DrawAppIcon(cr, 256, false);
  cairo_destroy(cr);
  // Finishing completes the file, so write errors only show in the status read after it; the
  // surface is destroyed before any throw.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + svg);

  // One PNG per size, made from AppIconPixels' image at that size, goes into hicolor/SxS/apps.
  for (int size : kAppIconSizes) {
    const std::string folder = dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    MakeFolders(folder);
    WritePng(AppIconPixels(size), folder + "/" + name + ".png");
  }
}

}  // namespace art
