/*
 * Holds the layer list and flattens it. Every layer owns a bitmap marked as view storage, and
 * layer 0 is never removed. DrawLayer composites one layer onto a pf24RGB canvas row by row: it
 * expands other pixel formats to 3-byte pixels and samples the nearest source pixel when the
 * display size differs. MergeLayers works out the canvas span, then either draws straight onto
 * layer 0 when it already covers the canvas opaquely, or fills a new canvas with the background
 * and draws every visible layer in list order. Either way the list ends with only layer 0 left.
 */
#include "effects/layers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "effects/alpha_blend.h"
#include "imaging/checked_math.h"

namespace rasterra {
namespace {

// Row24 can expand these formats itself; DrawLayer first converts a copy of any other format to
// pf24RGB.
bool ExpandsDirectly(TImgPixelFormat format) {
  return format == pf1g || format == pf8p || format == pf8g || format == pf24RGB ||
         format == pf32RGB;
}

/// Source row `y` as 3-byte pixels from column `x0` for `count` pixels: a
/// pointer into the bitmap for pf24RGB, else the expansion written to `scratch`.
const std::uint8_t* Row24(const TImgBitmap& bitmap, int y, int x0, int count,
                          std::vector<std::uint8_t>& scratch) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  // pf24RGB needs no copy; for every other format `scratch` must hold at least count * 3 bytes.
  if (bitmap.PixelFormat() == pf24RGB) return row + static_cast<std::size_t>(x0) * 3;
  std::uint8_t* out = scratch.data();
  switch (bitmap.PixelFormat()) {
    case pf32RGB:
      // The fourth byte of each pf32RGB pixel is dropped.
      for (int i = 0; i < count; ++i, out += 3) std::memcpy(out, row + (x0 + i) * 4, 3);
      break;
    case pf8g:
      for (int i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = row[x0 + i];
      break;
    case pf8p: {
      const std::vector<TRGB>& palette = bitmap.Palette();
      for (int i = 0; i < count; ++i, out += 3) {
        const std::size_t index = row[x0 + i];
        // An index past the end of the palette reads as a default TRGB.
        const TRGB c = index < palette.size() ? palette[index] : TRGB{};
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
      }
      break;
    }
    case pf1g:
      for (int i = 0; i < count; ++i, out += 3) {
        const int x = x0 + i;
        // Eight pixels per byte, most significant bit first, and a set bit is white; e.g. x = 10
        // reads byte 1, bit 7 - 2 = 5.
        out[0] = out[1] = out[2] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      }
      break;
    default:
      break;
  }
  return scratch.data();
}

/// True when an alpha channel exists and lets anything through.
bool HasTranslucentAlpha(const TImgBitmap& bitmap) {
  const TImgBitmap* alpha = bitmap.AlphaChannelIfAny();
  // An alpha channel of another format or size is treated as absent.
  if (!alpha || alpha->IsEmpty() || alpha->PixelFormat() != pf8g ||
      alpha->Width() != bitmap.Width() || alpha->Height() != bitmap.Height())
    return false;
  for (int y = 0; y < alpha->Height(); ++y) {
    const std::uint8_t* row = alpha->ScanLine(y);
    for (int x = 0; x < alpha->Width(); ++x)
      if (row[x] != 255) return true;
  }
  return false;
}

/// True when drawing `base` onto a width x height canvas would copy it over
/// every canvas pixel unchanged.
bool CoversCanvasOpaquely(const TImgLayer& base, long long width, long long height) {
  const TImgBitmap& bitmap = *base.Bitmap;
  // When all of this holds, MergeLayers skips allocating a canvas; translucency, an offset or
  // scaling would leave background pixels showing and needs the full path.
  return base.Visible && base.PosX == 0 && base.PosY == 0 && base.Transparency >= 255 &&
         base.OpacityScale == 1.0 && bitmap.PixelFormat() == pf24RGB &&
         bitmap.Width() == width && bitmap.Height() == height &&
         base.DrawWidth() == width && base.DrawHeight() == height && !HasTranslucentAlpha(bitmap);
}

// The cast truncates before clamping: 127.9 gives 127, 300 gives 255 and -3 gives 0.
int ClampAlpha(double value) { return std::clamp(static_cast<int>(value), 0, 255); }

}  // namespace

TImgLayer::TImgLayer() : Bitmap(std::make_unique<TImgBitmap>()) {
  Bitmap->SetViewStorage(true);
}

void TImgLayer::ResetProperties() {
  Width = 0;
  Height = 0;
  Visible = true;
  ShowFrame = true;
  Transparency = 255;
  OpacityScale = 1.0;
  PosX = 0;
  PosY = 0;
  ClipToBackground = false;
}

TImgLayerList::TImgLayerList() { m_layers.push_back(std::make_unique<TImgLayer>()); }

void TImgLayerList::SetCurrentIndex(int index) {
  // An out-of-range index is ignored and the current layer stays.
  if (index >= 0 && index < Count()) m_current = index;
}

bool TImgLayerList::AddLayer(int width, int height, TImgPixelFormat format, int x, int y) {
  auto layer = std::make_unique<TImgLayer>();
  // A zero or negative size still appends the layer, with an empty bitmap.
  if (width > 0 && height > 0 && !layer->Bitmap->AllocateFilled(width, height, format, 0))
    return false;
  layer->PosX = x;
  layer->PosY = y;
  m_layers.push_back(std::move(layer));
  m_current = Count() - 1;
  return true;
}

void TImgLayerList::DeleteAllButFirst() {
  // Destroys every other layer and its bitmap; layer 0's bitmap object stays where it is.
  m_layers.resize(1);
  m_current = 0;
}

void DrawLayer(TImgBitmap& canvas, const TImgLayer& layer, int x, int y) {
  const TImgBitmap* source = layer.Bitmap.get();
  if (source->IsEmpty() || canvas.IsEmpty() || canvas.PixelFormat() != pf24RGB) return;
  TImgBitmap converted;
  if (!ExpandsDirectly(source->PixelFormat())) {
    // Converts a copy so the layer's own bitmap keeps its format; if the copy or the conversion
    // fails, nothing is drawn.
    if (!converted.Assign(*source) || !converted.ConvertToPixelFormat(pf24RGB)) return;
    source = &converted;
  }
  const int drawW = layer.DrawWidth();
  const int drawH = layer.DrawHeight();
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  // The 64-bit sum avoids int overflow. Example: x = -5, drawW 20 on a 10-wide canvas gives left
  // 0, right 10 and count 10.
  const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + drawW,
                                                         canvas.Width()));
  const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + drawH,
                                                          canvas.Height()));
  if (left >= right || top >= bottom) return;
  const int count = right - left;

  const bool perPixelAlpha = HasTranslucentAlpha(*source);
  // E.g. Transparency 255 with OpacityScale 0.5 gives 127.5, truncated to 127.
  const int layerAlpha = ClampAlpha(layer.Transparency * layer.OpacityScale);
  const bool copy = !perPixelAlpha && layer.Transparency >= 255 && layer.OpacityScale == 1.0;
  // A layer with no per-pixel alpha and zero overall alpha would change nothing, so it is skipped.
  if (!perPixelAlpha && !copy && layerAlpha == 0) return;
  std::array<std::uint8_t, 256> alphaLut{};
  // Maps pixel alpha v to min(Transparency, v) * OpacityScale; with Transparency 128 and scale 1,
  // v = 200 gives 128 and v = 50 gives 50.
  for (int v = 0; v < 256; ++v)
    alphaLut[v] = static_cast<std::uint8_t>(
        ClampAlpha(std::min(layer.Transparency, v) * layer.OpacityScale));

  // A display size other than the bitmap's samples the nearest source pixel.
  const bool scaled = drawW != source->Width() || drawH != source->Height();
  std::vector<int> columnMap;
  if (scaled) {
    columnMap.resize(static_cast<std::size_t>(count));
    // Maps canvas columns to source columns in proportion; e.g. drawW 200 over a 100-wide source
    // sends offset 50 to column 25.
    for (int i = 0; i < count; ++i)
      columnMap[i] = static_cast<int>(static_cast<long long>(left - x + i) * source->Width() /
                                      drawW);
  }
  // When scaled, the whole source row is expanded because columnMap indexes from column 0;
  // otherwise only the visible span is expanded.
  const int srcX0 = scaled ? 0 : left - x;
  const int srcCount = scaled ? source->Width() : count;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(srcCount) * 3);
  std::vector<std::uint8_t> scaledRow(scaled ? static_cast<std::size_t>(count) * 3 : 0);
  std::vector<std::uint8_t> scaledAlpha(scaled ? static_cast<std::size_t>(count) : 0);

  for (int cy = top; cy < bottom; ++cy) {
    // Rows map the same way as columns, so sy stays below the source height.
    const int sy = scaled ? static_cast<int>(static_cast<long long>(cy - y) * source->Height() /
                                             drawH)
                          : cy - y;
    const std::uint8_t* src = Row24(*source, sy, srcX0, srcCount, scratch);
    const std::uint8_t* alpha =
        perPixelAlpha ? source->AlphaChannelIfAny()->ScanLine(sy) + srcX0 : nullptr;
    if (scaled) {
      for (int i = 0; i < count; ++i) {
        std::memcpy(&scaledRow[static_cast<std::size_t>(i) * 3], src + columnMap[i] * 3, 3);
        if (alpha) scaledAlpha[i] = alpha[columnMap[i]];
      }
      src = scaledRow.data();
      if (alpha) alpha = scaledAlpha.data();
    }
    std::uint8_t* dst = canvas.ScanLine(cy) + static_cast<std::size_t>(left) * 3;
    // The copy path overwrites the canvas bytes; the two blend paths mix with what is already
    // there.
    if (copy)
      std::memcpy(dst, src, static_cast<std::size_t>(count) * 3);
    else if (alpha)
      BlendRow24(dst, src, alpha, alphaLut.data(), count);
    else
      BlendRow24(dst, src, count, layerAlpha);
  }
}

Status MergeLayers(TImgLayerList& layers, TRGB background) {
  // The canvas spans layer 0 and every unclipped layer; negative positions
  // grow it to the right and bottom by their magnitude.
  long long minX = 0, minY = 0, maxRight = 0, maxBottom = 0;
  for (int i = 0; i < layers.Count(); ++i) {
    const TImgLayer& layer = layers[i];
    // Layer 0 always counts toward the span, even when it is empty.
    if (i > 0 && (layer.ClipToBackground || layer.Bitmap->IsEmpty())) continue;
    minX = std::min<long long>(minX, layer.PosX);
    minY = std::min<long long>(minY, layer.PosY);
    maxRight = std::max<long long>(maxRight, static_cast<long long>(layer.PosX) + layer.DrawWidth());
    maxBottom =
        std::max<long long>(maxBottom, static_cast<long long>(layer.PosY) + layer.DrawHeight());
  }
  const long long width = maxRight - minX;
  const long long height = maxBottom - minY;
  // When there is nothing to span, the list is reset and layer 0's bitmap is kept as it is.
  if (width <= 0 || height <= 0) {
    layers.DeleteAllButFirst();
    layers[0].ResetProperties();
    return Ok();
  }
  // Checked before width and height are narrowed to int below.
  if (!ImageSizeAcceptable(width, height))
    return MakeError(ErrorCode::LimitExceeded, "merged layers would be " + std::to_string(width) +
                                                   " x " + std::to_string(height) + " pixels");

  const int shiftX = static_cast<int>(-minX);
  const int shiftY = static_cast<int>(-minY);
  TImgLayer& base = layers[0];
  if (CoversCanvasOpaquely(base, width, height)) {
    // Layer 0 would be copied unchanged over the whole canvas: draw the
    // other layers straight onto it instead of copying the image.
    base.Bitmap->RemoveAlphaChannel();
    for (int i = 1; i < layers.Count(); ++i) {
      const TImgLayer& layer = layers[i];
      if (layer.Visible) DrawLayer(*base.Bitmap, layer, layer.PosX + shiftX, layer.PosY + shiftY);
    }
    layers.DeleteAllButFirst();
    base.ResetProperties();
    return Ok();
  }

  TImgBitmap canvas;
  canvas.SetViewStorage(true);
  // A failed allocation returns before the list is touched.
  if (!canvas.Allocate(static_cast<int>(width), static_cast<int>(height), pf24RGB))
    return MakeError(ErrorCode::OutOfMemory, "no memory for the merged image of " +
                                                 std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels");
  std::vector<std::uint8_t> fillRow(static_cast<std::size_t>(width) * 3);
  for (std::size_t i = 0; i < fillRow.size(); i += 3) {
    fillRow[i] = background.b;
    fillRow[i + 1] = background.g;
    fillRow[i + 2] = background.r;
  }
  for (int y = 0; y < canvas.Height(); ++y) std::memcpy(canvas.ScanLine(y), fillRow.data(), fillRow.size());

  // Layer 0 is drawn first, so later layers end up on top of it.
  for (int i = 0; i < layers.Count(); ++i) {
    const TImgLayer& layer = layers[i];
    if (layer.Visible) DrawLayer(canvas, layer, layer.PosX + shiftX, layer.PosY + shiftY);
  }

  layers.DeleteAllButFirst();
  base.ResetProperties();
  base.Bitmap->Clear();  // drops the alpha channel, which TakeOver would keep
  // The canvas raster moves into layer 0's existing bitmap object, so the pointers that Processor
  // and IO hold stay valid.
  base.Bitmap->TakeOver(canvas);
  return Ok();
}

}  // namespace rasterra
