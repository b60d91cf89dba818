#pragma once

#include <cstdint>
#include <initializer_list>

namespace rasterra {

/// In-memory pixel layouts. The values are tags no file stores.
enum TImgPixelFormat : std::uint8_t {
  pfNone = 0,
  pf1g = 1,      // 8 pixels per byte, MSB leftmost, 1 = white
  pf8p = 2,      // palette index
  pf8g = 3,      // grey, 0 black .. 255 white
  pf16g = 4,     // grey, unsigned 16-bit little-endian
  pf24RGB = 5,   // blue, green, red
  pf32f = 6,     // grey as float, 0.0 .. 1.0
  pfCMYK = 7,    // c, m, y, k, each stored inverted (255 = no ink)
  pfRGB48 = 8,   // red, green, blue, 16-bit each
  pfCIELab = 9,  // L, a, b
  pf32RGB = 10,  // blue, green, red, fourth byte
};

inline constexpr int kPixelFormatCount = 11;

/// Bits of one pixel in the format.
int BitsPerPixelOf(TImgPixelFormat format);
/// Channels of the format.
int ChannelsOf(TImgPixelFormat format);
/// The format's name as code spells it ("pf24RGB"), for messages.
const char* PixelFormatName(TImgPixelFormat format);

/// A small set of pixel formats; empty means "any".
class PixelFormatSet {
 public:
  constexpr PixelFormatSet() = default;
  constexpr PixelFormatSet(std::initializer_list<TImgPixelFormat> formats) {
    for (TImgPixelFormat f : formats) m_bits |= static_cast<std::uint16_t>(1u << f);
  }
  constexpr bool Empty() const { return m_bits == 0; }
  constexpr bool Contains(TImgPixelFormat f) const { return (m_bits >> f) & 1u; }

 private:
  std::uint16_t m_bits = 0;
};

/// One colour in memory order: blue, green, red.
struct TRGB {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;

  friend bool operator==(const TRGB&, const TRGB&) = default;
};
static_assert(sizeof(TRGB) == 3);

/// Colour packed as red << 16 | green << 8 | blue.
inline std::uint32_t PackRGB(TRGB c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}
inline TRGB UnpackRGB(std::uint32_t v) {
  return TRGB{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v >> 16)};
}

/// Weights that turn colour into grey: (r*R + g*G + b*B) / 100.
struct GreyWeights {
  int red = 21;
  int green = 71;
  int blue = 8;
};

/// The process-wide grey weights used everywhere colour becomes grey.
GreyWeights& ProcessGreyWeights();

}  // namespace rasterra
