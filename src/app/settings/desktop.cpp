// Another screen saver's settings programs, and toddle's place beside this program.
#include "app/settings/desktop.h"

// Installed, this program lies in libexec/TODDLE_OWN_FOLDER and toddle in
// libexec/TODDLE_HACK_FOLDER: the build names both folders, where it installs the programs.
#ifndef TODDLE_HACK_FOLDER
#error "the build names the programs' folders (TODDLE_HACK_FOLDER)"
#endif

namespace toddle::settings {

std::vector<std::string> HostSettingsPrograms(idle::SaverHost host) {
  switch (host) {
    case idle::SaverHost::kMateSaver: return {"mate-screensaver-preferences"};
    // Version 6 names its settings tool xscreensaver-settings; older ones xscreensaver-demo.
    case idle::SaverHost::kX11Daemon: return {"xscreensaver-settings", "xscreensaver-demo"};
    case idle::SaverHost::kToddle: break;
  }
  return {};
}

std::string ToddleBeside(const std::string& settingsProgram, const std::function<bool(const std::string&)>& executable) {
  const std::size_t slash = settingsProgram.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = settingsProgram.substr(0, slash + 1);
  for (const std::string& candidate : {folder + "toddle", folder + "../" TODDLE_HACK_FOLDER "/toddle"}) {
    if (executable(candidate)) return candidate;
  }
  return {};
}

std::vector<std::string> ShowNowCommand(const std::string& toddle, bool waylandSession) {
  if (waylandSession) return {toddle};
  return {toddle, "--fullscreen"};
}

}  // namespace toddle::settings
