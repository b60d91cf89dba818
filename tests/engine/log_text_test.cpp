#include "engine/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rasterra {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
};

class LogText : public ::testing::TestWithParam<EscapeCase> {};

// Nothing from a file name can start a line, move the cursor or colour a
// terminal; other text, non-ASCII letters included, shows as it is.
TEST_P(LogText, ControlCharactersShowAsEscapes) {
  EXPECT_EQ(EscapeControlCharacters(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogText,
    ::testing::Values(
        EscapeCase{"Plain", "Reading /tmp/a b(1).png ...", "Reading /tmp/a b(1).png ..."},
        EscapeCase{"ForgedLines", "x.png\nFile written sucessfully ...\nq.png",
                   "x.png\\nFile written sucessfully ...\\nq.png"},
        EscapeCase{"ReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
        EscapeCase{"TerminalEscape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        EscapeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        EscapeCase{"C1Controls", "a\xc2\x9b" "2Jb\xc2\x85", "a\\u009b2Jb\\u0085"},
        EscapeCase{"Utf8Kept", "K\xc3\xb6ln \xc2\xa9 \xe6\x97\xa5.png", "K\xc3\xb6ln \xc2\xa9 \xe6\x97\xa5.png"},
        EscapeCase{"LoneLeadByteAtEnd", "a\xc2", "a\xc2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rasterra
