// The animation trace behind toddle-trace: its options, its random values, the number format
// and the lines it prints for the real sc2 on the headless model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "model/random.h"
#include "app/trace/animation_trace.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle {
namespace {

using headless::HeadlessPlatform;

// Splitting with getline on newlines gives no empty last entry for the trailing newline, so the
// count is the header plus one line per tick.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// getline with a tab delimiter drops an empty field after a final tab, so a line ending in a tab
// yields fewer fields and fails the 15-field check below.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Each text must be the fewest digits that still read back exactly, with no exponent: 1.0f / 3
// needs eight significant digits ("0.33333334") and 1e10f is written out in full.
TEST(TraceNumbers, ShortestPlainDecimalThatReadsBackToTheSameSingle) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{15360, "15360"}, {4732.5f, "4732.5"}, {-50, "-50"},       {0, "0"},
               {0.1f, "0.1"},    {1.0f / 3, "0.33333334"}, {16777216, "16777216"},
               {1e10f, "10000000000"}, {7020.25f, "7020.25"}};
  for (const auto& c : cases) EXPECT_EQ(trace::ShortestDecimal(c.value), c.text) << c.value;

  // Values that accumulate rounding, as repeated steps of a fraction would.
  float v = 0.1f;
  // Each step multiplies by 1.37 and adds 0.013, so values grow without bound; resetting above
  // 1e30 keeps them finite while they sweep many magnitudes.
  for (int i = 0; i < 2000; ++i, v = v * 1.37f + 0.013f) {
    if (v > 1e30f) v = 0.3f;
    const std::string text = trace::ShortestDecimal(v);
    // strtof must give back the identical single, not merely a near one.
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
}

TEST(TraceOptions, DefaultsAndEveryOption) {
  // With no arguments every field keeps its default: 300 ticks on a 1024 by 768 screen at 15 twips
  // per pixel, with no random file.
  const trace::Options none = trace::ParseOptions({});
  EXPECT_EQ(none.ticks, 300);
  EXPECT_EQ(none.screenWidthPx, 1024);
  EXPECT_EQ(none.screenHeightPx, 768);
  EXPECT_EQ(none.twipsPerPixel, 15.0f);
  EXPECT_FALSE(none.randomFile.has_value());
  EXPECT_FALSE(none.help);

  // Each option given as a separate argument; "-" is kept as the random file's name as written.
  const trace::Options all = trace::ParseOptions(
      {"--ticks", "0", "--screen", "800x600", "--twips-per-pixel", "7.5", "--random", "-"});
  EXPECT_EQ(all.ticks, 0);
  EXPECT_EQ(all.screenWidthPx, 800);
  EXPECT_EQ(all.screenHeightPx, 600);
  EXPECT_EQ(all.twipsPerPixel, 7.5f);
  EXPECT_EQ(all.randomFile, "-");

  // The same options joined with "=" parse alike.
  const trace::Options joined = trace::ParseOptions({"--ticks=12", "--screen=1x2", "--random=draws.txt"});
  EXPECT_EQ(joined.ticks, 12);
  EXPECT_EQ(joined.screenWidthPx, 1);
  EXPECT_EQ(joined.screenHeightPx, 2);
  EXPECT_EQ(joined.randomFile, "draws.txt");

  EXPECT_EQ(trace::ParseOptions({"--ticks", "5", "--ticks", "7"}).ticks, 7);  // the last one counts
  EXPECT_TRUE(trace::ParseOptions({"--help"}).help);
}

// Every rejection must be a UsageError whose message names the option at fault, or the bare
// argument itself when it is not an option at all.
TEST(TraceOptions, BadOptionsAndValuesAreRefusedWithAReason) {
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"300"}, "300"},
      {{"--ticks"}, "--ticks"},
      {{"--ticks", "-1"}, "--ticks"},
      {{"--ticks", "ten"}, "--ticks"},
      {{"--ticks", "1.5"}, "--ticks"},
      {{"--ticks", ""}, "--ticks"},
      {{"--ticks", "99999999999999999999"}, "--ticks"},
      {{"--screen", "1024"}, "--screen"},
      {{"--screen", "1024x"}, "--screen"},
      {{"--screen", "x768"}, "--screen"},
      {{"--screen", "0x768"}, "--screen"},
      {{"--screen", "1024x-768"}, "--screen"},
      {{"--screen", "1024x768x2"}, "--screen"},
      {{"--screen", "1024*768"}, "--screen"},
      {{"--twips-per-pixel", "0"}, "--twips-per-pixel"},
      {{"--twips-per-pixel", "-15"}, "--twips-per-pixel"},
      {{"--twips-per-pixel", "inf"}, "--twips-per-pixel"},
      {{"--twips-per-pixel", "nan"}, "--twips-per-pixel"},
      {{"--twips-per-pixel", "15px"}, "--twips-per-pixel"},
      {{"--random"}, "--random"},
      {{"--random="}, "--random"},
  };
  // The arguments are joined only so a failure message shows the whole command line.
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    try {
      trace::ParseOptions(c.args);
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const trace::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << joined << ": " << e.what();
    }
  }
}

TEST(TraceRandomValues, ReadsWhitespaceSeparatedValuesInOrder) {
  // Spaces, tabs and newlines all separate values, and an exponent form such as 1e-3 is accepted.
  std::istringstream in("0 0.5\n\t0.25   0.99999994\n1e-3\n");
  EXPECT_EQ(trace::ReadRandomValues(in), (std::vector<float>{0, 0.5f, 0.25f, 0.99999994f, 0.001f}));
  std::istringstream empty("  \n");
  EXPECT_TRUE(trace::ReadRandomValues(empty).empty());
}

TEST(TraceRandomValues, RefusesAnythingOutsideZeroToOne) {
  // "0.99999999" is below 1 as written but is 1 as a single-precision value.
  for (const char* bad : {"1", "1.0", "-0.1", "0.99999999", "half", "0.5x", "nan", "inf", "+0.5", "0x0.8"}) {
    // The bad token is placed third, so the message must give its 1-based position ("value 3") as
    // well as the token.
    std::istringstream in(std::string("0.1 0.2 ") + bad + " 0.3");
    try {
      trace::ReadRandomValues(in);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const trace::UsageError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("value 3"), std::string::npos) << message;
      EXPECT_NE(message.find(bad), std::string::npos) << message;
    }
  }
}

class TraceRun : public ::testing::Test {
 protected:
  // Order matters: the screen, the random draws and "/s" are set before Main runs, and
  // StartupReturned follows it, before the saver is checked to be shown.
  void StartSaver(std::vector<float> draws, int widthPx = 1024, int heightPx = 768) {
    platform.SetScreenPixels(widthPx, heightPx, 15);
    platform.UseRandom(std::make_unique<model::SequenceRandom>(std::move(draws)));
    platform.SetCommandLine(u"/s");
    program::Main();
    platform.StartupReturned();
    ASSERT_TRUE(program.sc2().IsShown());
  }

  // Declared before program, the platform is built first and destroyed last.
  HeadlessPlatform platform;
  program::Program program;
  std::ostringstream out, err;
};

TEST_F(TraceRun, NamesTheFrameStoreWhosePictureTheSpriteShows) {
  // Before any frame is given to the sprite the store name is "-"; then each walk frame's picture
  // is put on the sprite in turn and its store must be named.
  StartSaver({});
  program::Sc2& sc2 = program.sc2();
  EXPECT_EQ(trace::ShownFrameStore(sc2), "-");
  for (int i = program::Sc2::kWalk1; i <= program::Sc2::kWalk16; ++i) {
    ASSERT_NE(sc2.At(i).Picture(), nullptr) << sc2.At(i).Name();
    sc2.Sprite().SetPicture(sc2.At(i).Picture());
    EXPECT_EQ(trace::ShownFrameStore(sc2), sc2.At(i).Name());
  }
}

TEST_F(TraceRun, PrintsTheHeaderAndOneLinePerTickWithTheStateAfterIt) {
  StartSaver({0.1f}, 800, 600);
  // 17 ticks give 18 lines: the header and one per tick.
  ASSERT_EQ(trace::Run(program, 17, out, err), 0);
  EXPECT_EQ(err.str(), "");
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(Fields(lines[0]),
            (std::vector<std::string>{"tick", "Action", "ActionTicks", "FrameStep", "SeqStep", "ApproachPicks",
                                      "IntroTicks", "Left", "Top", "Width", "Height", "Stretch", "Picture",
                                      "Text1", "Image1"}));
  for (const std::string& line : lines) EXPECT_EQ(Fields(line).size(), 15u) << line;

  // 800 x 600 pixels: 12000 x 9000 twips.
  EXPECT_EQ(lines[1], "1\t0\t0\t0\t0\t0\t1\t0\t840\t2250\t1500\t0\t-\t4732.5,2790\t4763,3225");
  EXPECT_EQ(lines[14], "14\t0\t0\t0\t0\t0\t14\t0\t840\t2250\t1500\t0\t-\t4732.5,2790\t4763,3225");
  // At tick 15 the action turns to 1, IntroTicks resets to 0 and the two intro columns become "-".
  EXPECT_EQ(lines[15], "15\t1\t0\t0\t0\t0\t0\t5340\t3760\t2250\t1500\t0\t-\t-\t-");
  // Each walk tick moves 50 twips left and 50 down: Left 5340, 5290, 5240 and Top 3760, 3810,
  // 3860.
  EXPECT_EQ(lines[16], "16\t1\t1\t1\t0\t0\t0\t5290\t3810\t2250\t1500\t0\t-\t-\t-");
  const model::Picture& walk1 = *program.sc2().At(program::Sc2::kWalk1).Picture();
  // Once walk1 shows, Width and Height become its pixel size times 15 twips.
  EXPECT_EQ(lines[17], "17\t1\t2\t2\t0\t0\t0\t5240\t3860\t" + std::to_string(walk1.WidthPx() * 15) + "\t" +
                           std::to_string(walk1.HeightPx() * 15) + "\t0\twalk1\t-\t-");
}

TEST_F(TraceRun, ShowsStretchAndTheLargeFramesDuringAnApproach) {
  StartSaver({0.9f, 0.9f});
  ASSERT_EQ(trace::Run(program, 18, out, err), 0);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 19u);
  // With draws of 0.9 the action is 5 and ApproachPicks is 2 on the tick before the sprite starts
  // to grow.
  EXPECT_EQ(lines[16], "16\t5\t0\t0\t0\t2\t0\t7020\t5020\t2250\t1500\t0\t-\t-\t-");  // the idle tick
  // While approaching, Stretch is 1 and each tick adds 20 twips to Width and Height and takes 10
  // from Left and Top.
  EXPECT_EQ(lines[17], "17\t5\t1\t1\t1\t0\t0\t7010\t5010\t2270\t1520\t1\t-\t-\t-");
  EXPECT_EQ(lines[18], "18\t5\t2\t2\t2\t0\t0\t7000\t5000\t2290\t1540\t1\twalk13\t-\t-");
}

TEST_F(TraceRun, StopsWithStatusTwoWhenTheRandomValuesRunOut) {
  StartSaver({0.9f});  // an approach: the next tick needs a second draw
  // Status 2 marks the draws running out, as opposed to 0 for a finished run.
  EXPECT_EQ(trace::Run(program, 300, out, err), 2);
  const std::vector<std::string> lines = Lines(out.str());
  // Lines printed before the failing tick stay in the output; tick 16 prints nothing.
  ASSERT_EQ(lines.size(), 16u);  // the header and ticks 1 to 15
  EXPECT_EQ(Fields(lines.back()).front(), "15");
  EXPECT_NE(err.str().find("ran out at tick 16"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace toddle
