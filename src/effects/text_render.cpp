/*
 * Renders one text box into a pf24RGB image through a colour plane and an alpha plane that cover
 * the box's visible region, grown by the shadow margin when the shadow is on. The box fill, frame,
 * character backgrounds, glyphs and underline or strike-out strips are painted into the planes in
 * that order, each clipped by Planes, which turns work-image pixels (image pixels times scale)
 * into plane pixels through its origin. The soft shadow is then cast at the same scale. With
 * antialiasing the planes are halved, and the result is blended into the image by the alpha plane.
 * The work planes come from the caller and are reallocated and refilled on each call.
 */
#include "effects/text_render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "effects/alpha_blend.h"
#include "effects/resample_linear.h"
#include "effects/text_layout.h"

namespace rasterra {
namespace {

// Object coordinates come from settings; keep their products far from overflow.
constexpr long long kCoordinateLimit = 1 << 28;

int ClampCoordinate(long long v) {
  return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

/// The colour and alpha planes of the object's region, with the region's
/// top-left corner in work-image pixels.
struct Planes {
  TImgBitmap& colour;
  TImgBitmap& alpha;
  int originX;
  int originY;
  std::uint8_t transparency;

  /// Paints a rectangle given in work-image pixels, clipped to the planes.
  void FillRect(long long left, long long top, long long right, long long bottom, TRGB c) {
    // Clipping is done in long long before narrowing, since the rectangle may lie far outside the
    // planes. With origin 10, left 5, right 30 and width 15, the columns come out as 0 .. 15.
    const int x0 = static_cast<int>(std::max<long long>(left - originX, 0));
    const int y0 = static_cast<int>(std::max<long long>(top - originY, 0));
    const int x1 = static_cast<int>(std::min<long long>(right - originX, colour.Width()));
    const int y1 = static_cast<int>(std::min<long long>(bottom - originY, colour.Height()));
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = colour.ScanLine(y) + static_cast<std::size_t>(x0) * 3;
      for (int x = x0; x < x1; ++x, row += 3) {
        row[0] = c.b;
        row[1] = c.g;
        row[2] = c.r;
      }
      // Painted pixels take the object's transparency as their alpha outright, not blended.
      if (x1 > x0) std::memset(alpha.ScanLine(y) + x0, transparency, static_cast<std::size_t>(x1 - x0));
    }
  }

  /// Blends a glyph's coverage in colour `c` with its pen at (penX, baseline).
  void DrawGlyph(const TImgGlyph& glyph, int penX, int baseline, TRGB c) {
    const int gx = penX + glyph.Left - originX;
    // glyph.Left is the offset from the pen and glyph.Top is the height above the baseline, so gx,
    // gy is the bitmap's top-left corner in plane pixels.
    const int gy = baseline - glyph.Top - originY;
    const int x0 = std::max(gx, 0);
    const int y0 = std::max(gy, 0);
    const int x1 = std::min(gx + glyph.Width, colour.Width());
    const int y1 = std::min(gy + glyph.Rows, colour.Height());
    const std::uint8_t target[3] = {c.b, c.g, c.r};
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* cov =
          &glyph.Coverage[static_cast<std::size_t>(y - gy) * glyph.Width + (x0 - gx)];
      std::uint8_t* row = colour.ScanLine(y) + static_cast<std::size_t>(x0) * 3;
      std::uint8_t* a = alpha.ScanLine(y) + x0;
      for (int x = x0; x < x1; ++x, ++cov, row += 3, ++a) {
        const int k = *cov;
        if (k == 0) continue;
        for (int ch = 0; ch < 3; ++ch)
          row[ch] = static_cast<std::uint8_t>((row[ch] * (255 - k) + target[ch] * k + 127) / 255);
        *a = static_cast<std::uint8_t>((*a * (255 - k) + transparency * k + 127) / 255);
      }
    }
  }
};

Status DrawText(Planes& planes, const TImgVectObject& object, TFontCache& fonts, int scale) {
  const int boxWidth = object.Width();
  const int boxHeight = object.Height();
  // A box one pixel wide or high has no inside once the frame is taken off.
  if (boxWidth <= 1 || boxHeight <= 1 || object.Text.empty()) return Ok();

  auto measureFont = fonts.Get(object.Font);
  if (!measureFont) return measureFont.error();
  TImgFontDesc scaledDesc = object.Font;
  // Layout uses the font at the object's size, so positions are in image pixels and get multiplied
  // by scale; glyphs come from a font scale times as high.
  scaledDesc.Height = object.Font.Height * scale;
  auto drawFont = fonts.Get(scaledDesc);
  if (!drawFont) return drawFont.error();
  TImgFont& measure = **measureFont;
  TImgFont& draw = **drawFont;

  // Margins are percentages rounded down: 10 percent of a 105-pixel box is 10 pixels.
  const int marginLeft = object.Margins.Left * boxWidth / 100;
  const int marginTop = object.Margins.Top * boxHeight / 100;
  const int marginRight = object.Margins.Right * boxWidth / 100;
  const int marginBottom = object.Margins.Bottom * boxHeight / 100;
  // The + 1 here and the - 2 below skip the frame pixel on each side.
  const long long innerLeft = static_cast<long long>(object.Left) + 1 + marginLeft;
  const long long innerTop = static_cast<long long>(object.Top) + 1 + marginTop;
  const int innerWidth = boxWidth - 2 - marginLeft - marginRight;
  (void)marginBottom;  // lines below the box are cut off by the region, not by the layout

  const int cellHeight = measure.CellHeight();
  const std::vector<TTextLine> lines =
      LayoutText(object.Text, innerWidth, object.Alignment, object.LineSpacing, cellHeight,
                 [&](char32_t ch) { return TCharCell{measure.Advance(ch), cellHeight}; });

  const TRGB textColour = object.TextColor;
  for (const TTextLine& line : lines) {
    const long long top = (innerTop + line.y) * scale;
    // Lines come in increasing y, so the first line that starts below the planes ends the loop.
    if (top - planes.originY > planes.colour.Height()) break;  // the rest lies below the region
    const long long bottom = top + static_cast<long long>(line.height) * scale;
    // Glyphs may overhang their cells (italics, accents) by a fraction of the
    // cell height; beyond that a character cannot touch the planes.
    const long long reach = draw.CellHeight();
    // Lines wholly above the planes, even allowing for overhang, are skipped.
    if (bottom + reach < planes.originY) continue;
    const long long baseline = top + draw.Ascent();
    for (const TPlacedChar& c : line.chars) {
      const long long left = (innerLeft + line.offset + c.x) * scale;
      const long long right = left + static_cast<long long>(c.width) * scale;
      if (right + reach < planes.originX || left - reach > planes.originX + planes.colour.Width())
        continue;
      // The background goes down first so the glyph blends over it.
      if (object.TextBrushStyle == TBrushStyle::Solid)
        planes.FillRect(left, top, right, bottom, object.BrushColor);
      planes.DrawGlyph(draw.Glyph(c.ch), static_cast<int>(left), static_cast<int>(baseline),
                       textColour);
      // Underline and strike-out offsets are measured from the baseline in drawing-font pixels,
      // and the strips span the character's advance.
      if (object.Font.Underline)
        planes.FillRect(left, baseline + draw.UnderlineOffset(), right,
                        baseline + draw.UnderlineOffset() + draw.UnderlineThickness(), textColour);
      if (object.Font.StrikeOut)
        planes.FillRect(left, baseline + draw.StrikeOutOffset(), right,
                        baseline + draw.StrikeOutOffset() + draw.StrikeOutThickness(), textColour);
    }
  }
  return Ok();
}

// Unpainted pixels get the text colour with alpha 0. When colour is later averaged separately from
// alpha, transparent neighbours therefore do not pull glyph edges toward another colour.
void FillPlanes(TImgBitmap& colour, TImgBitmap& alpha, TRGB c) {
  for (int y = 0; y < colour.Height(); ++y) {
    std::uint8_t* row = colour.ScanLine(y);
    for (int x = 0; x < colour.Width(); ++x, row += 3) {
      row[0] = c.b;
      row[1] = c.g;
      row[2] = c.r;
    }
    std::memset(alpha.ScanLine(y), 0, static_cast<std::size_t>(alpha.Width()));
  }
}

}  // namespace

Status RenderTextObject(TImgBitmap& image, const TImgVectObject& object, TTextWorkImage& work,
                        bool antialias) {
  // Other formats are skipped without an error.
  if (image.IsEmpty() || image.PixelFormat() != pf24RGB) return Ok();
  const int scale = antialias ? 2 : 1;
  const TImgRect workBounds{0, 0, image.Width() * scale, image.Height() * scale};
  // The inclusive corners become a half-open box in work pixels: Left 10 and Right 109 at scale 2
  // give 20 .. 220.
  const TImgRect box{ClampCoordinate(static_cast<long long>(object.Left) * scale),
                     ClampCoordinate(static_cast<long long>(object.Top) * scale),
                     ClampCoordinate((static_cast<long long>(object.Right) + 1) * scale),
                     ClampCoordinate((static_cast<long long>(object.Bottom) + 1) * scale)};
  // The box's outer pixel is not part of what reaches the image.
  const TImgRect region = box.Grown(-scale);

  const TImgVSoftShadow& shadow = object.SoftShadow;
  const double radius = shadow.Radius * scale;
  // Offsets are clamped before scaling so the doubled value still fits in int.
  const int offsetX = std::clamp(shadow.OffsetX, -(1 << 20), 1 << 20) * scale;
  const int offsetY = std::clamp(shadow.OffsetY, -(1 << 20), 1 << 20) * scale;
  TImgRect out = region;
  if (shadow.Enabled) out = region.Grown(std::min(ShadowMargin(radius, offsetX, offsetY), 1 << 24));
  out = out.Intersected(workBounds);
  if (region.Empty() || out.Empty()) return Ok();
  // Whole source pixels only, so the reduction lines up with the image.
  out.left -= out.left % scale;
  out.top -= out.top % scale;
  out.right += (scale - out.right % scale) % scale;
  out.bottom += (scale - out.bottom % scale) % scale;

  if (!work.Colour.Allocate(out.Width(), out.Height(), pf24RGB) ||
      !work.Alpha.Allocate(out.Width(), out.Height(), pf8g))
    return MakeError(ErrorCode::OutOfMemory, "no memory for the text planes of " +
                                                 std::to_string(out.Width()) + " x " +
                                                 std::to_string(out.Height()) + " pixels");
  FillPlanes(work.Colour, work.Alpha, object.TextColor);
  // Transparency is clamped to 0 .. 255 and becomes the alpha of every painted pixel.
  Planes planes{work.Colour, work.Alpha, out.left, out.top,
                static_cast<std::uint8_t>(std::clamp(object.Transparency, 0, 255))};

  if (object.BoxBrushStyle == TBrushStyle::Solid)
    planes.FillRect(box.left, box.top, box.right, box.bottom, object.BrushColor);
  // Four strips, scale pixels thick, on the box's outer edges; the corners are painted twice in
  // the same colour.
  if (object.BorderStyle == TPenStyle::Solid) {
    planes.FillRect(box.left, box.top, box.right, box.top + scale, object.PenColor);
    planes.FillRect(box.left, box.bottom - scale, box.right, box.bottom, object.PenColor);
    planes.FillRect(box.left, box.top, box.left + scale, box.bottom, object.PenColor);
    planes.FillRect(box.right - scale, box.top, box.right, box.bottom, object.PenColor);
  }
  // Text goes after the box and frame so it lands on top of them.
  RASTERRA_TRY(DrawText(planes, object, work.Fonts, scale));

  if (shadow.Enabled) {
    // The region and the work image, both moved into plane pixels, so the blur stays inside the
    // image.
    const TImgRect local{region.left - out.left, region.top - out.top, region.right - out.left,
                         region.bottom - out.top};
    const TImgRect bounds{-out.left, -out.top, workBounds.right - out.left,
                          workBounds.bottom - out.top};
    // The shadow works at the drawing scale, since radius and offsets were multiplied above.
    ApplySoftShadow(work.Colour, work.Alpha, local, bounds, radius, offsetX, offsetY,
                    shadow.Intensity, shadow.Color);
  }

  const TImgBitmap* colour = &work.Colour;
  const TImgBitmap* alpha = &work.Alpha;
  if (scale > 1) {
    // These are exact halves, because out was rounded to whole source pixels.
    const int w = out.Width() / scale;
    const int h = out.Height() / scale;
    if (!work.ReducedColour.Allocate(w, h, pf24RGB) || !work.ReducedAlpha.Allocate(w, h, pf8g))
      return MakeError(ErrorCode::OutOfMemory, "no memory to reduce the text planes");
    RASTERRA_TRY(ResampleFastLinear(work.Colour, work.ReducedColour));
    RASTERRA_TRY(ResampleFastLinear(work.Alpha, work.ReducedAlpha));
    colour = &work.ReducedColour;
    alpha = &work.ReducedAlpha;
  }

  // The object's transparency is already in the alpha plane: blend with the
  // plane's alpha as it is.
  std::array<std::uint8_t, 256> identity{};
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<std::uint8_t>(v);
  const int x0 = out.left / scale;
  const int y0 = out.top / scale;
  // Rows y0 .. y0 + h - 1 lie inside the image because out lies inside workBounds.
  for (int y = 0; y < colour->Height(); ++y) {
    std::uint8_t* dst = image.ScanLine(y0 + y) + static_cast<std::size_t>(x0) * 3;
    BlendRow24(dst, colour->ScanLine(y), alpha->ScanLine(y), identity.data(), colour->Width());
  }
  return Ok();
}

}  // namespace rasterra
