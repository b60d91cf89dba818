#pragma once

// Looks inside PNG files with zlib alone: the IDAT stream and the filter
// type byte of each row.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rasterra::test {

/// The concatenated data of every IDAT chunk.
inline std::vector<std::uint8_t> PngIdatStream(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> stream;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = png[pos] << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
    if (pos + 12 + length > png.size()) break;
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), png.begin() + pos + 8, png.begin() + pos + 8 + length);
    pos += 12 + length;
  }
  return stream;
}

/// The inflated image data of a non-interlaced PNG of `rows` rows of
/// `rowBytes` bytes each (filter bytes included); empty when zlib fails.
inline std::vector<std::uint8_t> PngFilteredRows(const std::vector<std::uint8_t>& png, std::size_t rowBytes,
                                                 std::size_t rows) {
  const std::vector<std::uint8_t> compressed = PngIdatStream(png);
  std::vector<std::uint8_t> raw((rowBytes + 1) * rows);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK || size != raw.size()) return {};
  return raw;
}

/// The filter type byte of every row (see PngFilteredRows).
inline std::vector<std::uint8_t> PngRowFilterTypes(const std::vector<std::uint8_t>& png, std::size_t rowBytes,
                                                   std::size_t rows) {
  const std::vector<std::uint8_t> raw = PngFilteredRows(png, rowBytes, rows);
  std::vector<std::uint8_t> types;
  for (std::size_t r = 0; r < rows && !raw.empty(); ++r) types.push_back(raw[r * (rowBytes + 1)]);
  return types;
}

}  // namespace rasterra::test
