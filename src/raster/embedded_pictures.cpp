// Finding a built-in picture file by name (the table itself is generated).
#include "raster/embedded_pictures.h"

namespace toddle::raster {

FileBytes FindEmbeddedPicture(const std::string& name) {
  for (const EmbeddedPicture& picture : EmbeddedPictures()) {
    if (name == picture.name) return picture.bytes;
  }
  return {};
}

}  // namespace toddle::raster
