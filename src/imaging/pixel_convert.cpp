// Pixel format conversions of TImgBitmap. Every conversion walks rows and
// works on raw pointers inside a row; formats without a direct path go
// through pf24RGB.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/color_reduction.h"

namespace rasterra {

namespace {

// Truncates rather than rounds; callers that want rounding add 0.5 first, as LinearToSrgb and
// RgbToLab do. For example, 254.9 becomes 254.
std::uint8_t Clamp8(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(v);
}

// The row width comes from the source, and the target must have at least as many rows; each call
// gets whole row pointers, so padding at row ends is never touched.
template <class RowFn>
void ForEachRow(const TImgBitmap& source, TImgBitmap& target, RowFn&& fn) {
  const int width = source.Width();
  for (int y = 0; y < source.Height(); ++y) fn(source.ScanLine(y), target.ScanLine(y), width);
}

// Maps a widened grey value through the bitmap's grey range (or keeps it).
struct GreyRange {
  // Inactive when the minimum and maximum are equal, which also avoids dividing by zero in Map.
  bool active;
  double lo;
  double hi;
  explicit GreyRange(const TImgBitmap& b)
      : active(b.GreyMax != b.GreyMin), lo(std::trunc(b.GreyMin)), hi(std::trunc(b.GreyMax)) {}
  // Clamps into the range first, so values outside it hit 0 or 255. With lo 100 and hi 200, 150
  // maps to 127; with lo above hi the scale runs backwards, so 100 then maps to 255.
  std::uint8_t Map(double v) const {
    v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    return static_cast<std::uint8_t>(std::trunc((v - lo) / (hi - lo) * 255.0));
  }
};

// sRGB <-> CIE L*a*b* (D65), stored as L 0..255 (L * 2.55), a and b offset by 128.
double SrgbToLinear(double c) {
  // Takes an 8-bit sRGB value and returns linear light in 0..1.
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Returns a value on the 0..255 scale with 0.5 added, so Clamp8's truncation rounds to the nearest
// step.
double LinearToSrgb(double c) {
  c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return c * 255.0 + 0.5;
}
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
// 0.206893 is the value LabF gives at its 0.008856 threshold, so the two pieces of the inverse
// meet where the forward function's pieces do.
double LabFInv(double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;

// Pixels are stored blue, green, red, so byte 2 is red. For example, white gives linear 1 on each
// channel, f 1, so L = 100 * 2.55 + 0.5 clamps to 255 and a and b land on 128.
void RgbToLab(const std::uint8_t* bgr, std::uint8_t* lab) {
  double r = SrgbToLinear(bgr[2]), g = SrgbToLinear(bgr[1]), b = SrgbToLinear(bgr[0]);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / kWhiteX;
  double yy = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / kWhiteZ;
  double fx = LabF(x), fy = LabF(yy), fz = LabF(z);
  lab[0] = Clamp8((116.0 * fy - 16.0) * 2.55 + 0.5);
  lab[1] = Clamp8(500.0 * (fx - fy) + 128.5);
  lab[2] = Clamp8(200.0 * (fy - fz) + 128.5);
}

// Lab colours outside the sRGB gamut give linear values below 0 or above 1, so each is clamped to
// 0..1 before gamma encoding.
void LabToRgb(const std::uint8_t* lab, std::uint8_t* bgr) {
  double fy = (lab[0] / 2.55 + 16.0) / 116.0;
  double fx = fy + (lab[1] - 128.0) / 500.0;
  double fz = fy - (lab[2] - 128.0) / 200.0;
  double x = LabFInv(fx) * kWhiteX, yy = LabFInv(fy), z = LabFInv(fz) * kWhiteZ;
  double r = 3.2406 * x - 1.5372 * yy - 0.4986 * z;
  double g = -0.9689 * x + 1.8758 * yy + 0.0415 * z;
  double b = 0.0557 * x - 0.2040 * yy + 1.0570 * z;
  bgr[0] = Clamp8(LinearToSrgb(std::clamp(b, 0.0, 1.0)));
  bgr[1] = Clamp8(LinearToSrgb(std::clamp(g, 0.0, 1.0)));
  bgr[2] = Clamp8(LinearToSrgb(std::clamp(r, 0.0, 1.0)));
}

// Any format into pf24RGB `target` (allocated by the caller).
bool To24(const TImgBitmap& s, TImgBitmap& t) {
  switch (s.PixelFormat()) {
    // Set bits, taken from the most significant bit first, become white (255) and clear bits
    // black. The table is built once on first use.
    case pf1g: {
      // One source byte expands to eight 3-byte pixels through a table.
      static const auto kExpand = [] {
        std::array<std::array<std::uint8_t, 24>, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
          for (int bit = 0; bit < 8; ++bit) {
            std::uint8_t v = (byte & (0x80 >> bit)) ? 255 : 0;
            table[byte][3 * bit] = table[byte][3 * bit + 1] = table[byte][3 * bit + 2] = v;
          }
        return table;
      }();
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        const int whole = w / 8;
        for (int i = 0; i < whole; ++i, out += 24) std::memcpy(out, kExpand[in[i]].data(), 24);
        // The last, partial byte supplies only the pixels left; for example, a width of 10 copies
        // 24 bytes from byte 0 and then 6 bytes from byte 1.
        if (int rest = w % 8) std::memcpy(out, kExpand[in[whole]].data(), 3 * static_cast<std::size_t>(rest));
      });
      return true;
    }
    case pf8p: {
      // The table is zeroed, so an index beyond the palette's length becomes black; each entry's
      // first three bytes are copied straight into the pixel.
      TRGB lut[256] = {};
      for (int i = 0; i < std::min(256, s.PaletteLength()); ++i) lut[i] = s.Palette()[static_cast<std::size_t>(i)];
      ForEachRow(s, t, [&lut](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, out += 3) std::memcpy(out, &lut[in[x]], 3);
      });
      return true;
    }
    case pf8g: {
      GreyRange range(s);
      std::uint8_t lut[256];
      // A 256-entry table makes the per-pixel work a lookup; without an active range, grey values
      // pass through unchanged.
      for (int v = 0; v < 256; ++v) lut[v] = range.active ? range.Map(v) : static_cast<std::uint8_t>(v);
      ForEachRow(s, t, [&lut](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, out += 3) out[0] = out[1] = out[2] = lut[in[x]];
      });
      return true;
    }
    case pf16g: {
      GreyRange range(s);
      ForEachRow(s, t, [&range](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, out += 3) {
          // Samples are little-endian. Without a range the high byte is kept, so 0x1234 becomes
          // 0x12; with a range the full 16-bit value is mapped.
          unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
          out[0] = out[1] = out[2] = range.active ? range.Map(v) : static_cast<std::uint8_t>(v >> 8);
        }
      });
      return true;
    }
    case pf32f:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, out += 3) {
          float v;
          std::memcpy(&v, in + 4 * x, 4);
          // Floats are expected in 0..1 and are truncated, so 0.5 becomes 127; anything outside is
          // clamped to 0 or 255.
          out[0] = out[1] = out[2] = Clamp8(std::trunc(static_cast<double>(v) * 255.0));
        }
      });
      return true;
    case pfCMYK:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
          // Each stored channel is scaled by k/255, the inverse of From24's CMYK rule. For
          // example, a stored 128 with k 200 gives 128*200/255 = 100.
          unsigned k = in[3];
          out[2] = static_cast<std::uint8_t>(in[0] * k / 255);
          out[1] = static_cast<std::uint8_t>(in[1] * k / 255);
          out[0] = static_cast<std::uint8_t>(in[2] * k / 255);
        }
      });
      return true;
    case pfRGB48:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 6, out += 3) {
          // Samples run red, green, blue, while the 24-bit pixel is blue, green, red, so the order
          // is reversed here.
          out[2] = in[1];  // high bytes of little-endian samples
          out[1] = in[3];
          out[0] = in[5];
        }
      });
      return true;
    case pfCIELab:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3, out += 3) LabToRgb(in, out);
      });
      return true;
    // The fourth byte is dropped; the first three bytes are already in the 24-bit order.
    case pf32RGB:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
        }
      });
      return true;
    // pf24RGB is not listed because ConvertToPixelFormat only calls this for other formats; any
    // unlisted format fails the conversion.
    default:
      return false;
  }
}

// pf24RGB `s` into `t` of the target format (allocated by the caller).
bool From24(const TImgBitmap& s, TImgBitmap& t) {
  switch (t.PixelFormat()) {
    case pf8g: {
      // The weighted sum is divided by 100, with red from byte 2 and blue from byte 0.
      const GreyWeights gw = ProcessGreyWeights();
      ForEachRow(s, t, [gw](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3)
          out[x] = static_cast<std::uint8_t>((gw.red * in[2] + gw.green * in[1] + gw.blue * in[0]) / 100);
      });
      return true;
    }
    case pf16g:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3) {
          // The coefficients sum to 257000, so a grey value g becomes g*257: 255 gives 65535 and
          // 128 gives 32896. The min only guards the top.
          std::uint32_t v = (in[2] * 54484u + in[1] * 183241u + in[0] * 19275u) / 1000u;
          v = std::min<std::uint32_t>(v, 65535);
          out[2 * x] = static_cast<std::uint8_t>(v);
          out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
      });
      return true;
    case pf32f:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3) {
          // Gives grey in 0..1, with white at 1.0, applied to the stored values without
          // linearising them.
          float v = static_cast<float>((0.2126 * in[2] + 0.7152 * in[1] + 0.0722 * in[0]) / 255.0);
          std::memcpy(out + 4 * x, &v, 4);
        }
      });
      return true;
    case pf32RGB:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3, out += 4) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          // The fourth byte is set opaque so the result matches a fully visible source.
          out[3] = 255;
        }
      });
      return true;
    case pfCMYK:
      // Inverse of the CMYK to RGB rule: k holds the brightest channel.
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3, out += 4) {
          // k holds the brightest channel, and each channel is stored as its share of k, rounded.
          // For example, red 100 with k 200 gives (25500+100)/200 = 128. Black (k 0) stores 255s
          // with k 0, which To24 turns back into black.
          unsigned k = std::max({in[0], in[1], in[2]});
          if (k == 0) {
            out[0] = out[1] = out[2] = 255;
          } else {
            out[0] = static_cast<std::uint8_t>((in[2] * 255u + k / 2) / k);
            out[1] = static_cast<std::uint8_t>((in[1] * 255u + k / 2) / k);
            out[2] = static_cast<std::uint8_t>((in[0] * 255u + k / 2) / k);
          }
          out[3] = static_cast<std::uint8_t>(k);
        }
      });
      return true;
    case pfRGB48:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3, out += 6) {
          // Repeating the byte makes v into v*257, so 255 becomes 0xFFFF, and To24's high-byte
          // read gives the same 8-bit value back.
          out[0] = out[1] = in[2];
          out[2] = out[3] = in[1];
          out[4] = out[5] = in[0];
        }
      });
      return true;
    case pfCIELab:
      ForEachRow(s, t, [](const std::uint8_t* in, std::uint8_t* out, int w) {
        for (int x = 0; x < w; ++x, in += 3, out += 3) RgbToLab(in, out);
      });
      return true;
    default:
      return false;
  }
}

}  // namespace

// All work happens in temporaries, and the bitmap is replaced only at the end, so any failure
// leaves it as it was.
bool TImgBitmap::ConvertToPixelFormat(TImgPixelFormat format) {
  format = ViewStorageFormat(format);
  if (format == m_format) return true;
  // pfNone on either side, or a target outside the known formats, cannot be converted.
  if (m_format == pfNone || format == pfNone || format >= kPixelFormatCount) return false;

  // Row alignment, row order and the indexed colour count are copied so that the result is laid
  // out and quantised like the source.
  TImgBitmap converted;
  converted.m_rowAlignBits = m_rowAlignBits;
  converted.m_topDown = m_topDown;
  converted.IndexedColorCount = IndexedColorCount;

  // Bring the source to pf24RGB first unless it already is, or is the target.
  const TImgBitmap* source24 = this;
  TImgBitmap widened;
  // Every path below starts from pf24RGB, so other formats are widened first; To24 failing on an
  // unlisted format aborts the conversion.
  if (m_format != pf24RGB) {
    widened.m_rowAlignBits = m_rowAlignBits;
    widened.m_topDown = m_topDown;
    if (!widened.Allocate(m_width, m_height, pf24RGB) || !To24(*this, widened)) return false;
    source24 = &widened;
  }

  // This target can only be reached with a widened source, since a source already in pf24RGB
  // returned above, so widened holds the finished pixels.
  if (format == pf24RGB) {
    converted.TakeOver(widened);
  } else if (format == pf8p) {
    // Indexed output goes through colour reduction to IndexedColorCount colours rather than
    // through From24.
    if (!QuantizeToIndexed(*source24, converted, IndexedColorCount)) return false;
  } else if (format == pf1g) {
    // TwoLevelMethod 0 selects ordered dithering; any other value selects a threshold.
    bool ok = TwoLevelMethod == 0 ? DitherOrderedToBilevel(*source24, converted)
                                  : ThresholdToBilevel(*source24, converted);
    if (!ok) return false;
  } else {
    // The target is allocated here in the requested format, because From24 picks its conversion
    // from the target's pixel format.
    if (!converted.Allocate(m_width, m_height, format) || !From24(*source24, converted)) return false;
  }

  // The alpha plane is moved out before TakeOver and put back afterwards, so the converted bitmap
  // keeps this bitmap's alpha whatever TakeOver does with it.
  std::unique_ptr<TImgBitmap> alpha = std::move(m_alpha);
  TakeOver(converted);
  m_alpha = std::move(alpha);
  return true;
}

}  // namespace rasterra
