// Start-up: the single-instance test and the dispatch on the request letter.
#include "program/startup/module1.h"

#include <cstdlib>

#include "model/platform.h"
#include "program/preview/frm_saver.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"

namespace toddle::program {
namespace {

Program* g_program = nullptr;

char16_t UpperCase(char16_t c) {
  // Only "S", "C" and "P" are ever matched, so ASCII rules are enough; other letters
  // (a full-width "ｓ", say) stay what they are and match nothing.
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

void OpenMarked(model::Form& form) {
  form.Load();
  form.SetCaption(kMarkerCaption);
  form.Show();
}

void OpenPreview(Program& program, const std::u16string& commandLine) {
  program.frmSAVER().Load();
  PreviewSetup(program.frmSAVER(), commandLine);
}

struct Request {
  const char16_t* letter;
  void (*open)(Program&, const std::u16string& commandLine);
};

// Compared as a whole and case-sensitively, in this order; the first match acts.
const Request kRequests[] = {
    {u"S", [](Program& p, const std::u16string&) { OpenMarked(p.sc2()); }},
    {u"C", [](Program& p, const std::u16string&) { OpenMarked(p.ddr()); }},
    {u"", [](Program& p, const std::u16string&) { OpenMarked(p.ddr()); }},
    {u"P", OpenPreview},
};

}  // namespace

Program::Program()
    : sc2_(std::make_unique<Sc2>(module1)),
      ddr_(std::make_unique<Ddr>()),
      frmSaver_(std::make_unique<FrmSaver>(module1)),
      previous_(g_program) {
  g_program = this;
}

Program::~Program() {
  // A form must not outlive its loaded state: its native window and timers would still point
  // at it. Unloading runs the handlers while the objects are whole.
  for (model::Form* form : {static_cast<model::Form*>(frmSaver_.get()), static_cast<model::Form*>(ddr_.get()),
                           static_cast<model::Form*>(sc2_.get())}) {
    form->Unload();
  }
  if (g_program == this) g_program = previous_;
}

Sc2& Program::sc2() { return *sc2_; }
Ddr& Program::ddr() { return *ddr_; }
FrmSaver& Program::frmSAVER() { return *frmSaver_; }

Program& TheProgram() {
  if (!g_program) std::abort();  // the process makes its Program before anything else
  return *g_program;
}

std::u16string ModeLetter(const std::u16string& commandLine) {
  if (commandLine.size() < 2) return u"";
  return std::u16string(1, UpperCase(commandLine[1]));
}

void Main() {
  model::Platform& platform = model::CurrentPlatform();
  if (platform.Host().InstanceShowing(kMarkerCaption)) return;

  Program& program = TheProgram();
  const std::u16string commandLine = platform.Host().CommandLine();
  program.module1.SaverMode = ModeLetter(commandLine);
  for (const Request& r : kRequests) {
    if (program.module1.SaverMode == r.letter) {
      r.open(program, commandLine);
      return;
    }
  }
}

ProgramRun::ProgramRun() {
  Main();
  model::CurrentPlatform().StartupReturned();
}

// The display count is read as a signed 16-bit value.
void HideCursor() {
  model::Platform& platform = model::CurrentPlatform();
  std::int16_t count;
  do {
    count = static_cast<std::int16_t>(platform.ChangePointerCount(false));
  } while (count > -1);
}

void RestoreCursor() {
  model::Platform& platform = model::CurrentPlatform();
  std::int16_t count;
  do {
    count = static_cast<std::int16_t>(platform.ChangePointerCount(true));
  } while (count < 0);
}

}  // namespace toddle::program
