// What the settings window reads of the desktop: where toddle lies beside the settings
// program, built or installed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/settings/desktop.h"

namespace toddle::settings {
namespace {

// settings is the settings program's path, programs the paths that exist, and toddle the expected
// result, empty when none is found.
struct BesideCase {
  const char* name;
  const char* settings;
  std::set<std::string> programs;
  const char* toddle;
};

class SettingsToddleBeside : public ::testing::TestWithParam<BesideCase> {};

// The lambda stands in for the existence check: a path exists only if it is in the case's set.
TEST_P(SettingsToddleBeside, Finds) {
  const auto& c = GetParam();
  EXPECT_EQ(ToddleBeside(c.settings, [&](const std::string& p) { return c.programs.count(p) > 0; }), c.toddle);
}

// The settings program's own folder is tried before ../TODDLE_HACK_FOLDER/toddle. A path with no
// folder part yields empty even when "toddle" exists.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SettingsToddleBeside,
    ::testing::Values(
        BesideCase{"Build", "/b/native/toddle-settings", {"/b/native/toddle"}, "/b/native/toddle"},
        BesideCase{"Installed",
                   "/usr/libexec/" TODDLE_OWN_FOLDER "/toddle-settings",
                   {"/usr/libexec/" TODDLE_OWN_FOLDER "/../" TODDLE_HACK_FOLDER "/toddle"},
                   "/usr/libexec/" TODDLE_OWN_FOLDER "/../" TODDLE_HACK_FOLDER "/toddle"},
        BesideCase{"SameFolderFirst", "/t/toddle-settings", {"/t/toddle", "/t/../" TODDLE_HACK_FOLDER "/toddle"}, "/t/toddle"},
        BesideCase{"Missing", "/usr/libexec/" TODDLE_OWN_FOLDER "/toddle-settings", {}, ""},
        BesideCase{"NoFolder", "toddle-settings", {"toddle"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::settings
