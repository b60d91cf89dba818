#include "imaging/color_reduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/quantizer.h"

namespace rasterra {

namespace {

// Colour reduction between these counts keeps pf24RGB; below gives two levels.
constexpr int kMinReducedColors = 3;
constexpr int kMaxReducedColors = 1024;
// Channels at or above this on all three count as white and beat every threshold.
constexpr int kDitherWhiteFloor = 251;
constexpr int kDitherWhiteLevel = 64;

// 8 x 8 ordered-dither thresholds, first index x, second index y.
constexpr std::uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

int Luminance(const GreyWeights& w, const std::uint8_t* bgr) {
  return (w.red * bgr[2] + w.green * bgr[1] + w.blue * bgr[0]) / 100;
}

// Progress after row `row` (0-based) of `height`.
void ReportRow(TImgProgress* progress, int row, int height) {
  if (progress) progress->Report(static_cast<int>((row + 1) * 100 / (height + 0.5)));
}

// Gives a scratch bitmap the row layout of `like`, which TakeOver then keeps.
void CopyRowLayout(TImgBitmap& target, const TImgBitmap& like) {
  target.SetRowAlignBits(like.RowAlignBits());
  target.SetRowOriginTopDown(like.RowOriginTopDown());
}

// Brings the bitmap to pf24RGB; false when it is empty or cannot be converted.
bool PrepareColour(TImgBitmap& bitmap) {
  return !bitmap.IsEmpty() && bitmap.CoerceToFormats({pf24RGB}, true) && bitmap.PixelFormat() == pf24RGB;
}

bool ReduceInPlace(TImgBitmap& bitmap, int colors, TImgProgress* progress) {
  std::vector<TRGB> palette(static_cast<std::size_t>(colors));
  TImgQuantizer quantizer(bitmap, colors, palette.data());
  const int height = bitmap.Height();
  for (int y = 0; y < height; ++y) {
    quantizer.RecolorRow(bitmap.ScanLine(y), bitmap.Width());
    ReportRow(progress, y, height);
  }
  return true;
}

// Replaces `bitmap` by its two-level form; the alpha channel stays.
bool ReplaceWithBilevel(TImgBitmap& bitmap, bool ordered, TImgProgress* progress) {
  TImgBitmap bilevel;
  CopyRowLayout(bilevel, bitmap);
  const bool ok = ordered ? DitherOrderedToBilevel(bitmap, bilevel, progress)
                          : ThresholdToBilevel(bitmap, bilevel, progress);
  if (!ok) return false;
  bitmap.TakeOver(bilevel);
  return true;
}

}  // namespace

ColorReductionSettings& ProcessColorReductionSettings() {
  static ColorReductionSettings settings;
  return settings;
}

bool ConvertTo24Bit(TImgBitmap& bitmap, TImgProgress* progress) {
  if (bitmap.PixelFormat() != pf1g || bitmap.IsEmpty()) return true;
  // The bitmap's own table-driven widening does the work in one pass; the
  // rows are reported as they would be by a row loop.
  if (!bitmap.ConvertToPixelFormat(pf24RGB)) return false;
  for (int y = 0; y < bitmap.Height(); ++y) ReportRow(progress, y, bitmap.Height());
  return true;
}

bool ConvertTo(TImgBitmap& bitmap, int colors, bool dither, TImgProgress* progress) {
  if (!PrepareColour(bitmap)) return false;
  if (colors < kMinReducedColors) return ReplaceWithBilevel(bitmap, !dither, progress);
  if (colors > kMaxReducedColors) return true;
  return ReduceInPlace(bitmap, colors, progress);
}

bool ConvertToBWOrdered(TImgBitmap& bitmap, TImgProgress* progress) {
  if (!PrepareColour(bitmap)) return false;
  return ReplaceWithBilevel(bitmap, true, progress);
}

bool QuantizeToIndexed(const TImgBitmap& source, TImgBitmap& target, int colors) {
  if (source.PixelFormat() != pf24RGB || source.IsEmpty()) return false;
  colors = std::clamp(colors, 1, 256);
  std::vector<TRGB> palette(256);
  TImgQuantizer quantizer(source, colors, palette.data());
  if (!target.Allocate(source.Width(), source.Height(), pf8p)) return false;
  target.SetPalette(palette);
  for (int y = 0; y < source.Height(); ++y) quantizer.MapRow(source.ScanLine(y), target.ScanLine(y), source.Width());
  return true;
}

bool DitherOrderedToBilevel(const TImgBitmap& source, TImgBitmap& target, TImgProgress* progress) {
  if (source.PixelFormat() != pf24RGB || source.IsEmpty()) return false;
  const GreyWeights weights = ProcessGreyWeights();
  const int width = source.Width(), height = source.Height();
  if (!target.Allocate(width, height, pf1g)) return false;
  for (int y = 0; y < height; ++y) {
    std::uint8_t thresholds[8];
    for (int i = 0; i < 8; ++i) thresholds[i] = kDitherMatrix[i][y & 7];
    const std::uint8_t* in = source.ScanLine(y);
    std::uint8_t* out = target.ScanLine(y);
    std::memset(out, 0, target.RowLen());
    for (int x = 0; x < width; ++x, in += 3) {
      const bool white = in[0] >= kDitherWhiteFloor && in[1] >= kDitherWhiteFloor && in[2] >= kDitherWhiteFloor;
      const int level = white ? kDitherWhiteLevel : Luminance(weights, in) >> 2;
      if (level > thresholds[x & 7]) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    ReportRow(progress, y, height);
  }
  return true;
}

bool ThresholdToBilevel(const TImgBitmap& source, TImgBitmap& target, TImgProgress* progress) {
  if (source.PixelFormat() != pf24RGB || source.IsEmpty()) return false;
  const GreyWeights weights = ProcessGreyWeights();
  const int width = source.Width(), height = source.Height();
  std::uint64_t sum[3] = {0, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source.ScanLine(y);
    std::uint32_t rowSum[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x, in += 3) {
      rowSum[0] += in[0];
      rowSum[1] += in[1];
      rowSum[2] += in[2];
    }
    for (int c = 0; c < 3; ++c) sum[c] += rowSum[c];
  }
  // The threshold is the luminance of the integer mean colour, on the same
  // integer scale as each pixel's luminance, so a flat image stays all white.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::uint8_t mean[3] = {static_cast<std::uint8_t>(sum[0] / pixels), static_cast<std::uint8_t>(sum[1] / pixels),
                                static_cast<std::uint8_t>(sum[2] / pixels)};
  const int threshold = Luminance(weights, mean);
  if (!target.Allocate(width, height, pf1g)) return false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source.ScanLine(y);
    std::uint8_t* out = target.ScanLine(y);
    std::memset(out, 0, target.RowLen());
    for (int x = 0; x < width; ++x, in += 3)
      if (Luminance(weights, in) >= threshold) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    ReportRow(progress, y, height);
  }
  return true;
}

}  // namespace rasterra
