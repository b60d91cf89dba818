#pragma once

// Fixtures made at test time by the codecs' own command-line tools (cwebp,
// avifenc, heif-enc, cjxl ...) from pictures written here, and references
// decoded by their decoders (dwebp, avifdec, heif-convert, djxl) and read back
// through ImageMagick, so a reader is compared with code that is not ours.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "support/codec_tools.h"
#include "support/temp_dir.h"

namespace rasterra::test {

/// An 8-bit RGBA raster, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

/// Runs a shell command quietly; true when it exits with 0.
inline bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Skips the test unless every tool runs (make deps installs them all).
#define SKIP_UNLESS_TOOLS(...)                                                    \
  for (const char* tool_ : {__VA_ARGS__})                                         \
    if (!::rasterra::test::ToolAvailable(tool_)) GTEST_SKIP() << tool_ << " is not installed"

/// A picture with smooth areas, edges and, when asked, an alpha ramp with
/// fully clear and fully opaque parts; `seed` varies it.
inline RgbaImage MakeRgbaFixture(int width, int height, bool alpha, unsigned seed = 1) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
      p[2] = static_cast<std::uint8_t>(((x / 4 + y / 4 + seed) % 2) ? 200 : 40);
      p[3] = alpha ? static_cast<std::uint8_t>(x < width / 4 ? 0 : x > 3 * width / 4 ? 255 : (x * 255) / width) : 255;
    }
  return image;
}

/// A whole file's bytes; empty when it cannot be read.
inline std::vector<std::uint8_t> LoadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Writes the picture as a PAM file and converts it with ImageMagick to
/// `path` (the extension picks the format; `extra` adds options).
inline bool WriteThroughMagick(const RgbaImage& image, const std::string& path, const std::string& extra = "") {
  const std::string pam = path + ".pam";
  // An opaque picture is written without alpha, so no encoder keeps one.
  bool opaque = true;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) opaque = opaque && image.pixels[i] == 255;
  std::string bytes = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                      (opaque ? "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                              : "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    bytes.append(reinterpret_cast<const char*>(image.pixels.data() + i), opaque ? 3 : 4);
  WriteFileBytes(pam, bytes);
  return RunQuietly("convert '" + pam + "' " + extra + " '" + path + "'");
}

/// The first frame of an image file as 8-bit RGBA through ImageMagick.
inline std::optional<RgbaImage> MagickRgba(const std::string& path) {
  FILE* pipe = popen(("convert '" + path + "[0]' -depth 8 -format '%w %h\\n' -write info:- rgba:- 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  RgbaImage image;
  if (std::fscanf(pipe, "%d %d", &image.width, &image.height) != 2 || std::fgetc(pipe) != '\n' ||
      image.width <= 0 || image.height <= 0) {
    pclose(pipe);
    return std::nullopt;
  }
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  const std::size_t got = std::fread(image.pixels.data(), 1, image.pixels.size(), pipe);
  if (pclose(pipe) != 0 || got != image.pixels.size()) return std::nullopt;
  return image;
}

/// `command` with {in} and {out} replaced by the quoted paths.
inline std::string WithPaths(std::string command, const std::string& in, const std::string& out) {
  for (const auto& [word, path] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}})
    for (std::size_t at = command.find(word); at != std::string::npos; at = command.find(word, at + path.size() + 2))
      command.replace(at, word.size(), "'" + path + "'");
  return command;
}

/// A file an encoder made from a picture, and what a reader must make of it.
struct ToolFixture {
  std::vector<std::uint8_t> bytes;  // empty when a tool failed
  std::optional<RgbaImage> reference;
};

/// Writes `image` as a PNG in `dir` (ImageMagick with `magickOptions`),
/// encodes it with `encode` ({in}: the PNG, {out}: the file, named with
/// `ext`) and takes the reference through ImageMagick: the PNG itself when
/// `decode` is empty, else what the decoder `decode` ({in}: the file, {out}: a
/// PNG) writes.
inline ToolFixture EncodeWithTool(const TempDir& dir, const RgbaImage& image, const std::string& ext,
                                  const std::string& encode, const std::string& decode = "",
                                  const std::string& magickOptions = "") {
  const std::string png = dir.File("source.png"), encoded = dir.File("encoded." + ext),
                    decoded = dir.File("decoded.png");
  ToolFixture fixture;
  if (!WriteThroughMagick(image, png, magickOptions) || !RunQuietly(WithPaths(encode, png, encoded))) return fixture;
  if (!decode.empty() && !RunQuietly(WithPaths(decode, encoded, decoded))) return fixture;
  fixture.bytes = LoadFileBytes(encoded);
  fixture.reference = MagickRgba(decode.empty() ? png : decoded);
  return fixture;
}

/// The bitmap (pf24RGB) and its alpha channel match the reference within
/// `tolerance`; alpha is compared when `withAlpha`, and the bitmap must then
/// have an alpha channel. Reports the first differing pixel.
inline ::testing::AssertionResult MatchesRgba(TImgBitmap& bitmap, const RgbaImage& reference, int tolerance,
                                              bool withAlpha) {
  if (bitmap.Width() != reference.width || bitmap.Height() != reference.height)
    return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height() << ", reference "
                                         << reference.width << "x" << reference.height;
  if (bitmap.PixelFormat() != pf24RGB) return ::testing::AssertionFailure() << "pixel format " << bitmap.PixelFormat();
  if (withAlpha != bitmap.HasAlphaChannel())
    return ::testing::AssertionFailure() << "alpha channel " << bitmap.HasAlphaChannel() << ", expected " << withAlpha;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    const std::uint8_t* alpha = withAlpha ? bitmap.AlphaChannel().ScanLine(y) : nullptr;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* r = reference.At(x, y);
      const int ours[4] = {row[3 * x + 2], row[3 * x + 1], row[3 * x], alpha ? alpha[x] : 255};
      for (int c = 0; c < (withAlpha ? 4 : 3); ++c)
        if (std::abs(ours[c] - r[c]) > tolerance)
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << ": " << ours[c]
                                               << ", reference " << int{r[c]};
    }
  }
  return ::testing::AssertionSuccess();
}

/// The largest difference of any colour channel where the reference is not
/// fully clear (colour under clear pixels is free for lossy codecs).
inline int LargestColourDifference(const TImgBitmap& bitmap, const RgbaImage& reference) {
  int largest = 0;
  for (int y = 0; y < bitmap.Height() && y < reference.height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width() && x < reference.width; ++x) {
      const std::uint8_t* r = reference.At(x, y);
      if (r[3] == 0) continue;
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(row[3 * x + 2 - c] - r[c]));
    }
  }
  return largest;
}

}  // namespace rasterra::test
