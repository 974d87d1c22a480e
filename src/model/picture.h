// A decoded picture, shared between elements: assigning one element's picture to another
// shares the same object, so a frame change never decodes or copies anything.
#pragma once

#include <memory>
#include <string>

namespace toddle::model {

class Picture {
 public:
  Picture(std::string name, int widthPx, int heightPx)
      : name_(std::move(name)), widthPx_(widthPx), heightPx_(heightPx) {}
  virtual ~Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The picture file's name, e.g. "walk1.bmp"; it names the built-in resource too.
  const std::string& Name() const { return name_; }
  int WidthPx() const { return widthPx_; }
  int HeightPx() const { return heightPx_; }

 private:
  std::string name_;
  int widthPx_;
  int heightPx_;
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace toddle::model
