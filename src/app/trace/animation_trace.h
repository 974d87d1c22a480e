// The animation trace behind the toddle-trace tool: its options, its scripted random values,
// and the table of sc2's animation state that it prints, one line per tick.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace toddle::program {
class Program;
class Sc2;
}  // namespace toddle::program

namespace toddle::trace {

// A bad option or value; the message says which and why.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  long long ticks = 300;
  int screenWidthPx = 1024;
  int screenHeightPx = 768;
  float twipsPerPixel = 15;
  std::optional<std::string> randomFile;  // "-": standard input; none: the program's generator
  bool help = false;
};

// The command line without the program's name. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);
const char* Usage();

// Whitespace-separated decimal numbers, each in [0, 1) as a single-precision value.
// Throws UsageError naming the first bad one.
std::vector<float> ReadRandomValues(std::istream& in);

// The shortest plain decimal text that reads back to the same single-precision value.
std::string ShortestDecimal(float v);

// The name of the frame store whose picture HUM1 shows, or "-" while it shows none.
std::string ShownFrameStore(program::Sc2& sc2);

std::string HeaderLine();
// sc2's animation state as it is now, labelled with the tick's number.
std::string TickLine(long long tick, program::Program& program);

// Raises Timer1 of the program's sc2 `ticks` times, writing the header and then one line after
// each tick to out. Returns 0; or 2, with a message on err, when the scripted random values run
// out (the tick they ran out in has no line).
int Run(program::Program& program, long long ticks, std::ostream& out, std::ostream& err);

}  // namespace toddle::trace
