// Pictures from a file's bytes, decoded for drawing at any scale or only measured, and the
// picture files built into the program.
#include "raster/pictures.h"

#include <memory>

#include "model/picture_header.h"
#include "raster/embedded_pictures.h"

namespace toddle::raster {

model::PicturePtr PictureFromBytes(PictureBytes bytes, const std::string& name, PictureBytes render2x, bool decode) {
  if (!bytes.Get().data) return nullptr;
  if (decode) {
    if (model::PicturePtr drawn = RenderedPicture::Make(name, std::move(bytes), std::move(render2x))) return drawn;
    return nullptr;
  }
  int w = 0, h = 0;
  if (!PictureSize(bytes.Get(), w, h)) return nullptr;
  return std::make_shared<model::Picture>(name, w, h);
}

model::PicturePtr BuiltInPicture(const std::string& file) {
  return PictureFromBytes(PictureBytes::View(FindEmbeddedPicture(file)), file,
                          PictureBytes::View(FindEmbeddedPicture(model::RenderName(file, 2))));
}


}  // namespace toddle::raster
