// The application icon of the Linux desktop files: the figure of toddle.ico, as a scalable
// picture and at the icon theme's usual sizes.
#pragma once

#include <string>

namespace art {

// The sizes of the PNG icons, in pixels.
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Writes DIR/hicolor/scalable/apps/NAME.svg and DIR/hicolor/SxS/apps/NAME.png for each size,
// the layout of the hicolor icon theme. Throws std::runtime_error when a file cannot be
// written.
void WriteAppIcons(const std::string& dir, const std::string& name);

}  // namespace art
