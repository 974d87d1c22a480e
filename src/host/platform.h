// What a backend gives the portable element model: the screen, the command line, pictures,
// native windows, timers and the random generator. Win32 and headless implement it.
#pragma once

#include <string>

#include "host/geometry.h"
#include "host/picture.h"
#include "host/random.h"

namespace toddle::host {

class Form;
class Element;

class Platform {
 public:
  virtual ~Platform() = default;

  // The screen, read afresh at every call.
  virtual ScreenMetrics Screen() = 0;
  // The process's arguments as one text, without the program's path (UTF-16, as Windows has it).
  virtual std::u16string CommandLine() = 0;
  // Decodes a built-in picture by file name; nullptr when there is none.
  virtual PicturePtr LoadPicture(const std::string& file) = 0;

  // Native window life: created hidden at load (timers start), shown, destroyed at unload.
  virtual void CreateWindowFor(Form& form) = 0;
  virtual void ShowWindowFor(Form& form) = 0;
  virtual void DestroyWindowFor(Form& form) = 0;
  // The form's caption or geometry changed.
  virtual void WindowChanged(Form& form) = 0;
  // An element's geometry, visibility, picture or text changed; `before` is its old
  // rectangle on the form and whether it was showing.
  virtual void ElementChanged(Form& form, Element& element, const RectF& before,
                              bool wasShowing) = 0;
  // The last loaded form has been unloaded.
  virtual void NoFormLoaded() = 0;

  virtual RandomSource& Random() = 0;
};

// The platform in use; the backend installs itself at start. Setting one returns the one
// it replaces, so that a platform made inside another's lifetime can put it back.
Platform& CurrentPlatform();
Platform* SetCurrentPlatform(Platform* platform);

}  // namespace toddle::host
