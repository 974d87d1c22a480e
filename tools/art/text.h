// The labels' renders: each label drawn with Cairo as the software painter shows it, its
// whole box at `scale` times the designed pixels (background, and the first line of its text
// in its text area, aligned, its top at the area's top), on the face the renders are made
// with: IPA P Gothic (Debian's fonts-ipafont-gothic), the designed fallback on Linux of the
// layout's Japanese face. Without that face installed the pipeline stops rather than draw
// with another.
#pragma once

#include "labels.h"
#include "raster.h"

namespace art {

// The family the label renders are drawn in.
inline constexpr const char* kLabelFace = "IPAPGothic";

// Exact colours: a label is its two colours and the anti-aliased blends between them, which
// fit one palette. Throws std::runtime_error when the face is not installed or the text is
// not UTF-8.
Indexed RenderLabel(const Label& label, int scale);

}  // namespace art
