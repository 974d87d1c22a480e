// The Win32 backend's command line: the arguments after the program's path, as the
// screen-saver host and a double-click write it.
#include <gtest/gtest.h>

#include "backends/win32/command_line.h"

namespace toddle::win32 {
namespace {

// Each case gives a name, which the lambda at the instantiation turns into the test's suffix, a
// whole command line, and the arguments ArgumentsOf must return for it.
struct ArgumentsCase {
  const char* name;
  std::u16string commandLine;
  std::u16string arguments;
};

class ArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// Only what comes after the path and the blanks that follow it is returned; blanks inside or after
// the arguments are kept, as in "/p  12 ".
TEST_P(ArgumentsTest, SkipsTheProgramPathAndTheBlanksAfterIt) {
  EXPECT_EQ(ArgumentsOf(GetParam().commandLine), GetParam().arguments);
}

// A quote that is never closed swallows the whole line into the path, so nothing is left; a
// closing quote ends the path with no blank after it; the full-width letter comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"QuotedPathAndPreview", u"\"C:\\x\\toddle.scr\" /p 1234", u"/p 1234"},
        ArgumentsCase{"QuotedPathWithBlanks", u"\"C:\\Program Files\\toddle.scr\" /s", u"/s"},
        ArgumentsCase{"UnquotedPath", u"C:\\x\\toddle.scr /c:42", u"/c:42"},
        ArgumentsCase{"PathOnly", u"toddle.scr", u""},
        ArgumentsCase{"QuotedPathOnly", u"\"toddle.scr\"", u""},
        ArgumentsCase{"TrailingBlanksAfterPath", u"toddle.scr   ", u""},
        ArgumentsCase{"SeveralBlanksAndTabs", u"\"t.scr\" \t  /s", u"/s"},
        ArgumentsCase{"NoBlankAfterQuotedPath", u"\"t.scr\"/s", u"/s"},
        ArgumentsCase{"BlanksInsideArgumentsStay", u"t.scr /p  12 ", u"/p  12 "},
        ArgumentsCase{"UnclosedQuote", u"\"t.scr /s", u""},
        ArgumentsCase{"Empty", u"", u""},
        ArgumentsCase{"FullWidthLetterStays", u"t.scr /\uFF53", u"/\uFF53"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::win32
