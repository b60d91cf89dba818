// Text layout inside a box, checked against the layout rules: a character
// that would reach the right edge (its left position + width + 2 >= the
// inner width) breaks the line at the last space already on it, or before
// itself when there is none; a space opening a wrapped line is skipped; a
// line is as high as its tallest cell; right alignment shifts by inner width
// - end - 1 and centring by (inner width - end) div 2, where end is the
// right end of the last character that is not a space.
#include "effects/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "effects/font.h"

namespace rasterra {
namespace {

// Every character is 10 x 12 pixels except W, 30 x 15.
TCharCell FixedCell(char32_t ch) { return ch == U'W' ? TCharCell{30, 15} : TCharCell{10, 12}; }
constexpr int kLineFeedHeight = 12;

std::vector<std::u32string> LineTexts(const std::vector<TTextLine>& lines) {
  std::vector<std::u32string> out;
  for (const TTextLine& line : lines) {
    std::u32string s;
    for (const TPlacedChar& c : line.chars) s += c.ch;
    out.push_back(s);
  }
  return out;
}

struct WrapCase {
  const char* name;
  std::u32string text;
  int innerWidth;
  std::vector<std::u32string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class LayoutWrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(LayoutWrapping, BreaksWhereTheRulesSay) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(LineTexts(LayoutText(c.text, c.innerWidth, taLeft, 0, kLineFeedHeight, FixedCell)), c.lines);
}

// A box 62 pixels wide has an inner width of 60: characters at 0 .. 40 fit
// (40 + 10 + 2 = 52), one at 50 reaches 62 and breaks the line.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutWrapping,
    ::testing::Values(
        WrapCase{"FiveCharactersFit", U"abcde", 60, {U"abcde"}},
        WrapCase{"TheSixthBreaksBeforeItself", U"abcdef", 60, {U"abcde", U"f"}},
        // The space at 50 is the one that would cross the edge; the line
        // breaks at the space already on it (after "ab"), and "cd" carried
        // down then breaks the same way before "g".
        WrapCase{"BreaksAtTheLastSpaceAlreadyOnTheLine", U"ab cd efgh", 60, {U"ab", U"cd", U"efgh"}},
        WrapCase{"CarriedWordKeepsGrowingOnItsNewLine", U"a bcdef", 60, {U"a", U"bcdef"}},
        WrapCase{"LongWordBreaksBetweenCharacters", U"abcdefghijkl", 60, {U"abcde", U"fghij", U"kl"}},
        // With no space on the line the crossing space starts the next line,
        // where it is skipped.
        WrapCase{"SpaceCrossingAFullWordIsSkipped", U"abcde fg", 60, {U"abcde", U"fg"}},
        WrapCase{"SpacesOpeningAWrappedLineAreSkipped", U"abcd   efg", 60, {U"abcd", U"efg"}},
        WrapCase{"EarlierSpacesStayOnTheBrokenLine", U"ab   cdefg", 60, {U"ab  ", U"cdefg"}},
        WrapCase{"LineFeedEndsALine", U"ab\ncd", 60, {U"ab", U"cd"}},
        WrapCase{"SpacesAfterALineFeedStay", U"ab\n  cd", 60, {U"ab", U"  cd"}},
        WrapCase{"CharacterWiderThanTheAreaStillGoesOnALine", U"WW", 20, {U"W", U"W"}}),
    [](const auto& info) { return info.param.name; });

TEST(Layout, AlignmentShiftsEachLineByItsLastVisibleCharacter) {
  // "ab " ends its visible part at 20 pixels; the trailing space is ignored.
  const std::u32string text = U"ab \nabcd";
  auto left = LayoutText(text, 100, taLeft, 0, kLineFeedHeight, FixedCell);
  auto right = LayoutText(text, 100, taRight, 0, kLineFeedHeight, FixedCell);
  auto centre = LayoutText(text, 101, taCenter, 0, kLineFeedHeight, FixedCell);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(left[0].offset, 0);
  EXPECT_EQ(right[0].offset, 100 - 20 - 1);
  EXPECT_EQ(right[1].offset, 100 - 40 - 1);
  EXPECT_EQ(centre[0].offset, (101 - 20) / 2);
  EXPECT_EQ(centre[1].offset, (101 - 40) / 2);
  // Centring a line wider than the area halves a negative difference toward zero.
  auto wide = LayoutText(U"W", 25, taCenter, 0, kLineFeedHeight, FixedCell);
  EXPECT_EQ(wide[0].offset, -2);
}

TEST(Layout, LinesStackByTheirTallestCellPlusSpacing) {
  // Line 0 holds W (15 high); line 1 holds only its line feed (12 high).
  auto lines = LayoutText(U"aW\n\nb", 200, taLeft, 3, kLineFeedHeight, FixedCell);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].y, 0);
  EXPECT_EQ(lines[0].height, 15);
  EXPECT_EQ(lines[1].y, 15 + 3);
  EXPECT_EQ(lines[1].height, kLineFeedHeight);
  EXPECT_EQ(lines[2].y, 15 + 3 + 12 + 3);
  EXPECT_EQ(lines[2].height, 12);
  EXPECT_EQ(lines[0].chars[1].x, 10);
}

TEST(Layout, BrokenLineIsAsHighAsWhatStaysOnIt) {
  // "W" moves to the second line with its word, so the first keeps 12.
  auto lines = LayoutText(U"ab cW", 52, taLeft, 0, kLineFeedHeight, FixedCell);
  ASSERT_EQ(LineTexts(lines), (std::vector<std::u32string>{U"ab", U"cW"}));
  EXPECT_EQ(lines[0].height, 12);
  EXPECT_EQ(lines[1].height, 15);
  EXPECT_EQ(lines[1].y, 12);
}

TEST(Layout, RealFontLinesStayInsideTheArea) {
  TImgFontDesc desc;
  desc.Name = "DejaVu Sans";
  desc.Height = -20;
  auto font = TImgFont::Open(desc);
  ASSERT_TRUE(font);
  TImgFont& f = **font;
  const int innerWidth = 198;
  const std::u32string text = U"Copyright by YourName, all rights reserved. Supercalifragilistic";
  auto lines = LayoutText(text, innerWidth, taLeft, 0, f.CellHeight(),
                          [&](char32_t ch) { return TCharCell{f.Advance(ch), f.CellHeight()}; });
  ASSERT_GE(lines.size(), 3u);
  std::u32string joined;
  for (const TTextLine& line : lines) {
    ASSERT_FALSE(line.chars.empty());
    const TPlacedChar& last = line.chars.back();
    EXPECT_LT(last.x + last.width + 2, innerWidth);
    for (const TPlacedChar& c : line.chars) joined += c.ch;
  }
  // Only the spaces where lines broke are gone.
  std::u32string expected = text;
  expected.erase(std::remove(expected.begin(), expected.end(), U' '), expected.end());
  joined.erase(std::remove(joined.begin(), joined.end(), U' '), joined.end());
  EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace rasterra
