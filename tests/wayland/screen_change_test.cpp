// Screens that change while the saver runs, at random: on a sway nested in the test's headless
// one, outputs come, go and change scale; on KWin, outputs are switched off and on. After each
// change has settled every output is black but one, which shows the saver; at the end the hack's
// resident memory is where it was once the first third of the run had passed (its heap, RssAnon:
// the buffers it shares with the compositor follow the sprite's box, within the pool's bounds),
// and SIGTERM ends it with status 0.
//
// TODDLE_SOAK_SECONDS sets how long each runs (30 s unless set: the short run of make test;
// make soak-wayland MINUTES=N runs N minutes), TODDLE_SOAK_SEED the seed of the changes (else
// one from the clock); the seed is printed, and replays the same changes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kwin_session.h"
#include "session.h"

namespace toddle::waylandtest {
namespace {

using Clock = std::chrono::steady_clock;

struct Plan {
  std::chrono::seconds length{30};
  std::uint32_t seed = 0;
};

Plan PlanFromEnvironment() {
  Plan plan;
  if (const char* s = std::getenv("TODDLE_SOAK_SECONDS"); s && std::atoi(s) > 0) plan.length = std::chrono::seconds(std::atoi(s));
  if (const char* s = std::getenv("TODDLE_SOAK_SEED"); s && *s) {
    plan.seed = static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
  } else {
    plan.seed = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
  }
  std::printf("screen changes: seed %u (TODDLE_SOAK_SEED replays it), %lld s\n", plan.seed,
              static_cast<long long>(plan.length.count()));
  std::fflush(stdout);
  return plan;
}

// A line of the process's /proc status, in KiB: VmRSS (all it has resident), RssAnon (its
// heap and stacks: what it keeps) or RssShmem (its buffers, which follow the sprite's box); -1
// when it cannot be read.
long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// AddressSanitizer's quarantine holds freed memory back for a while: without it the resident
// memory is the program's own (what it keeps), as in a release build.
std::vector<std::string> MemoryAsItIs() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=0"};
}

// A session whose outputs change: its outputs, a screenshot of one, one random change (false,
// with `what` said, when the rig could not make it), and the way back to one output at scale 1,
// where the memory is measured (what the saver keeps depends on its outputs and their scales).
struct Screens {
  std::function<std::vector<std::string>()> outputs;
  std::function<Frame(const std::string&)> shot;
  std::function<bool(std::mt19937&, const std::string& animated, std::string& what)> change;
  std::function<bool()> toOne;
};

void RunScreenChanges(Screens& screens, Process& hack, const std::string& hackOutput, const char* name) {
  const Plan plan = PlanFromEnvironment();
  std::mt19937 random(plan.seed);
  const auto covered = [&](Seen& seen, std::string& animated) {
    return CoveredWithOneSaver(screens.outputs(), screens.shot, seen, animated);
  };
  Seen seen;
  std::string animated;
  ASSERT_TRUE(WaitFor([&] { return covered(seen, animated); }, 30s)) << seen.Described();

  // Back to one output, settled, and the saver past a few of its ticks: the memory then.
  const auto measured = [&](const char* when) {
    EXPECT_TRUE(screens.toOne()) << "the rig could not go back to one output " << when;
    EXPECT_TRUE(WaitFor([&] { return covered(seen, animated); }, 20s)) << when << ": " << seen.Described();
    std::this_thread::sleep_for(3s);
    std::printf("%s, %s: VmRSS %ld KiB, RssAnon %ld KiB, RssShmem %ld KiB\n", name, when,
                StatusKiB(hack.Pid(), "VmRSS"), StatusKiB(hack.Pid(), "RssAnon"), StatusKiB(hack.Pid(), "RssShmem"));
    return StatusKiB(hack.Pid(), "RssAnon");
  };

  const auto start = Clock::now();
  // The saver decodes a picture at a scale when it first shows it there, so its heap settles
  // once the walk has been seen at both scales: the first third of the run (a minute at least
  // in a long one) lets that happen before the memory is read.
  const auto baselineAfter = plan.length >= std::chrono::minutes(3)
                                 ? std::max<Clock::duration>(std::chrono::minutes(1), plan.length / 3)
                                 : Clock::duration(plan.length / 3);
  long baseline = -1;
  int changes = 0;
  auto lastSaid = start;
  while (Clock::now() - start < plan.length) {
    // A change the rig could not make (a nested sway once made no output for 20 s, after 711
    // changes, on a loaded machine) is asked for once more.
    std::string what;
    ASSERT_TRUE(screens.change(random, animated, what) || screens.change(random, animated, what))
        << what << " (seed " << plan.seed << ")";
    ++changes;
    SCOPED_TRACE("change " + std::to_string(changes) + ": " + what + ", seed " + std::to_string(plan.seed));
    if (!screens.outputs().empty()) {
      const bool settled = WaitFor([&] { return covered(seen, animated); }, 20s);
      if (!settled) {
        for (std::size_t i = 0; i < seen.frames.size(); ++i) {
          SavePng(seen.frames[i], ::testing::TempDir() + "/" + name + "_" + seen.names[i] + ".png");
        }
      }
      ASSERT_TRUE(settled) << seen.Described();
    }
    ASSERT_FALSE(hack.Ended()) << ReadText(hackOutput);
    if (baseline < 0 && Clock::now() - start >= baselineAfter) baseline = measured("after the first part");
    // The memory's course, every ten seconds or so.
    if (Clock::now() - lastSaid >= 10s) {
      lastSaid = Clock::now();
      std::printf("%s: %lld s, %d changes, VmRSS %ld KiB, RssAnon %ld KiB\n", name,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(lastSaid - start).count()),
                  changes, StatusKiB(hack.Pid(), "VmRSS"), StatusKiB(hack.Pid(), "RssAnon"));
      std::fflush(stdout);
    }
  }
  const long end = measured("at the end");
  std::printf("%s: %d changes in %lld s; heap (RssAnon) %ld KiB after %lld s, %ld KiB at the end\n", name, changes,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()),
              baseline, static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(baselineAfter).count()),
              end);
  ASSERT_GT(baseline, 0);
  // No growth, in the same state, but for what the allocator moves aside. A short run's first
  // third may see few of the pictures at both scales (every picture decoded at 1x and 2x is
  // 7.1 MiB; 2.4 MiB more were seen after it), so it allows for all of them: it still catches a
  // buffer or a picture kept at each change, and LeakSanitizer's exit status the rest.
  const long allowed = plan.length >= std::chrono::minutes(3) ? 1024 : 8192;
  EXPECT_LE(end, baseline + allowed) << "the heap grew from " << baseline << " KiB to " << end << " KiB";

  hack.Signal(SIGTERM);
  EXPECT_EQ(hack.ExitStatus(20s), 0) << ReadText(hackOutput);
}

template <typename T>
const T& Pick(std::mt19937& random, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

// Outputs added (up to three), removed (the last one too: one comes next) and rescaled (1 or
// 2), on a sway nested in a headless one.
TEST(WaylandScreenChanges, EveryOutputCoveredWithOneSaverAndNoGrowthOnSway) {
  Sway outer("1280x720");
  ASSERT_TRUE(outer.Running());
  Sway sway(outer);
  ASSERT_TRUE(sway.Running());
  const std::string log = sway.Dir() + "/hack.txt";
  std::unique_ptr<Process> hack = sway.Start({sway.Hack()}, MemoryAsItIs(), log);

  Screens screens;
  screens.outputs = [&] { return sway.Outputs(); };
  screens.shot = [&](const std::string& output) { return sway.Shot(output); };
  screens.change = [&](std::mt19937& random, const std::string&, std::string& what) {
    const std::vector<std::string> now = sway.Outputs();
    const int kind = now.empty() ? 0 : std::uniform_int_distribution<int>(now.size() >= 3 ? 1 : 0, 2)(random);
    if (kind == 0) {
      what = "an output comes";
      return !sway.AddOutput().empty();
    }
    const std::string& output = Pick(random, now);
    if (kind == 1) {
      what = output + " goes";
      return sway.RemoveOutput(output);
    }
    const int scale = std::uniform_int_distribution<int>(1, 2)(random);
    what = output + " at scale " + std::to_string(scale);
    return sway.Command("output " + output + " scale " + std::to_string(scale));
  };
  screens.toOne = [&] {
    std::vector<std::string> now = sway.Outputs();
    if (now.empty() && sway.AddOutput().empty()) return false;
    for (now = sway.Outputs(); now.size() > 1; now = sway.Outputs()) {
      if (!sway.RemoveOutput(now.back())) return false;
    }
    return sway.Command("output " + now.front() + " scale 1");
  };
  // Both scales once before anything is measured: the saver keeps its pictures at each scale.
  ASSERT_TRUE(sway.Command("output " + sway.Outputs().front() + " scale 2"));
  ASSERT_TRUE(sway.Command("output " + sway.Outputs().front() + " scale 1"));
  RunScreenChanges(screens, *hack, log, "sway");
}

// Three outputs switched off and on at random (KWin keeps its last output on).
TEST(KWinScreenChanges, EveryOutputCoveredWithOneSaverAndNoGrowth) {
  KWin kwin("640x480", 3);
  ASSERT_TRUE(kwin.Running());
  // A desktop under the windows, so that an output left uncovered shows.
  Desktop desktop(kwin, 0x3F3F3F);
  ASSERT_TRUE(WaitFor([&] { return desktop.Shown(kwin); }, 20s));
  const std::string log = kwin.Dir() + "/hack.txt";
  std::unique_ptr<Process> hack = kwin.Start({kwin.Hack()}, MemoryAsItIs(), log);

  const std::vector<std::string> all = {"Virtual-0", "Virtual-1", "Virtual-2"};
  Screens screens;
  screens.outputs = [&] { return kwin.Outputs(); };
  screens.shot = [&](const std::string& output) { return kwin.Shot(output); };
  screens.change = [&](std::mt19937& random, const std::string&, std::string& what) {
    const std::vector<std::string> on = kwin.Outputs();
    std::vector<std::string> candidates;
    for (const std::string& o : all) {
      const bool enabled = std::find(on.begin(), on.end(), o) != on.end();
      if (!enabled || on.size() > 1) candidates.push_back(o);
    }
    const std::string& output = Pick(random, candidates);
    const bool enable = std::find(on.begin(), on.end(), output) == on.end();
    what = output + (enable ? " switched on" : " switched off");
    return kwin.SetEnabled(output, enable) && desktop.Settle();
  };
  screens.toOne = [&] {
    const std::vector<std::string> on = kwin.Outputs();
    if (std::find(on.begin(), on.end(), all.front()) == on.end() && !kwin.SetEnabled(all.front(), true)) return false;
    for (const std::string& o : kwin.Outputs()) {
      if (o != all.front() && !kwin.SetEnabled(o, false)) return false;
    }
    return desktop.Settle();
  };
  RunScreenChanges(screens, *hack, log, "kwin");
}

}  // namespace
}  // namespace toddle::waylandtest
