// A function of a system DLL that only some runs need (the shell for the settings dialog's
// link, the common controls for its tooltip, COM for the GIF decoder), loaded from the system
// folder at its first use, so that runs which never need it never map the DLL. The DLL then
// stays loaded for the life of the process.
#pragma once

#include <windows.h>

namespace toddle::winapi {

// The function, or null when the DLL or the function is not there.
template <typename Function>
Function* LateBound(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace toddle::winapi
