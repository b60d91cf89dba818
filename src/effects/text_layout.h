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
/// line. Before a character is placed, if its left position plus its width
/// plus 2 reaches the inner width, the line is broken at the last space
/// already on it (the space is dropped and the next line starts after it)
/// or, without a space, before the character; a space that opens a wrapped
/// line is skipped. A line is as high as its tallest cell; an empty line
/// holds only the line feed that ends it and is as high as that cell,
/// `emptyLineHeight`. Lines follow each other at their height plus
/// `lineSpacing`.
std::vector<TTextLine> LayoutText(const std::u32string& text, int innerWidth, int alignment,
                                  int lineSpacing, int emptyLineHeight,
                                  const std::function<TCharCell(char32_t)>& measure);

/// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string Utf8ToUtf32(const std::string& text);

}  // namespace rasterra
