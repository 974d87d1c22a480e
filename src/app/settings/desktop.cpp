// The desktop's screen saver, its settings programs, and toddle's place beside this program.
#include "app/settings/desktop.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace toddle::settings {

SaverHost HostOf(const std::string& currentDesktops, bool daemonRuns) {
  std::istringstream names(currentDesktops);
  for (std::string name; std::getline(names, name, ':');) {
    if (name == "MATE") return SaverHost::MateSaver;
  }
  return daemonRuns ? SaverHost::X11Daemon : SaverHost::Toddle;
}

std::vector<std::string> HostSettingsPrograms(SaverHost host) {
  switch (host) {
    case SaverHost::MateSaver: return {"mate-screensaver-preferences"};
    // Version 6 names its settings tool xscreensaver-settings; older ones xscreensaver-demo.
    case SaverHost::X11Daemon: return {"xscreensaver-settings", "xscreensaver-demo"};
    case SaverHost::Toddle: break;
  }
  return {};
}

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of `name` in a process's environment block (NUL-separated NAME=VALUE).
std::string EnvironmentValue(const std::string& block, const std::string& name) {
  const std::string key = name + "=";
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find('\0', at);
    const std::string entry = block.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

}  // namespace

bool DaemonRuns(const std::string& display) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string folder = "/proc/" + pid;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != getuid()) continue;
    if (ReadFile(folder + "/comm") != "xscreensaver\n") continue;
    if (display.empty() || EnvironmentValue(ReadFile(folder + "/environ"), "DISPLAY") == display) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

std::string ToddleBeside(const std::string& settingsProgram, const std::function<bool(const std::string&)>& executable) {
  const std::size_t slash = settingsProgram.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = settingsProgram.substr(0, slash + 1);
  for (const std::string& candidate : {folder + "toddle", folder + "../xscreensaver/toddle"}) {
    if (executable(candidate)) return candidate;
  }
  return {};
}

std::vector<std::string> ShowNowCommand(const std::string& toddle, bool waylandSession) {
  if (waylandSession) return {toddle};
  return {toddle, "--fullscreen"};
}

}  // namespace toddle::settings
