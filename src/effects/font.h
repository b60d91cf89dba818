#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

/// A font as text objects carry it.
struct TImgFontDesc {
  std::string Name = "Verdana";
  /// Negative: character (em) height in pixels; positive: cell height
  /// (ascent + descent); 0 uses the default of 20 pixels.
  int Height = -20;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int Charset = 1;

  friend bool operator==(const TImgFontDesc&, const TImgFontDesc&) = default;
};

/// Pixel height of `points` at `dpi`: -round(points * dpi / 72), halves to even.
int FontHeightFromPoints(double points, int dpi = 96);

/// Font file and face index that fontconfig matches for a family and style;
/// the closest installed face when the family itself is missing.
struct TFontMatch {
  std::string File;
  int FaceIndex = 0;
  bool HasBold = false;    // the matched face itself is bold
  bool HasItalic = false;  // the matched face itself is italic or oblique
};
Result<TFontMatch> MatchFont(const std::string& family, bool bold, bool italic);

/// One rasterised glyph: an 8-bit coverage bitmap placed relative to the pen
/// position on the baseline.
struct TImgGlyph {
  int Advance = 0;  // pixels the pen moves
  int Left = 0;     // from the pen to the bitmap's left column
  int Top = 0;      // from the baseline up to the bitmap's top row
  int Width = 0;
  int Rows = 0;
  std::vector<std::uint8_t> Coverage;  // Width x Rows, 0 none .. 255 full
};

/// A face at one pixel size, rasterising antialiased glyphs through FreeType.
/// Bold and italic are synthesised when the matched face lacks them.
class TImgFont {
 public:
  ~TImgFont();
  TImgFont(const TImgFont&) = delete;
  TImgFont& operator=(const TImgFont&) = delete;

  /// Opens the face that `desc` names at its height.
  static Result<std::unique_ptr<TImgFont>> Open(const TImgFontDesc& desc);

  const TImgFontDesc& Desc() const { return m_desc; }
  /// Pixels above and below the baseline; their sum is the character cell height.
  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }
  int CellHeight() const { return m_ascent + m_descent; }
  /// Underline and strike-out lines: offset below the baseline (negative
  /// above it) of the line's top row, and thickness, in pixels.
  int UnderlineOffset() const { return m_underlineOffset; }
  int UnderlineThickness() const { return m_underlineThickness; }
  int StrikeOutOffset() const { return m_strikeOffset; }
  int StrikeOutThickness() const { return m_strikeThickness; }

  /// The glyph of `ch` (cached); a missing glyph comes back as the face's
  /// replacement glyph.
  const TImgGlyph& Glyph(char32_t ch);
  /// Pixels the pen moves after `ch`, without rasterising it (cached).
  int Advance(char32_t ch);

 private:
  struct Impl;
  explicit TImgFont(std::unique_ptr<Impl> impl, const TImgFontDesc& desc);

  std::unique_ptr<Impl> m_impl;
  TImgFontDesc m_desc;
  int m_ascent = 0;
  int m_descent = 0;
  int m_underlineOffset = 0;
  int m_underlineThickness = 1;
  int m_strikeOffset = 0;
  int m_strikeThickness = 1;
  std::unordered_map<char32_t, TImgGlyph> m_glyphs;
  std::unordered_map<char32_t, int> m_advances;
};

/// Keeps the last few opened fonts, so repeated renders reuse their glyphs.
class TFontCache {
 public:
  Result<TImgFont*> Get(const TImgFontDesc& desc);

 private:
  std::vector<std::unique_ptr<TImgFont>> m_fonts;  // most recent last
};

}  // namespace rasterra
