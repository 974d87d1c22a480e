// Xft.dpi from the resource database.
#include "backends/x11/desktop_dpi.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "model/display_scale.h"

namespace toddle::x11 {

int DpiFromResources(const char* resources) {
  if (!resources) return model::kDesignDpi;
  XrmInitialize();
  const XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return model::kDesignDpi;
  int dpi = model::kDesignDpi;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && value.size > 0) {
    // value.size may count a closing NUL, which is dropped so it never reaches the text: "192\0"
    // of size 4 becomes "192", a size without one is kept whole.
    const std::string text(value.addr, value.size - (value.addr[value.size - 1] == '\0' ? 1 : 0));
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    // strtod must have read at least one character, and the value must lie in 24..2400; 191.6
    // becomes 192, while "abc" or 20 keep the design DPI.
    if (end != text.c_str() && std::isfinite(read) && read >= 24 && read <= 2400) {
      dpi = static_cast<int>(std::lround(read));
    }
  }
  // The database exists here on every path that gets this far, and goes whether a value was read
  // or not.
  XrmDestroyDatabase(db);
  return dpi;
}

int DesktopDpi(Display* display) { return DpiFromResources(XResourceManagerString(display)); }

}  // namespace toddle::x11
