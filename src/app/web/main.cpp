// The browser page's program: what the page's script calls (start, input, size, visibility,
// counters) and what it is told (the saver has ended). Each start is a new run of the program
// on a new platform, as a new process would be; the page keeps the canvas between runs.
#include <emscripten.h>

#include <memory>

#include "backends/web/web_platform.h"
#include "program/startup/module1.h"

namespace {

struct Run {
  // The platform is made first and goes last, as in the Linux program's main.
  std::unique_ptr<toddle::web::WebPlatform> platform;
  std::unique_ptr<toddle::program::ProgramRun> program;
};
Run g_run;
long long g_wakeupsBefore = 0;  // of the runs before this one

void Stop() {
  if (g_run.platform) g_wakeupsBefore += g_run.platform->Wakeups();
  g_run.program.reset();
  g_run.platform.reset();
}

}  // namespace

// The page learns that the saver ended (on input): it stops, leaves full screen, tells the
// frame that embeds it and shows its resting view.
EM_JS(void, toddle_page_ended, (), {
  if (Module.toddleEnded) setTimeout(Module.toddleEnded, 0);
});

extern "C" {

EMSCRIPTEN_KEEPALIVE void toddle_start(int width, int height, int dpi, int wallpaper, int hidden) {
  Stop();
  g_run.platform = std::make_unique<toddle::web::WebPlatform>(width, height, dpi, wallpaper != 0, hidden != 0);
  g_run.platform->OnEnded(toddle_page_ended);
  g_run.program = std::make_unique<toddle::program::ProgramRun>();
  g_run.platform->Run();
}

EMSCRIPTEN_KEEPALIVE void toddle_key(int keyCode, int shift) {
  if (g_run.platform) g_run.platform->Key(keyCode, shift);
}

EMSCRIPTEN_KEEPALIVE void toddle_press() {
  if (g_run.platform) g_run.platform->Press();
}

EMSCRIPTEN_KEEPALIVE void toddle_move(int x, int y, int buttons, int shift) {
  if (g_run.platform) g_run.platform->Move(x, y, buttons, shift);
}

EMSCRIPTEN_KEEPALIVE void toddle_resize(int width, int height, int dpi) {
  if (g_run.platform) g_run.platform->Resize(width, height, dpi);
}

EMSCRIPTEN_KEEPALIVE void toddle_hidden(int hidden) {
  if (g_run.platform) g_run.platform->SetHidden(hidden != 0);
}

// Timeouts and animation frames the page has run for the program since it loaded.
EMSCRIPTEN_KEEPALIVE double toddle_wakeups() {
  return static_cast<double>(g_wakeupsBefore + (g_run.platform ? g_run.platform->Wakeups() : 0));
}

}  // extern "C"
