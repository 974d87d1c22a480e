// toddle-trace: runs the saver window on the headless model and prints its animation state
// after every tick, as a tab-separated table, for people inspecting the animation and for tests.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "model/random.h"
#include "app/trace/animation_trace.h"
#include "program/startup/module1.h"

namespace {

int UsageFailure(const std::string& message) {
  std::cerr << "toddle-trace: " << message << '\n' << toddle::trace::Usage();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace toddle;

  trace::Options options;
  std::vector<float> randomValues;
  try {
    options = trace::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << trace::Usage();
      return 0;
    }
    if (options.randomFile == "-") {
      randomValues = trace::ReadRandomValues(std::cin);
    } else if (options.randomFile) {
      std::ifstream in(*options.randomFile);
      if (!in) return UsageFailure("cannot open the random values file \"" + *options.randomFile + "\"");
      randomValues = trace::ReadRandomValues(in);
    }
  } catch (const trace::UsageError& e) {
    return UsageFailure(e.what());
  }

  headless::HeadlessPlatform platform;
  platform.SetScreenPixels(options.screenWidthPx, options.screenHeightPx, options.twipsPerPixel);
  if (options.randomFile) platform.UseRandom(std::make_unique<model::SequenceRandom>(randomValues));
  platform.SetCommandLine(u"/s");

  program::ProgramRun run;  // the saver request: loads and shows sc2, whose Timer1 runs the animation
  return trace::Run(run.program, options.ticks, std::cout, std::cerr);
}
