#pragma once

// Decodes image files with ImageMagick's `convert`, as an independent
// reference for our own readers.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace rasterra::test {

/// An 8-bit RGB raster, rows top to bottom, red-green-blue per pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;

  const unsigned char* At(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

/// True when ImageMagick's `convert` can be run.
inline bool MagickAvailable() {
  static const bool available = std::system("convert -version >/dev/null 2>&1") == 0;
  return available;
}

/// The 8-bit binary PPM that a shell command prints, or nullopt when it
/// fails or prints something else.
inline std::optional<RgbImage> DecodePpmFromCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (pclose(pipe) != 0 || bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return std::nullopt;
  // "P6" width height maxval, separated by whitespace, then one whitespace byte.
  std::size_t pos = 2;
  int fields[3] = {};
  for (int& field : fields) {
    while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
      if (bytes[pos] == '#')
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < bytes.size() && std::isdigit(bytes[pos])) field = field * 10 + (bytes[pos++] - '0');
  }
  ++pos;
  RgbImage image;
  image.width = fields[0];
  image.height = fields[1];
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
  if (fields[2] != 255 || bytes.size() < pos + size) return std::nullopt;
  image.pixels.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + size));
  return image;
}

/// The first frame of `path` as 8-bit RGB (alpha dropped), or nullopt when
/// ImageMagick cannot decode it.
inline std::optional<RgbImage> MagickDecodeRgb(const std::string& path) {
  // ImageMagick keeps some files' rows in stored order and only records the
  // orientation; -auto-orient applies it.
  return DecodePpmFromCommand("convert '" + path + "[0]' -auto-orient -depth 8 ppm:- 2>/dev/null");
}

/// The alpha of the first frame of `path` as 8-bit grey in the red channel,
/// or nullopt when ImageMagick cannot decode it.
inline std::optional<RgbImage> MagickDecodeAlpha(const std::string& path) {
  return DecodePpmFromCommand("convert '" + path + "[0]' -alpha extract -depth 8 -type truecolor ppm:- 2>/dev/null");
}

/// Compares a pf24RGB, pf8p or pf1g bitmap with a reference raster; a pf1g
/// pixel stands for bitColours[bit]. Reports the first pixel that differs by
/// more than `tolerance` in any channel.
inline ::testing::AssertionResult MatchesRgb(const TImgBitmap& bitmap, const RgbImage& reference,
                                             int tolerance = 0,
                                             const TRGB bitColours[2] = nullptr) {
  if (bitmap.Width() != reference.width || bitmap.Height() != reference.height)
    return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height()
                                         << ", reference " << reference.width << "x" << reference.height;
  const TRGB kBlackWhite[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  if (!bitColours) bitColours = kBlackWhite;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      TRGB c;
      switch (bitmap.PixelFormat()) {
        case pf1g: c = bitColours[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case pf8p: c = bitmap.Palette()[row[x]]; break;
        case pf24RGB: c = TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]}; break;
        default: return ::testing::AssertionFailure() << "unexpected pixel format " << bitmap.PixelFormat();
      }
      const unsigned char* r = reference.At(x, y);
      const int ours[3] = {c.r, c.g, c.b};
      for (int ch = 0; ch < 3; ++ch)
        if (std::abs(ours[ch] - r[ch]) > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") channel " << "RGB"[ch] << ": " << ours[ch]
                 << ", reference " << int{r[ch]};
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rasterra::test
