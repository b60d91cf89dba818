#include "effects/text_layout.h"

#include <algorithm>

namespace rasterra {
namespace {

struct LineBuilder {
  std::vector<TPlacedChar> chars;
  int x = 0;
  int height = 0;

  void Place(char32_t ch, TCharCell cell) {
    chars.push_back({ch, x, cell.width});
    x += cell.width;
    height = std::max(height, cell.height);
  }
};

int AlignmentOffset(const std::vector<TPlacedChar>& chars, int innerWidth, int alignment) {
  if (alignment != taRight && alignment != taCenter) return 0;
  int end = 0;  // right end of the last character that is not a space
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (it->ch != U' ') {
      end = it->x + it->width;
      break;
    }
  }
  return alignment == taRight ? innerWidth - end - 1 : (innerWidth - end) / 2;
}

}  // namespace

std::vector<TTextLine> LayoutText(const std::u32string& text, int innerWidth, int alignment,
                                  int lineSpacing, int emptyLineHeight,
                                  const std::function<TCharCell(char32_t)>& measure) {
  std::vector<TTextLine> lines;
  LineBuilder line;
  bool wrapped = false;  // the current line continues a broken one
  int nextY = 0;
  std::vector<TCharCell> cells;  // cells of the current line, to re-place a carried word

  auto finish = [&](bool nextWrapped) {
    TTextLine done;
    done.height = line.chars.empty() ? emptyLineHeight : line.height;
    done.offset = AlignmentOffset(line.chars, innerWidth, alignment);
    done.y = nextY;
    done.chars = std::move(line.chars);
    nextY += done.height + lineSpacing;
    lines.push_back(std::move(done));
    line = LineBuilder{};
    cells.clear();
    wrapped = nextWrapped;
  };

  for (char32_t ch : text) {
    if (ch == U'\n') {
      finish(false);
      continue;
    }
    if (ch == U' ' && wrapped && line.chars.empty()) continue;
    const TCharCell cell = measure(ch);
    // A character that would reach the right edge breaks the line at the
    // last space already on it, or before itself when there is none; the
    // carried word may still not leave it room, so test again.
    while (!line.chars.empty() && line.x + cell.width + 2 >= innerWidth) {
      auto space = std::find_if(line.chars.rbegin(), line.chars.rend(),
                                [](const TPlacedChar& c) { return c.ch == U' '; });
      if (space == line.chars.rend()) {
        finish(true);
        break;
      }
      const std::size_t spaceIndex = static_cast<std::size_t>(line.chars.rend() - space) - 1;
      std::vector<TPlacedChar> carried(line.chars.begin() + spaceIndex + 1, line.chars.end());
      std::vector<TCharCell> carriedCells(cells.begin() + spaceIndex + 1, cells.end());
      line.chars.resize(spaceIndex);
      cells.resize(spaceIndex);
      // The line's height covers only what stays on it.
      line.height = 0;
      for (const TCharCell& c : cells) line.height = std::max(line.height, c.height);
      finish(true);
      for (std::size_t i = 0; i < carried.size(); ++i) {
        line.Place(carried[i].ch, carriedCells[i]);
        cells.push_back(carriedCells[i]);
      }
    }
    if (ch == U' ' && wrapped && line.chars.empty()) continue;
    line.Place(ch, cell);
    cells.push_back(cell);
  }
  // The last line is ended by the text's end, not by a line feed; when it is
  // empty it holds no cell and has no height.
  if (!text.empty()) {
    finish(false);
    if (lines.back().chars.empty() && text.back() == U'\n') lines.back().height = 0;
  }
  return lines;
}

std::u32string Utf8ToUtf32(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
                                   : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace rasterra
