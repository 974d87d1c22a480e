// A picture for the software painters that draws at any display scale: it keeps the file's
// bytes (its designed pixels) and those of its render at twice the pixels, if there is one,
// and decodes only what the display needs. At a scale a file was made for (100 %, 200 %)
// that file is decoded; at any other, the nearest larger render is decoded and scaled once
// with a smoothing filter (an enlargement past every render keeps hard pixel edges). The
// result is kept while the scale holds and nothing else is: the painter draws it 1:1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "raster/pixel_picture.h"
#include "raster/picture_pixels.h"

namespace toddle::raster {

// A file's bytes: a view of bytes held for the program's life (the built-in files), or a
// copy kept here.
class PictureBytes {
 public:
  PictureBytes() = default;
  static PictureBytes View(FileBytes bytes) {
    PictureBytes b;
    b.view_ = bytes;
    return b;
  }
  static PictureBytes Copy(FileBytes bytes) {
    PictureBytes b;
    if (bytes.data) b.owned_.assign(bytes.data, bytes.data + bytes.size);
    b.view_ = {b.owned_.data(), b.owned_.size()};
    if (!bytes.data) b.view_ = {};
    return b;
  }
  PictureBytes(PictureBytes&& other) noexcept { *this = std::move(other); }
  PictureBytes& operator=(PictureBytes&& other) noexcept {
    const bool owned = other.view_.data && other.view_.data == other.owned_.data();
    owned_ = std::move(other.owned_);
    view_ = owned ? FileBytes{owned_.data(), owned_.size()} : other.view_;
    other.view_ = {};
    return *this;
  }
  FileBytes Get() const { return view_; }

 private:
  FileBytes view_;
  std::vector<unsigned char> owned_;
};

class RenderedPicture final : public ScalablePicture {
 public:
  // None when `design` is not a picture file this painter decodes (its header names the
  // designed size). A `render2x` of any other size than twice that is not used.
  static std::shared_ptr<RenderedPicture> Make(const std::string& name, PictureBytes design, PictureBytes render2x);

  // The pixels at `dpi` (96: the designed size): the designed size times dpi / 96, rounded.
  // Null when the bytes do not decode. Valid until the next call with another dpi.
  const PixelPicture* At(int dpi) const override;

  // The render a scale draws from: 2 where a render at twice the pixels exists and the
  // display is above 100 %, else 1.
  int SourceScaleFor(int dpi) const;

 private:
  RenderedPicture(std::string name, int width, int height, PictureBytes design, PictureBytes render2x)
      : ScalablePicture(std::move(name), width, height), design_(std::move(design)), render2x_(std::move(render2x)) {}

  PictureBytes design_, render2x_;
  mutable int keptDpi_ = 0;
  mutable std::shared_ptr<const PixelPicture> kept_;
};

// `source` resized to width x height: smoothed when it shrinks, pixel edges kept when it grows.
std::shared_ptr<const PixelPicture> ResizePicture(const PixelPicture& source, int width, int height);

}  // namespace toddle::raster
