/*
 * Test assertions over pairs of TImgBitmap. ImagesEqual checks size and format, compares only the
 * bytes each row's pixels occupy, then recurses into the alpha channels. Psnr scores two 24-bit
 * images in dB.
 */
#include "support/image_compare.h"

#include <cmath>
#include <cstdlib>

namespace rasterra::test {

::testing::AssertionResult ImagesEqual(const TImgBitmap& a, const TImgBitmap& b, int tolerance) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return ::testing::AssertionFailure() << "sizes differ: " << a.Width() << "x" << a.Height() << " vs "
                                         << b.Width() << "x" << b.Height();
  if (a.PixelFormat() != b.PixelFormat())
    return ::testing::AssertionFailure() << "formats differ: " << PixelFormatName(a.PixelFormat()) << " vs "
                                         << PixelFormatName(b.PixelFormat());
  const int bits = a.BitCount();
  // Only the bytes the pixels occupy are compared, so row padding beyond them is ignored; for
  // example, 10 pixels at 1 bit use 2 bytes.
  const std::size_t usedBytes = (static_cast<std::size_t>(a.Width()) * bits + 7) / 8;
  const int bytesPerPixel = bits >= 8 ? bits / 8 : 1;
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* ra = a.ScanLine(y);
    const std::uint8_t* rb = b.ScanLine(y);
    for (std::size_t i = 0; i < usedBytes; ++i) {
      int va = ra[i], vb = rb[i];
      // Bits past the last pixel in a partial final byte are masked off: 10 pixels at 1 bit keep 2
      // bits, giving mask 0xC0.
      if (bits < 8 && i + 1 == usedBytes && (a.Width() * bits) % 8 != 0) {
        int keep = (a.Width() * bits) % 8;
        int mask = (0xFF << (8 - keep)) & 0xFF;
        va &= mask;
        vb &= mask;
      }
      if (std::abs(va - vb) > tolerance) {
        // For packed formats, this reports the first pixel held in the differing byte, with
        // channel 0.
        int x = bits >= 8 ? static_cast<int>(i) / bytesPerPixel : static_cast<int>(i * 8 / bits);
        int channel = bits >= 8 ? static_cast<int>(i) % bytesPerPixel : 0;
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << channel << ": "
                                             << va << " vs " << vb;
      }
    }
  }
  if (a.HasAlphaChannel() != b.HasAlphaChannel())
    return ::testing::AssertionFailure() << "alpha channel present in only one image";
  if (a.HasAlphaChannel()) {
    // Colour bytes are checked before alpha, so a colour mismatch is always reported first.
    auto alpha = ImagesEqual(*a.AlphaChannelIfAny(), *b.AlphaChannelIfAny(), tolerance);
    if (!alpha) return ::testing::AssertionFailure() << "alpha: " << alpha.message();
  }
  return ::testing::AssertionSuccess();
}

double Psnr(const TImgBitmap& a, const TImgBitmap& b) {
  double sum = 0.0;
  std::size_t count = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* ra = a.ScanLine(y);
    const std::uint8_t* rb = b.ScanLine(y);
    // Reads three bytes per pixel, so both images must be pf24RGB, and b must be at least as large
    // as a.
    for (int i = 0; i < a.Width() * 3; ++i) {
      double d = static_cast<double>(ra[i]) - rb[i];
      sum += d * d;
      ++count;
    }
  }
  // Identical or empty images return 99 rather than dividing by zero; an MSE of 1 gives 10
  // log10(65025), about 48.1 dB.
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

}  // namespace rasterra::test
