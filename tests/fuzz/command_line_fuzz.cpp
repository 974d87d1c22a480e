// Fuzz target over the whole command-line path: the mode letter, the dispatch and the pane
// handle reading, driving Main on the Windows-call stand-in. The input's bytes are read as
// UTF-16 code units, so any character can stand anywhere in the command line. Any failed
// invariant aborts, which both libFuzzer and the corpus replay report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/standin_platform.h"
#include "winapi/winapi_standin.h"
#include "program/preview/frm_saver.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::u16string ToCommandLine(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  if (size % 2) text.push_back(static_cast<char16_t>(data[size - 1]));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace recorded = toddle::winapi::standin;
  using toddle::model::Form;

  toddle::standin::StandInPlatform platform;
  // A pane to embed into; its handle is 65568 (0x10020), the first after the application window.
  const toddle::winapi::HWND32 pane = recorded::CreateWindow("pane", {10, 20, 210, 170}, 0);
  Require(pane == 0x10020, "the pane has its known handle");
  platform.SetCommandLine(ToCommandLine(data, size));
  toddle::program::ProgramRun run;
  toddle::program::Program& program = run.program;
  platform.Run();  // delivers what start-up posted

  const std::u16string& mode = program.module1.SaverMode;
  Require(mode.size() <= 1, "SaverMode holds at most one character");
  Require(Form::LoadedForms().size() <= 1, "at most one window is loaded");
  if (program.sc2().IsLoaded() || program.ddr().IsLoaded()) {
    Form& f = program.sc2().IsLoaded() ? static_cast<Form&>(program.sc2()) : program.ddr();
    Require(f.IsShown() && f.Caption() == "Setting Window", "a marked window is shown");
  }
  if (program.sc2().IsLoaded()) Require(recorded::CursorCount() < 0, "the saver hides the pointer");
  if (program.frmSAVER().IsLoaded()) {
    const recorded::Window* w = recorded::Find(program.frmSAVER().hWnd());
    Require(w != nullptr, "the preview has a window");
    Require(w->parent != 0 && recorded::Find(w->parent) != nullptr, "the preview sits in a live pane");
    Require((w->style & toddle::winapi::kWsChild) != 0, "the preview is a child window");
    // Closing the pane must end the process.
    recorded::DestroyWindow(w->parent);
    platform.DeliverPosted();
    Require(!program.frmSAVER().IsLoaded(), "the preview goes with its pane");
  }
  Form::UnloadAll();
  platform.DeliverPosted();
  Require(Form::LoadedForms().empty(), "everything unloads");
  Require(recorded::CursorCount() >= 0, "the pointer is shown again");
  return 0;
}
