/*
 * Finds and opens scalable fonts for drawing text. A family and style are matched to a font file
 * through fontconfig and cached for the process. The file is then opened with FreeType and sized
 * to a pixel height, from which ascent, descent, underline and strike-out metrics are derived.
 * Each TImgFont caches glyphs and advances per character and synthesises bold or slant where the
 * face lacks them. TFontCache keeps the four most recently used fonts.
 */
#include "effects/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace rasterra {
namespace {

constexpr int kDefaultPixelHeight = 20;
// Far above any watermark, low enough that one glyph's coverage stays small.
constexpr int kMaxPixelHeight = 4096;
constexpr std::size_t kFontCacheSize = 4;

// FreeType 26.6 values are 64ths of a pixel, and adding 32 rounds halves up. For example, 1312
// (20.5 px) gives 21.
int Round26Dot6(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

}  // namespace

// Example: 15 points at 96 dpi is 20 pixels, returned as -20. The clamp keeps the cast to int
// defined for huge inputs.
int FontHeightFromPoints(double points, int dpi) {
  const double pixels = std::nearbyint(points * dpi / 72.0);
  return -static_cast<int>(std::clamp(pixels, -1e6, 1e6));
}

Result<TFontMatch> MatchFont(const std::string& family, bool bold, bool italic) {
  // fontconfig's matching is slow the first time and not free afterwards;
  // a watermark asks for the same face on every image.
  static std::mutex mutex;
  // Entries are keyed by family and style and stay for the life of the process. A failed match is
  // not stored, so it is tried again. The lock also covers the fontconfig calls, so matches run
  // one at a time.
  static std::map<std::tuple<std::string, bool, bool>, TFontMatch> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_tuple(family, bold, italic);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return MakeError(ErrorCode::OutOfMemory, "font: no memory for a pattern");
  const std::string name = family.empty() ? "sans-serif" : family;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The substitutions fill in configured and default properties, which fontconfig expects before
  // matching.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* matched = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!matched) return MakeError(ErrorCode::NotFound, "font: no installed face matches \"" + name + "\"");

  TFontMatch match;
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  if (FcPatternGetString(matched, FC_FILE, 0, &file) == FcResultMatch && file)
    match.File = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(matched, FC_INDEX, 0, &index) == FcResultMatch) match.FaceIndex = index;
  FcPatternGetInteger(matched, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(matched, FC_SLANT, 0, &slant);
  FcPatternDestroy(matched);
  // These record whether the matched face itself is bold or slanted, and oblique slants count as
  // italic. Open synthesises any requested style the face lacks.
  match.HasBold = weight >= FC_WEIGHT_DEMIBOLD;
  match.HasItalic = slant != FC_SLANT_ROMAN;
  if (match.File.empty())
    return MakeError(ErrorCode::NotFound, "font: the face matched for \"" + name + "\" has no file");
  cache.emplace(key, match);
  return match;
}

struct TImgFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool emboldenSynthetic = false;
  bool obliqueSynthetic = false;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

TImgFont::TImgFont(std::unique_ptr<Impl> impl, const TImgFontDesc& desc)
    : m_impl(std::move(impl)), m_desc(desc) {}

TImgFont::~TImgFont() = default;

Result<std::unique_ptr<TImgFont>> TImgFont::Open(const TImgFontDesc& desc) {
  auto match = MatchFont(desc.Name, desc.Bold, desc.Italic);
  if (!match) return match.error();
  auto impl = std::make_unique<Impl>();
  // Each font owns a FreeType library of its own, and Impl releases the face before that library.
  if (FT_Init_FreeType(&impl->library) != 0)
    return MakeError(ErrorCode::Internal, "font: FreeType cannot start");
  if (FT_New_Face(impl->library, match->File.c_str(), match->FaceIndex, &impl->face) != 0)
    return MakeError(ErrorCode::Corrupt, "font: cannot open " + match->File);
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face))
    return MakeError(ErrorCode::Unsupported, "font: " + match->File + " is not scalable");

  // A negative height is the em height, a positive one the whole cell.
  const int height = desc.Height == 0 ? -kDefaultPixelHeight : desc.Height;
  FT_Size_RequestRec request{};
  // Example: -20 asks for a 20-pixel em (nominal size), while +20 asks for 20 pixels over the
  // whole ascender-to-descender cell. The value is capped at 4096 and shifted into 26.6 form, so
  // 20 becomes 1280.
  request.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = static_cast<FT_Long>(std::min(std::abs(height), kMaxPixelHeight)) << 6;
  if (FT_Request_Size(face, &request) != 0)
    return MakeError(ErrorCode::Unsupported, "font: cannot size " + match->File + " to " +
                                                 std::to_string(height) + " pixels");
  impl->emboldenSynthetic = desc.Bold && !match->HasBold;
  impl->obliqueSynthetic = desc.Italic && !match->HasItalic;

  std::unique_ptr<TImgFont> font(new TImgFont(std::move(impl), desc));
  const FT_Size_Metrics& metrics = face->size->metrics;
  font->m_ascent = Round26Dot6(metrics.ascender);
  font->m_descent = Round26Dot6(-metrics.descender);
  const FT_Fixed yScale = metrics.y_scale;
  const double thickness = std::max(1.0, FT_MulFix(face->underline_thickness, yScale) / 64.0);
  font->m_underlineThickness = static_cast<int>(std::lround(thickness));
  // Negated and scaled, the underline position is a distance below the baseline. Subtracting half
  // the thickness moves the offset to the line's top edge.
  const double underlineCentre = -FT_MulFix(face->underline_position, yScale) / 64.0;
  font->m_underlineOffset = static_cast<int>(std::lround(underlineCentre - thickness / 2));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 strike-out position counts upward, so its negation is an offset above the baseline.
  // Without that table, the line sits 30% of the ascent up; for example, an ascent of 20 gives -6.
  if (os2 && os2->yStrikeoutSize > 0) {
    font->m_strikeThickness = std::max(
        1, static_cast<int>(std::lround(FT_MulFix(os2->yStrikeoutSize, yScale) / 64.0)));
    font->m_strikeOffset =
        -static_cast<int>(std::lround(FT_MulFix(os2->yStrikeoutPosition, yScale) / 64.0));
  } else {
    font->m_strikeThickness = font->m_underlineThickness;
    font->m_strikeOffset = -font->m_ascent * 3 / 10;
  }
  return font;
}

const TImgGlyph& TImgFont::Glyph(char32_t ch) {
  // Each character is loaded and rendered once. Whatever a failed load or render leaves in the
  // glyph is stored too, so it is not retried.
  if (auto it = m_glyphs.find(ch); it != m_glyphs.end()) return it->second;
  TImgGlyph glyph;
  FT_Face face = m_impl->face;
  if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face->glyph;
    // Emboldening before the advance is read keeps it in step with Advance(), which emboldens the
    // same way.
    if (m_impl->emboldenSynthetic) FT_GlyphSlot_Embolden(slot);
    if (m_impl->obliqueSynthetic) FT_GlyphSlot_Oblique(slot);
    glyph.Advance = Round26Dot6(slot->advance.x);
    // Only 8-bit grey coverage is copied; any other pixel mode leaves the glyph with an advance
    // but no image.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.Left = slot->bitmap_left;
      glyph.Top = slot->bitmap_top;
      glyph.Width = static_cast<int>(bitmap.width);
      glyph.Rows = static_cast<int>(bitmap.rows);
      glyph.Coverage.resize(static_cast<std::size_t>(glyph.Width) * glyph.Rows);
      for (int y = 0; y < glyph.Rows; ++y) {
        // Coverage is packed at Width bytes per row, starting from the top. A negative pitch is
        // read as the buffer holding the bottom row first, so row y comes from Rows - 1 - y.
        const unsigned char* row = bitmap.pitch >= 0
                                       ? bitmap.buffer + y * bitmap.pitch
                                       : bitmap.buffer + (glyph.Rows - 1 - y) * -bitmap.pitch;
        std::memcpy(&glyph.Coverage[static_cast<std::size_t>(y) * glyph.Width], row,
                    static_cast<std::size_t>(glyph.Width));
      }
    }
  }
  return m_glyphs.emplace(ch, std::move(glyph)).first->second;
}

int TImgFont::Advance(char32_t ch) {
  // A rendered glyph answers first. Otherwise the advance is measured without rendering and cached
  // separately, and it is 0 when the character cannot be loaded.
  if (auto it = m_glyphs.find(ch); it != m_glyphs.end()) return it->second.Advance;
  if (auto it = m_advances.find(ch); it != m_advances.end()) return it->second;
  int advance = 0;
  FT_Face face = m_impl->face;
  if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    // Synthetic bold widens the advance, so apply it as drawing does.
    if (m_impl->emboldenSynthetic) FT_GlyphSlot_Embolden(face->glyph);
    advance = Round26Dot6(face->glyph->advance.x);
  }
  m_advances.emplace(ch, advance);
  return advance;
}

Result<TImgFont*> TFontCache::Get(const TImgFontDesc& desc) {
  // The vector runs from least to most recently used, and a hit is rotated to the back.
  for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
    if ((*it)->Desc() == desc) {
      std::rotate(it, it + 1, m_fonts.end());
      return m_fonts.back().get();
    }
  }
  // A failed open leaves the cache unchanged. When the cache is full, the front font is destroyed,
  // and any pointer handed out for it earlier no longer points to a live font.
  auto font = TImgFont::Open(desc);
  if (!font) return font.error();
  if (m_fonts.size() >= kFontCacheSize) m_fonts.erase(m_fonts.begin());
  m_fonts.push_back(std::move(*font));
  return m_fonts.back().get();
}

}  // namespace rasterra
