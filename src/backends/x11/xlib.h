// Xlib for the X11 backend and the hack: every file there includes it instead of the X11
// headers themselves, so that the extensions they use come with it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
