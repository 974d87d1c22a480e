// Pictures from bytes.
#include "host/software/pictures.h"

#include <memory>

namespace toddle::host {

PicturePtr PictureFromBytes(FileBytes bytes, const std::string& name, bool decode) {
  if (!bytes.data) return nullptr;
  // If decoding yields nothing (an icon, or a bitmap kind not decoded), the picture still comes
  // back size-only when its header gives a size.
  if (decode) {
    if (PicturePtr decoded = DecodePicture(bytes, name)) return decoded;
  }
  int w = 0, h = 0;
  if (!PictureSize(bytes, w, h)) return nullptr;
  return std::make_shared<Picture>(name, w, h);
}

}  // namespace toddle::host
