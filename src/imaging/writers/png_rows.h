#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterra {

/// The row filter an encoder applies: one type for every row, or, with
/// Adaptive, per row the type whose bytes sum to the least as signed values.
enum class PngFilter { None, Sub, Up, Average, Paeth, Adaptive };

/// Filters the rows of one image or interlace pass, top to bottom.
class PngRowFilter {
 public:
  /// `rowBytes`: packed bytes of a row; `pixelBytes`: bytes per pixel, 1 below 8 bits.
  PngRowFilter(PngFilter filter, std::size_t rowBytes, int pixelBytes);

  /// Forgets the previous row: the next row is the first of a pass.
  void Restart();
  /// Writes the filter type byte and the filtered bytes of `row` to `out`
  /// (rowBytes + 1 bytes).
  void Filter(const std::uint8_t* row, std::uint8_t* out);

 private:
  PngFilter m_filter;
  std::size_t m_rowBytes;
  std::size_t m_pixelBytes;
  std::vector<std::uint8_t> m_prior;  // the previous raw row, zeros before the first
  std::vector<std::uint8_t> m_trial;  // a candidate row while choosing
};

/// One Adam7 pass: the pixels at (x0 + i * dx, y0 + j * dy).
struct Adam7Pass {
  int x0, y0, dx, dy;
  int Columns(int width) const { return width > x0 ? (width - x0 + dx - 1) / dx : 0; }
  int Rows(int height) const { return height > y0 ? (height - y0 + dy - 1) / dy : 0; }
};

inline constexpr Adam7Pass kAdam7Passes[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

/// Bytes of a packed row of `pixels` pixels at `bitsPerPixel`.
inline std::size_t PackedRowBytes(std::size_t pixels, int bitsPerPixel) {
  return (pixels * static_cast<std::size_t>(bitsPerPixel) + 7) / 8;
}

/// Packs the pixels x0, x0 + dx, ... of a packed row into `out`.
void GatherPixels(const std::uint8_t* row, int width, int bitsPerPixel, int x0, int dx, std::uint8_t* out);

}  // namespace rasterra
