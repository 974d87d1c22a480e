// toddle.scr's entry point: the Win32 platform, the program's globals, Main, then the message
// loop until no window is left. Quiet on every path: no message box, exit code 0.
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "backends/win32/win32_platform.h"
#include "program/startup/module1.h"

namespace {

// The platform's report of an unhandled error: a line for a debugger, then the process ends
// without any dialog.
[[noreturn]] void ReportUnhandledError() {
  OutputDebugStringW(L"toddle: unhandled error, ending\n");
  ExitProcess(1);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Never a system error dialog (a missing drive, a crash report) on the screen saver.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  std::set_terminate(ReportUnhandledError);
  toddle::win32::Win32Platform platform(instance);
  toddle::program::ProgramRun run;
  platform.Run();
  return 0;  // normally nothing is left loaded; whatever is, unloads as the platform goes
}
