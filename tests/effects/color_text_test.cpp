/*
 * Checks that TextToColor and ColorToText undo each other for named and hexadecimal colours, that
 * TextToColor accepts other spellings and that it rejects malformed text with an empty result.
 */
#include "effects/color_text.h"

#include <gtest/gtest.h>

namespace rasterra {
namespace {

struct ColorCase {
  const char* text;
  TRGB colour;  // blue, green, red
};

// Lets gtest show a case by its text instead of its raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.text; }

class ColorText : public ::testing::TestWithParam<ColorCase> {};

// Only the forms ColorToText writes are checked both ways.
TEST_P(ColorText, RoundTrips) {
  const ColorCase& c = GetParam();
  auto parsed = TextToColor(c.text);
  ASSERT_TRUE(parsed.has_value()) << c.text;
  EXPECT_EQ(*parsed, c.colour);
  EXPECT_EQ(ColorToText(c.colour), c.text);
}

// The hexadecimal form holds blue-green-red: red is the low byte.
INSTANTIATE_TEST_SUITE_P(Colors, ColorText,
                         ::testing::Values(ColorCase{"clRed", {0, 0, 255}},
                                           ColorCase{"clWhite", {255, 255, 255}},
                                           ColorCase{"clNavy", {128, 0, 0}},
                                           ColorCase{"clOlive", {0, 128, 128}},
                                           ColorCase{"$00123456", {0x12, 0x34, 0x56}}));

// Lower-case names, a 0x prefix and plain decimal also parse, and decimal 255 is red because red
// is the low byte. The bad inputs each end with an empty optional: no digits, an unknown name, a
// non-hex digit, a set bit above the low three bytes, trailing letters, and too many digits.
TEST(ColorText, OtherSpellingsAndRejects) {
  EXPECT_EQ(TextToColor("clred"), (TRGB{0, 0, 255}));
  EXPECT_EQ(TextToColor("0x0000FF"), (TRGB{0, 0, 255}));
  EXPECT_EQ(TextToColor("255"), (TRGB{0, 0, 255}));
  for (const char* bad : {"", "$", "clNoSuch", "$GG0000", "$01000000", "12a", "$123456789ABC"})
    EXPECT_FALSE(TextToColor(bad).has_value()) << bad;
}

}  // namespace
}  // namespace rasterra
