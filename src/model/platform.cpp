// The platform in use, and the rule for when the process ends.
#include "model/platform.h"

#include <cstdlib>

#include "model/form.h"

namespace toddle::model {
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

HostServices& Platform::NeutralHost() {
  static HostServices neutral;
  return neutral;
}

void Platform::StartupReturned() {
  startupReturned_ = true;
  if (Form::LoadedForms().empty()) End();
}

void Platform::ApplicationClosed() {
  Form::UnloadAll();
  End();
}

void Platform::LastFormUnloaded() {
  if (startupReturned_) End();
}

void Platform::End() {
  if (ended_) return;
  ended_ = true;
  OnProcessEnded();
}

}  // namespace toddle::model
