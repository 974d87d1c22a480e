// Fonts for a form's elements: the layout's face, size, weight and character set made into a
// GDI font, with a Japanese face in its place when the named one is not installed.
#pragma once

#include <windows.h>

#include "model/geometry.h"
#include "model/layout.h"
#include "backends/win32/handles.h"

namespace toddle::win32 {

// The font for `spec`: its face (or the Japanese dialog face when `useDefaultFace` is set) at
// its point size on a screen of `twipsPerPixelY`.
Font MakeFont(const model::FontSpec& spec, bool useDefaultFace, float twipsPerPixelY);

}  // namespace toddle::win32
