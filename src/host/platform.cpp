// The platform in use.
#include "host/platform.h"

#include <cstdlib>

namespace toddle::host {
namespace {
Platform* g_platform = nullptr;
}

Platform& CurrentPlatform() {
  if (!g_platform) std::abort();  // a backend installs itself before any form exists
  return *g_platform;
}

Platform* SetCurrentPlatform(Platform* platform) {
  Platform* previous = g_platform;
  g_platform = platform;
  return previous;
}

}  // namespace toddle::host
