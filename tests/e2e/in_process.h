// The program's own forms hosted in the test's process, on the Win32 backend with toddle.scr's
// pictures: for what Wine only shows to the window's own process (pixels of a child window,
// icons, cursors) and for driving a form step by step.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "e2e.h"
#include "backends/win32/win32_platform.h"

namespace e2e {

struct InProcessHost {
  // COM for the pictures' decoders, balanced by the platform's own.
  struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
  };
  ScrResources resources;
  ComScope com;
  toddle::win32::Win32Platform platform{GetModuleHandleW(nullptr), resources.Module()};
};

inline HWND WindowOf(const toddle::model::Form& form) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(form.hWnd()));
}

}  // namespace e2e
