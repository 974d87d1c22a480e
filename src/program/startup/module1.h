// Module1: the start-up procedure Main, its two globals, and the pointer procedures.
// A Program holds the globals and the one object per form for a run of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace toddle::program {

class Sc2;
class Ddr;
class FrmSaver;

// The caption that marks a running saver or settings window: the only single-instance mark.
inline constexpr const char* kMarkerCaption = "Setting Window";

// Module1's public variables, in declaration order.
struct Module1 {
  std::int16_t IntroTicks = 0;  // ticks of the saver's intro
  std::u16string SaverMode;     // the request letter, upper-cased; empty or one character
};

// The globals of one run. The process makes one; each unit test makes its own.
class Program {
 public:
  Program();
  // Unloads whatever is still loaded (its Unload handlers run) before the forms go.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Module1 module1;
  Sc2& sc2();
  Ddr& ddr();
  FrmSaver& frmSAVER();

 private:
  std::unique_ptr<Sc2> sc2_;
  std::unique_ptr<Ddr> ddr_;
  std::unique_ptr<FrmSaver> frmSaver_;
  Program* previous_;  // programs nest in tests; the inner one is current while it lives
};

// The program of this run (the most recently made one still alive).
Program& TheProgram();

// Reads the request letter, refuses to run beside a saver or settings window, and opens one
// window. Returns at once; the process lives on while a form is loaded.
void Main();

// One run of the program on the current platform, as a process makes it: the globals, Main,
// and then start-up has returned (with nothing loaded, the process has ended already). The
// process then runs the platform's message loop; tests and tools drive the platform instead.
class ProgramRun {
 public:
  ProgramRun();
  Program program;
};

// Lower the pointer's display count until it is hidden, and raise it until it shows again.
void HideCursor();
void RestoreCursor();

// The mode letter of a command line: its second character, upper-cased; empty if too short.
std::u16string ModeLetter(const std::u16string& commandLine);

}  // namespace toddle::program
