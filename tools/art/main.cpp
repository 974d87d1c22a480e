// toddle-art: draws the saver's picture set and the renders of the labels the software
// backends show, and writes the files, or lays the written files out on a contact sheet for
// review.
//
//   toddle-art --out DIR
//   toddle-art --contact-sheet FILE.png --pictures DIR
//   toddle-art --app-icons DIR --name NAME   (the desktop's application icon, hicolor layout)
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_icon.h"
#include "formats.h"
#include "labels.h"
#include "pictures.h"
#include "raster.h"
#include "text.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: toddle-art --out DIR\n"
               "       toddle-art --contact-sheet FILE.png --pictures DIR\n"
               "       toddle-art --app-icons DIR --name NAME\n");
  // Exit status 2 marks bad usage, which keeps it apart from status 1 for failures during work.
  return 2;
}

// Every picture at 3x, on black and on a checkerboard, labelled with its file name.
void ContactSheet(const std::string& pictures, const std::string& png) {
  constexpr int kZoom = 3, kPad = 16, kLabel = 22, kSheetWidth = 2900;
  struct Item {
    std::string name;
    art::Rgba image;
  };
  std::vector<Item> items;
  std::vector<std::string> names = art::PictureNames();
  // The label renders join the picture names, so every file the --out mode writes appears on the
  // sheet.
  for (const art::Label& label : art::SoftwareLabels()) {
    for (const std::string& file : art::LabelFiles(label)) names.push_back(file);
  }
  for (const std::string& name : names)
    items.push_back({name, art::DecodePicture(art::ReadFile(pictures + "/" + name))});

  // Flow layout, row by row.
  struct Cell {
    int x, y;
  };
  std::vector<Cell> cells;
  int x = kPad, y = kPad, rowHeight = 0;
  for (const Item& it : items) {
    // A cell holds two zoomed copies side by side plus the name strip. For an 89 x 99 frame: w =
    // 2*267+16 = 550, h = 297+22 = 319.
    const int w = 2 * it.image.width * kZoom + kPad, h = it.image.height * kZoom + kLabel;
    // A cell that would cross the sheet's right edge starts a new row below the tallest cell of
    // the current row.
    if (x + w > kSheetWidth) {
      x = kPad;
      y += rowHeight + kPad;
      rowHeight = 0;
    }
    cells.push_back({x, y});
    x += w + 2 * kPad;
    rowHeight = std::max(rowHeight, h);
  }
  const int height = y + rowHeight + kPad;

  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.38);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 16);
  for (size_t i = 0; i < items.size(); ++i) {
    const art::Rgba& im = items[i].image;
    cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, im.width, im.height);
    unsigned char* data = cairo_image_surface_get_data(pic);
    const int stride = cairo_image_surface_get_stride(pic);
    for (int py = 0; py < im.height; ++py)
      for (int px = 0; px < im.width; ++px) {
        // Converts straight RGBA into Cairo's premultiplied native-endian ARGB32. For example, red
        // 255 at alpha 128 is stored as 128.
        const uint8_t* p = im.at(px, py);
        const uint32_t a = p[3];
        *reinterpret_cast<uint32_t*>(data + py * stride + px * 4) =
            a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255);
      }
    // Cairo must be told about the direct writes before it reads the surface.
    cairo_surface_mark_dirty(pic);
    const int cx = cells[i].x, cy = cells[i].y;
    const int w = im.width * kZoom, h = im.height * kZoom;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, cx, cy + 16);
    cairo_show_text(cr, items[i].name.c_str());
    // Copy 0 sits on black, the saver's background; copy 1 sits on a checkerboard so that
    // transparent pixels can be told apart.
    for (int copy = 0; copy < 2; ++copy) {
      const int ox = cx + copy * (w + kPad), oy = cy + kLabel;
      if (copy == 0) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, ox, oy, w, h);
        cairo_fill(cr);
      } else {
        for (int ty = 0; ty < h; ty += 12)
          for (int tx = 0; tx < w; tx += 12) {
            const bool dark = ((tx / 12) + (ty / 12)) % 2;
            cairo_set_source_rgb(cr, dark ? 0.62 : 0.85, dark ? 0.62 : 0.85, dark ? 0.66 : 0.88);
            // Squares at the right and bottom edges are cut to fit inside the zoomed image.
            cairo_rectangle(cr, ox + tx, oy + ty, std::min(12, w - tx), std::min(12, h - ty));
            cairo_fill(cr);
          }
      }
      cairo_save(cr);
      cairo_translate(cr, ox, oy);
      cairo_scale(cr, kZoom, kZoom);
      cairo_set_source_surface(cr, pic, 0, 0);
      // Nearest-neighbour filtering keeps each source pixel a crisp 3 x 3 block.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_surface_destroy(pic);
  }
  cairo_destroy(cr);
  const cairo_status_t st = cairo_surface_write_to_png(sheet, png.c_str());
  cairo_surface_destroy(sheet);
  // The labels loaded fonts through fontconfig; release its caches too, so that leak
  // checkers see a clean exit.
  cairo_debug_reset_static_data();
  FcFini();
  // The write status is checked only after the sheet and the caches are released, so the throw
  // leaves nothing behind.
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + png);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, sheet, pictures, appIcons, name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every flag takes a value, so an argument in last place is a usage error even if it is a
    // known flag.
    if (i + 1 >= argc) return Usage();
    if (a == "--out") out = argv[++i];
    else if (a == "--contact-sheet") sheet = argv[++i];
    else if (a == "--pictures") pictures = argv[++i];
    else if (a == "--app-icons") appIcons = argv[++i];
    else if (a == "--name") name = argv[++i];
    else return Usage();
  }
  try {
    // --out is checked first and wins when several modes are given.
    if (!out.empty()) {
      // The labels first: without their face nothing is written.
      std::vector<art::PictureFile> files;
      for (const art::Label& label : art::SoftwareLabels()) {
        for (int scale : art::kRenderScales) {
          // Each label is rendered once per scale and written as a GIF under that scale's name.
          // The picture files follow it in the list, then everything is written in list order.
          files.push_back({art::RenderName(label.file, scale), art::WriteGif(art::RenderLabel(label, scale), false)});
        }
      }
      for (art::PictureFile& f : art::BuildPictures()) files.push_back(std::move(f));
      for (const art::PictureFile& f : files) art::WriteFile(out + "/" + f.name, f.bytes);
      cairo_debug_reset_static_data();
      FcFini();
      return 0;
    }
    if (!appIcons.empty() && !name.empty()) {
      art::WriteAppIcons(appIcons, name);
      cairo_debug_reset_static_data();
      return 0;
    }
    if (!sheet.empty() && !pictures.empty()) {
      ContactSheet(pictures, sheet);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "toddle-art: %s\n", e.what());
    return 1;
  }
  // Reached when no mode has all its flags, for example --pictures without --contact-sheet.
  return Usage();
}
