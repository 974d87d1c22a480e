// The animation trace: option and value parsing, and sc2's state as a tab-separated line.
#include "app/trace/animation_trace.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "model/random.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle::trace {
namespace {

// A whole text as a number of type T, or nothing.
template <typename T>
std::optional<T> Parse(const std::string& text) {
  // from_chars must consume the whole text. For example, "12x" leaves ptr short of end and gives
  // nothing. Empty text is refused explicitly.
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Zero is allowed; the trace then prints only the header.
long long ParseTicks(const std::string& text) {
  const auto n = Parse<long long>(text);
  if (!n || *n < 0) throw UsageError("--ticks needs a whole number of 0 or more, not \"" + text + "\"");
  return *n;
}

void ParseScreen(const std::string& text, Options& options) {
  // Splits at the first 'x'. "1024x768" gives 1024 and 768. "1024" has no 'x', so its height is 0.
  // "1024x768x2" leaves "768x2", which does not parse.
  const std::size_t x = text.find('x');
  // A missing or unreadable side reads as 0, which the check below refuses.
  const int width = Parse<int>(text.substr(0, x)).value_or(0);
  const int height = x == std::string::npos ? 0 : Parse<int>(text.substr(x + 1)).value_or(0);
  if (width <= 0 || height <= 0) {
    throw UsageError("--screen needs WIDTHxHEIGHT in whole pixels above 0, like 1024x768, not \"" +
                     text + "\"");
  }
  options.screenWidthPx = width;
  options.screenHeightPx = height;
}

float ParseTwipsPerPixel(const std::string& text) {
  const auto t = Parse<float>(text);
  // from_chars accepts "inf" and "nan", and the isfinite check refuses them.
  if (!t || !std::isfinite(*t) || *t <= 0) {
    throw UsageError("--twips-per-pixel needs a number above 0, like 15, not \"" + text + "\"");
  }
  return *t;
}

// A hidden element prints a single '-' in place of its coordinates, so the column reads like "-"
// or "12.5,30".
void AppendPlace(std::string& line, const model::Element& e) {
  if (!e.Visible()) {
    line += '-';
    return;
  }
  line += ShortestDecimal(e.Left());
  line += ',';
  line += ShortestDecimal(e.Top());
}

}  // namespace

const char* Usage() {
  return "usage: toddle-trace [--ticks N] [--screen WIDTHxHEIGHT] [--twips-per-pixel T] [--random FILE]\n"
         "  Runs the saver window on the headless model and prints its animation state after\n"
         "  each tick, tab-separated, after a header line.\n"
         "  --ticks N              ticks to run (default 300)\n"
         "  --screen WxH           screen size in pixels (default 1024x768)\n"
         "  --twips-per-pixel T    twips per pixel (default 15)\n"
         "  --random FILE          take the generator's values from FILE (- for standard input):\n"
         "                         decimal numbers in [0, 1), separated by white space, one per\n"
         "                         draw; without it the program's own generator is used\n";
}

// Options may take the form "--name value" or "--name=value". A later option overrides an earlier
// one. Help is only flagged here, so the remaining arguments are still checked.
Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name == "-h" || name == "--help") {
      options.help = true;
      continue;
    }
    // Only double-dash names are split at '=', so "-h=1" is refused as unknown.
    if (name.rfind("--", 0) == 0) {
      const std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const bool known = name == "--ticks" || name == "--screen" || name == "--twips-per-pixel" ||
                       name == "--random";
    if (!known) throw UsageError("unknown argument \"" + args[i] + "\"");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // The next argument is consumed whatever it looks like: "--ticks --screen" passes "--screen"
      // to ParseTicks, which refuses it.
      value = args[++i];
    }
    if (name == "--ticks") options.ticks = ParseTicks(*value);
    if (name == "--screen") ParseScreen(*value, options);
    if (name == "--twips-per-pixel") options.twipsPerPixel = ParseTwipsPerPixel(*value);
    if (name == "--random") {
      if (value->empty()) throw UsageError("--random needs a file name, or - for standard input");
      options.randomFile = *value;
    }
  }
  return options;
}

// Empty input gives an empty list without an error. End of input ends the loop normally, and only
// in.bad() counts as a read failure.
std::vector<float> ReadRandomValues(std::istream& in) {
  std::vector<float> values;
  std::string word;
  while (in >> word) {
    const auto v = Parse<float>(word);
    // The check is written as a negated range so that NaN is refused too. Errors number values
    // from 1.
    if (!v || !(*v >= 0.0f && *v < 1.0f)) {
      throw UsageError("random value " + std::to_string(values.size() + 1) + " (\"" + word +
                       "\") is not a decimal number in [0, 1) as a single-precision value");
    }
    values.push_back(*v);
  }
  if (in.bad()) throw UsageError("the random values could not be read");
  return values;
}

std::string ShortestDecimal(float v) {
  // Without a precision, to_chars gives the shortest text that reads back to the same value.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Matches by picture identity against each walk frame store in order and returns the first match.
std::string ShownFrameStore(program::Sc2& sc2) {
  const model::PicturePtr& shown = sc2.Sprite().Picture();
  if (!shown) return "-";
  for (int i = program::Sc2::kWalk1; i <= program::Sc2::kWalk16; ++i) {
    if (sc2.At(i).Picture() == shown) return sc2.At(i).Name();
  }
  return "?";  // a picture that is no frame store's; the animation never shows one
}

std::string HeaderLine() {
  return "tick\tAction\tActionTicks\tFrameStep\tSeqStep\tApproachPicks\tIntroTicks\t"
         "Left\tTop\tWidth\tHeight\tStretch\tPicture\tText1\tImage1";
}

std::string TickLine(long long tick, program::Program& program) {
  program::Sc2& sc2 = program.sc2();
  const model::Element& sprite = sc2.Sprite();
  std::string line;
  // The integer columns come in header order, each followed by a tab.
  for (const long long n : {tick, static_cast<long long>(sc2.Action),
                            static_cast<long long>(sc2.ActionTicks), static_cast<long long>(sc2.FrameStep),
                            static_cast<long long>(sc2.SeqStep), static_cast<long long>(sc2.ApproachPicks),
                            static_cast<long long>(program.module1.IntroTicks)}) {
    line += std::to_string(n);
    line += '\t';
  }
  for (const float v : {sprite.Left(), sprite.Top(), sprite.Width(), sprite.Height()}) {
    line += ShortestDecimal(v);
    line += '\t';
  }
  // The Text1 column comes from Credit and the Image1 column from Title. The line has no trailing
  // tab, so it has the header's 15 columns.
  line += sprite.Stretch() ? "1\t" : "0\t";
  line += ShownFrameStore(sc2);
  line += '\t';
  AppendPlace(line, sc2.Credit());
  line += '\t';
  AppendPlace(line, sc2.Title());
  return line;
}

int Run(program::Program& program, long long ticks, std::ostream& out, std::ostream& err) {
  out << HeaderLine() << '\n';
  for (long long tick = 1; tick <= ticks; ++tick) {
    try {
      // Raises Timer1 directly rather than ticking the platform's timers.
      program.sc2().RaiseTimer(program::Sc2::kTimer1);
    } catch (const model::RandomExhausted&) {
      // Flushing first puts every completed line out before the message. The tick that ran out
      // gets no line.
      out.flush();
      err << "toddle-trace: the random values ran out at tick " << tick
          << "; give more values with --random\n";
      return 2;
    }
    out << TickLine(tick, program) << '\n';
  }
  out.flush();
  return 0;
}

}  // namespace toddle::trace
