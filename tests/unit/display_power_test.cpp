// The displays' power notices as the Windows saver reads them (winapi/display_power.h): only
// GUID_CONSOLE_DISPLAY_STATE's, and only with the four bytes of its value; off is 0, and a
// dimmed display (2) still shows the saver.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "winapi/display_power.h"

namespace toddle::winapi {
namespace {

constexpr GUID32 kOtherSetting = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x48}};

struct NoticeCase {
  const char* name;
  GUID32 setting;
  std::vector<std::uint8_t> data;
  std::optional<bool> lit;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class DisplayNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(DisplayNotice, SaysWhetherTheDisplaysShowAnything) {
  const NoticeCase& c = GetParam();
  EXPECT_EQ(DisplayLit(c.setting, c.data.empty() ? nullptr : c.data.data(), static_cast<std::uint32_t>(c.data.size())),
            c.lit);
}

const NoticeCase kNotices[] = {
    {"off", kGuidConsoleDisplayState, {0, 0, 0, 0}, false},
    {"on", kGuidConsoleDisplayState, {1, 0, 0, 0}, true},
    {"dimmed", kGuidConsoleDisplayState, {2, 0, 0, 0}, true},
    {"another_setting", kOtherSetting, {0, 0, 0, 0}, std::nullopt},
    {"too_short", kGuidConsoleDisplayState, {0, 0}, std::nullopt},
    {"no_data", kGuidConsoleDisplayState, {}, std::nullopt},
    // A value's high bytes count: 0x100 is not off.
    {"high_byte", kGuidConsoleDisplayState, {0, 1, 0, 0}, true},
};

INSTANTIATE_TEST_SUITE_P(Notices, DisplayNotice, ::testing::ValuesIn(kNotices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::winapi
