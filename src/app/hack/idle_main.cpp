// toddle-idle: the idle watcher, which `toddle --idle DELAY` becomes (by exec: the process and
// its id stay). A program of its own so that the process that waits all day loads no
// picture, painter or toolkit: only the C library, the session bus client and the display
// connections (see idle/watcher.h). It runs the saver, toddle, as a child.
//   toddle-idle SAVER SECONDS [--wayland | --x11] [--display NAME] [--lock] [--check]
// (written by toddle, which has checked what the user gave it).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "idle/delay.h"
#include "idle/watcher.h"

int main(int argc, char** argv) {
  toddle::idle::WatchSettings settings;
  char* end = nullptr;
  const unsigned long seconds = argc >= 3 ? std::strtoul(argv[2], &end, 10) : 0;
  bool good = argc >= 3 && *argv[1] == '/' && end && *end == '\0' && seconds > 0 && seconds <= toddle::idle::kMaxIdleSeconds;
  for (int i = 3; good && i < argc; ++i) {
    if (std::strcmp(argv[i], "--wayland") == 0) {
      settings.waylandOnly = true;
    } else if (std::strcmp(argv[i], "--x11") == 0) {
      settings.x11Only = true;
    } else if (std::strcmp(argv[i], "--check") == 0) {
      settings.checkOnly = true;
    } else if (std::strcmp(argv[i], "--lock") == 0) {
      settings.lock = true;
    } else if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
      settings.display = argv[++i];
    } else {
      good = false;
    }
  }
  if (!good) {
    std::fputs("toddle-idle: run it as toddle --idle DELAY (see toddle --help)\n", stderr);
    return 1;
  }
  settings.saver = argv[1];
  settings.delaySeconds = static_cast<unsigned>(seconds);
  return toddle::idle::Watch(settings);
}
