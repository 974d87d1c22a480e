// What the settings window needs to know of the desktop it runs on, without the toolkit: the
// programs that open the settings of another screen saver that shows Toddle (idle/saver_host.h
// says which one does), and where toddle lies beside the settings program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "idle/saver_host.h"

namespace toddle::settings {

// The programs that open the host's own settings, the first one installed to be used; none
// for Toddle itself.
std::vector<std::string> HostSettingsPrograms(idle::SaverHost host);

// toddle's file, beside `settingsProgram` (the settings program's own file): in the same
// folder (the build, the tarball) or, installed, in the saver's folder of libexec
// (TODDLE_HACK_FOLDER) beside Toddle's own (TODDLE_OWN_FOLDER). `executable` says whether a
// path is a program that can be run. Empty when neither is.
std::string ToddleBeside(const std::string& settingsProgram, const std::function<bool(const std::string&)>& executable);

// The command of Show now: toddle covers every output by itself in a Wayland session, and on
// X11 with --fullscreen (every monitor, input grabbed) rather than in a window of its own.
std::vector<std::string> ShowNowCommand(const std::string& toddle, bool waylandSession);

}  // namespace toddle::settings
