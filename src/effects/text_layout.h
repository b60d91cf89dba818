#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rasterra {

/// Text alignment of a text box.
enum TTextAlignment : int { taLeft = 0, taRight = 1, taCenter = 2 };

/// Width and height of one character's cell.
struct TCharCell {
  int width = 0;
  int height = 0;
};

/// One character placed on a line; x counts from the line's start.
struct TPlacedChar {
  char32_t ch = 0;
  int x = 0;
  int width = 0;
};

/// One laid-out line: its characters, the alignment shift of the whole line,
/// its top relative to the first line and its height.
struct TTextLine {
  std::vector<TPlacedChar> chars;
  int offset = 0;
  int y = 0;
  int height = 0;
};

/// Lays out text inside an area `innerWidth` pixels wide. A line feed ends a
/// line; a character whose right end plus 2 would reach the inner width
/// breaks the line at its last space (the space is dropped) or, without a
/// space, before the character; spaces that open a wrapped line are skipped.
/// A line is as high as its tallest cell (`emptyLineHeight` when it has none)
/// and lines follow each other at that height plus `lineSpacing`.
std::vector<TTextLine> LayoutText(const std::u32string& text, int innerWidth, int alignment,
                                  int lineSpacing, int emptyLineHeight,
                                  const std::function<TCharCell(char32_t)>& measure);

/// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string Utf8ToUtf32(const std::string& text);

}  // namespace rasterra
