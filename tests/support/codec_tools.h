#pragma once

// Runs the codec libraries' own command-line tools (dwebp, avifdec, djxl,
// heif-convert and their probes) on files our writers made, as independent
// checks of what the files hold.

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/codec.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra::test {

/// True when `tool` is on the PATH.
inline bool ToolAvailable(const std::string& tool) {
  return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

/// What a shell command printed on standard output and error, and whether it
/// exited with status 0.
struct CommandOutput {
  bool ok = false;
  std::string text;
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
  result.ok = pclose(pipe) == 0;
  return result;
}

/// Encodes `bitmap` with `writer` into the file `path`.
inline Status WriteImageFile(ImageWriter writer, TImgBitmap& bitmap, TImgIOParams& params, const std::string& path) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status written = writer(out, bitmap, params, progress);
  if (written) WriteFileBytes(path, std::string(out.Bytes().begin(), out.Bytes().end()));
  return written;
}

/// An image decoded by another program: its colours and its alpha (grey in
/// the red channel).
struct DecodedRgba {
  RgbImage rgb;
  RgbImage alpha;
};

/// Runs `decodeCommand`, which must write the PNG file `png`, and reads that
/// PNG through ImageMagick; nullopt with the tool's output logged when any
/// step fails.
inline std::optional<DecodedRgba> DecodeThroughPng(const std::string& decodeCommand, const std::string& png) {
  const CommandOutput decoded = RunCommand(decodeCommand);
  if (!decoded.ok) {
    ADD_FAILURE() << decodeCommand << " failed:\n" << decoded.text;
    return std::nullopt;
  }
  auto rgb = MagickDecodeRgb(png);
  auto alpha = MagickDecodeAlpha(png);
  if (!rgb || !alpha) {
    ADD_FAILURE() << "ImageMagick cannot read " << png;
    return std::nullopt;
  }
  return DecodedRgba{std::move(*rgb), std::move(*alpha)};
}

/// Compares the alpha channel of `bitmap` (255 where it has none) with a
/// decoded alpha, reporting the first pixel off by more than `tolerance`.
inline ::testing::AssertionResult MatchesAlpha(const TImgBitmap& bitmap, const RgbImage& alpha, int tolerance) {
  if (bitmap.Width() != alpha.width || bitmap.Height() != alpha.height)
    return ::testing::AssertionFailure() << "alpha size " << alpha.width << "x" << alpha.height;
  const TImgBitmap* ours = bitmap.AlphaChannelIfAny();
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const int expected = ours ? ours->ScanLine(y)[x] : 255;
      const int found = alpha.At(x, y)[0];
      if (std::abs(expected - found) > tolerance)
        return ::testing::AssertionFailure()
               << "alpha at (" << x << ", " << y << "): ours " << expected << ", decoded " << found;
    }
  return ::testing::AssertionSuccess();
}

/// Peak signal-to-noise ratio in dB of the colours of `bitmap` (pf24RGB)
/// against a decoded image of the same size.
inline double PsnrAgainst(const TImgBitmap& bitmap, const RgbImage& reference) {
  double squares = 0.0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const unsigned char* r = reference.At(x, y);
      const int ours[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      for (int c = 0; c < 3; ++c) squares += double(ours[c] - r[c]) * (ours[c] - r[c]);
    }
  }
  const double mse = squares / (3.0 * bitmap.Width() * bitmap.Height());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace rasterra::test
