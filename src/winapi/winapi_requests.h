// The model's requests of the system, made through the Windows calls of winapi.h: the
// instance test, the pointer count, the host window's size, embedding, closing the
// application and opening an address. Backends only: the Win32 backend makes them for real,
// the headless one against the recording stand-in, so tests see the same calls in the same
// order as Windows does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/geometry.h"
#include "winapi/winapi.h"

namespace toddle::winapi {

// FindWindowA with no class and the caption.
bool TopLevelWindowExists(const std::string& caption);

// ShowCursor(TRUE) or ShowCursor(FALSE); the new display count.
std::int32_t ChangePointerCount(bool show);

// GetWindowRect of the window: its size, or none when the handle names no window.
std::optional<model::SizePx> WindowSize(HWND32 hwnd);

// Turns `window` into a child of `host`: its style read and written back with WS_CHILD set
// and WS_POPUP cleared (a child may not keep it), then SetParent. Returns the style written.
std::int32_t MakeChildOf(HWND32 window, HWND32 host);

// Posts WM_CLOSE to the window's owner, the application window.
void PostCloseToOwner(HWND32 window);

// Opens the address with the shell's "open" verb on the desktop window.
void OpenWithShell(const std::string& address);

}  // namespace toddle::winapi
