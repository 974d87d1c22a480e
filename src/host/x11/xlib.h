// Xlib for the X11 backend and the hack: every file there includes it instead of the X11
// headers themselves. Xlib defines None as a macro, which would break the model's
// FormBorder::None in any model header read after it; so the layout header is read first.
#pragma once

// clang-format off
#include "host/layout.h"
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
// clang-format on
