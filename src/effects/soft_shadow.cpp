/*
 * Casts a blurred, offset shadow from an alpha plane and merges it into the colour and alpha
 * planes. GaussianWeights turns a radius into integer weights with 16 fractional bits.
 * ApplySoftShadow copies the alpha and blurs one rectangle of the copy, first along rows into a
 * block-padded intermediate and then down its columns. It then visits every pixel: fully covered
 * pixels stay as they are, uncovered pixels take the shadow, and partly covered pixels mix the
 * two. Both blur passes go through AccumulateTap, so each scratch row holds a whole number of
 * 16-value blocks.
 */
#include "effects/soft_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rasterra {
namespace {

// The Gaussian is sampled and normalised only over offsets -100 .. 100, so no kernel has more than
// 201 taps, whatever the radius.
constexpr int kMaxKernelOffset = 100;

constexpr int kBlock = 16;

int Blocks(int count) { return (count + kBlock - 1) / kBlock; }

/// acc[x] += weight * src[x] over whole blocks of 16 values; the fixed inner
/// trip count lets the compiler vectorise it.
void AccumulateTap(std::int32_t* __restrict acc, const std::uint8_t* __restrict src,
                   std::int32_t weight, int blocks) {
  for (int b = 0; b < blocks; ++b, acc += kBlock, src += kBlock)
    for (int i = 0; i < kBlock; ++i) acc[i] += weight * src[i];
}

/// One row of the horizontal pass: `in` holds `count` values, the end values
/// repeat beyond the ends. `padded` and `acc` are scratch space.
void BlurRow(const std::uint8_t* in, int count, const std::vector<int>& w, int k,
             std::vector<std::uint8_t>& padded, std::vector<std::int32_t>& acc,
             std::uint8_t* out) {
  const int blocks = Blocks(count);
  // Layout is k copies of the first value, the row, k copies of the last value, then zeros up to
  // the block end. Tap j reads padded[j .. j + 16 * blocks), which ends exactly at the buffer's
  // end: with count 20 and k 3 there are 2 blocks and 38 bytes, and tap 6 reads bytes 6 .. 37.
  padded.assign(static_cast<std::size_t>(blocks * kBlock + 2 * k), 0);
  std::memset(padded.data(), in[0], static_cast<std::size_t>(k));
  std::memcpy(padded.data() + k, in, static_cast<std::size_t>(count));
  std::memset(padded.data() + k + count, in[count - 1], static_cast<std::size_t>(k));
  // Starting at half of 65536 makes the shift by 16 round to nearest. Rounded weights can sum a
  // little above 65536, hence the cap at 255 below.
  acc.assign(static_cast<std::size_t>(blocks * kBlock), 32768);
  // Tap j meets padded[x + j] = in[x + j - k], so weight j belongs to offset j - k.
  for (int j = 0; j <= 2 * k; ++j)
    AccumulateTap(acc.data(), padded.data() + j, w[static_cast<std::size_t>(j)], blocks);
  for (int x = 0; x < count; ++x) out[x] = static_cast<std::uint8_t>(std::min(acc[x] >> 16, 255));
}

}  // namespace

TImgRect TImgRect::Intersected(const TImgRect& o) const {
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
}

int ShadowMargin(double radius, int offsetX, int offsetY) {
  const int reach = std::max(std::abs(offsetX), std::abs(offsetY));
  // Radii beyond any use are capped so the sum stays an int.
  const int blur = static_cast<int>(std::clamp(5 * radius, 0.0, 1e6));
  // With radius 3 and offsets (4, -2): reach is 4, blur is 15, margin is 23. Capping reach at 2^24
  // keeps the doubled term within int, and the result is never below 1.
  return std::max(2 * std::min(reach, 1 << 24) + blur, 1);
}

std::vector<int> GaussianWeights(double radius) {
  std::vector<double> real(2 * kMaxKernelOffset + 1);
  double total = 0.0;
  for (int d = -kMaxKernelOffset; d <= kMaxKernelOffset; ++d) {
    // A radius of 0 would divide by zero: it stands for no blur at all.
    const double v = radius > 1e-9 ? std::exp(-(d / radius) * (d / radius) / 2.0) : (d == 0 ? 1.0 : 0.0);
    real[static_cast<std::size_t>(d + kMaxKernelOffset)] = v;
    total += v;
  }
  std::vector<int> rounded(real.size());
  for (std::size_t i = 0; i < real.size(); ++i)
    rounded[i] = static_cast<int>(std::lround(real[i] / total * 65536.0));
  int k = 1;
  // Scans inward from offset 100 for the first offset with a nonzero weight on either side. Radius
  // 1 stops at 4; radius 0 finds none and keeps k = 1, giving {0, 65536, 0}.
  for (int d = kMaxKernelOffset; d >= 1; --d) {
    if (rounded[static_cast<std::size_t>(kMaxKernelOffset + d)] != 0 ||
        rounded[static_cast<std::size_t>(kMaxKernelOffset - d)] != 0) {
      k = d;
      break;
    }
  }
  return std::vector<int>(rounded.begin() + (kMaxKernelOffset - k),
                          rounded.begin() + (kMaxKernelOffset + k + 1));
}

void ApplySoftShadow(TImgBitmap& colour, TImgBitmap& alpha, const TImgRect& objectRegion,
                     const TImgRect& blurBounds, double radius, int offsetX, int offsetY,
                     int intensity, TRGB shadowColor) {
  const int width = alpha.Width();
  const int height = alpha.Height();
  if (width <= 0 || height <= 0) return;
  const TImgRect plane{0, 0, width, height};
  const int margin = ShadowMargin(radius, offsetX, offsetY);
  const TImgRect blur = objectRegion.Grown(margin / 2).Intersected(blurBounds).Intersected(plane);

  // The unblurred alpha decides later which pixels are object, edge or shadow.
  std::vector<std::uint8_t> original(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(&original[static_cast<std::size_t>(y) * width], alpha.ScanLine(y),
                static_cast<std::size_t>(width));
  std::vector<std::uint8_t> blurred = original;

  if (!blur.Empty()) {
    const std::vector<int> weights = GaussianWeights(radius);
    const int k = static_cast<int>(weights.size() / 2);
    const int bw = blur.Width();
    const int bh = blur.Height();
    // Rows of the intermediate are padded to whole blocks for AccumulateTap.
    const int blocks = Blocks(bw);
    const std::size_t stride = static_cast<std::size_t>(blocks) * kBlock;
    // Zero-initialised. BlurRow writes only the first bw values of each row, so the padding
    // columns stay 0, and their column sums are never stored.
    std::vector<std::uint8_t> pass(stride * static_cast<std::size_t>(bh));
    std::vector<std::uint8_t> padded;
    std::vector<std::int32_t> acc;
    for (int y = 0; y < bh; ++y)
      BlurRow(&original[static_cast<std::size_t>(blur.top + y) * width + blur.left], bw, weights,
              k, padded, acc, &pass[static_cast<std::size_t>(y) * stride]);
    // The column pass accumulates whole rows, the rows beyond the ends repeated.
    for (int y = 0; y < bh; ++y) {
      acc.assign(stride, 32768);
      for (int j = -k; j <= k; ++j)
        AccumulateTap(acc.data(), &pass[static_cast<std::size_t>(std::clamp(y + j, 0, bh - 1)) * stride],
                      weights[static_cast<std::size_t>(j + k)], blocks);
      std::uint8_t* out = &blurred[static_cast<std::size_t>(blur.top + y) * width + blur.left];
      for (int x = 0; x < bw; ++x) out[x] = static_cast<std::uint8_t>(std::min(acc[x] >> 16, 255));
    }
  }

  intensity = std::clamp(intensity, 0, 100);
  // Intensity 100 gives divisor 1, 50 gives 2 and 0 gives 3, so a blurred value of 200 at
  // intensity 50 becomes alpha 100.
  const double divisor = 3.0 - 2.0 * intensity / 100.0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* c = colour.ScanLine(y);
    std::uint8_t* a = alpha.ScanLine(y);
    // Reading from (x - offsetX, y - offsetY) moves the shadow right and down for positive
    // offsets.
    const int sy = y - offsetY;
    for (int x = 0; x < width; ++x, c += 3) {
      const int covered = original[static_cast<std::size_t>(y) * width + x];
      if (covered == 255) continue;
      const int sx = x - offsetX;
      // The shadow moved by the offsets; nothing comes in from outside the planes.
      const int s = (sx >= 0 && sx < width && sy >= 0 && sy < height)
                        ? blurred[static_cast<std::size_t>(sy) * width + sx]
                        : 0;
      if (covered == 0) {
        if (s == 0) continue;
        c[0] = shadowColor.b;
        c[1] = shadowColor.g;
        c[2] = shadowColor.r;
        a[x] = static_cast<std::uint8_t>(intensity < 100 ? static_cast<int>(s / divisor) : s);
        continue;
      }
      // Partly covered pixel: the colour is tinted toward the shadow by its strength t, then mixed
      // with the untinted colour by the coverage r. The alpha is r + t(1 - r) of 255, so a
      // half-covered pixel over a full shadow ends nearly opaque.
      const double t = s / 255.0;
      const double r = covered / 255.0;
      const std::uint8_t shadow[3] = {shadowColor.b, shadowColor.g, shadowColor.r};
      for (int ch = 0; ch < 3; ++ch) {
        const int tinted = static_cast<int>(t * shadow[ch] + (1.0 - t) * c[ch]);
        c[ch] = static_cast<std::uint8_t>(r * c[ch] + (1.0 - r) * tinted);
      }
      a[x] = static_cast<std::uint8_t>((r + t * (1.0 - r)) * 255.0);
    }
  }
}

}  // namespace rasterra
