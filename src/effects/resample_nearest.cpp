/*
 * Resizes by copying, for each destination pixel, the source pixel at the truncated scaled
 * position. It works row by row, and the source column of every destination column is computed
 * once up front. Whole pixels of 8 to 48 bits are copied with memcpy; 1-bit rows are rebuilt one
 * bit at a time.
 */
#include "effects/resample_nearest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/resample_progress.h"

namespace rasterra {
namespace {

std::vector<int> SourceColumns(int srcW, int dstW) {
  std::vector<int> columns(static_cast<std::size_t>(dstW));
  const double step = static_cast<double>(srcW) / dstW;
  // For example, srcW 3 and dstW 5 give step 0.6 and columns 0, 0, 1, 1, 2. The min keeps a
  // rounded-up product inside the row.
  for (int x = 0; x < dstW; ++x) columns[static_cast<std::size_t>(x)] = std::min(static_cast<int>(step * x), srcW - 1);
  return columns;
}

template <int Bytes>
void CopyRow(const std::uint8_t* src, std::uint8_t* out, const std::vector<int>& columns) {
  for (int sx : columns) {
    std::memcpy(out, src + static_cast<std::size_t>(sx) * Bytes, Bytes);
    out += Bytes;
  }
}

void CopyBits(const std::uint8_t* src, std::uint8_t* out, const std::vector<int>& columns, std::size_t rowLen) {
  // The loop only sets bits, so the whole row, padding included, is cleared first. Bit 7 of each
  // byte is the leftmost pixel.
  std::memset(out, 0, rowLen);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const int sx = columns[x];
    if ((src[sx >> 3] >> (7 - (sx & 7))) & 1) out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
  }
}

}  // namespace

void ResampleNearest(const TImgBitmap& source, TImgBitmap& dest, const ResampleProgress& callback) {
  const int dstH = dest.Height();
  const std::vector<int> columns = SourceColumns(source.Width(), dest.Width());
  const double rowStep = static_cast<double>(source.Height()) / dstH;
  const int bits = source.BitCount();
  TProgressReporter progress(callback);
  for (int y = 0; y < dstH; ++y) {
    const std::uint8_t* src = source.ScanLine(std::min(static_cast<int>(rowStep * y), source.Height() - 1));
    std::uint8_t* out = dest.ScanLine(y);
    switch (bits) {
      case 1: CopyBits(src, out, columns, dest.RowLen()); break;
      case 8: CopyRow<1>(src, out, columns); break;
      case 16: CopyRow<2>(src, out, columns); break;
      case 24: CopyRow<3>(src, out, columns); break;
      case 32: CopyRow<4>(src, out, columns); break;
      case 48: CopyRow<6>(src, out, columns); break;
      // Any other bit count leaves the destination row unwritten.
      default: break;
    }
    // The extra 0.5 keeps the last row below 100 percent.
    progress.Report(static_cast<int>(y * 100 / (dstH + 0.5)));
  }
}

}  // namespace rasterra
