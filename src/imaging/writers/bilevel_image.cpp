/*
 * Chooses the 1-bit image a writer stores. A pf1g source is used in place and must outlive this
 * object. Other sources are widened to 24-bit RGB; exactly two colours are coded by
 * PrepareTwoColours, with the lighter one as bit 1, and anything else goes through the bitmap's
 * own pf1g conversion of a copy without alpha.
 */
#include "imaging/writers/bilevel_image.h"

#include <cmath>
#include <cstring>

namespace rasterra {

namespace {

// Only orders the two colours: the weighted sum is divided by 100 and rounded.
double RoundedLuminance(TRGB c) {
  const GreyWeights w = ProcessGreyWeights();
  return std::nearbyint((w.red * c.r + w.green * c.g + w.blue * c.b) / 100.0);
}

// Finds the image's colours while there are at most two; false at the third.
bool AtMostTwoColours(const TImgBitmap& rgb, TRGB colours[2], int& count) {
  count = 0;
  const int w = rgb.Width();
  for (int y = 0; y < rgb.Height(); ++y) {
    const std::uint8_t* p = rgb.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const TRGB c{p[0], p[1], p[2]};
      if (count > 0 && c == colours[0]) continue;
      if (count > 1 && c == colours[1]) continue;
      if (count == 2) return false;
      colours[count++] = c;
    }
  }
  return true;
}

}  // namespace

bool BilevelImage::Prepare(const TImgBitmap& source) {
  m_twoColours = false;
  m_colors[0] = TRGB{0, 0, 0};
  m_colors[1] = TRGB{255, 255, 255};
  if (source.PixelFormat() == pf1g) {
    m_image = &source;
    return true;
  }
  const TImgBitmap* rgb = &source;
  TImgBitmap widened;
  if (source.PixelFormat() != pf24RGB) {
    if (!widened.Assign(source) || !widened.ConvertToPixelFormat(pf24RGB)) return false;
    rgb = &widened;
  }
  if (PrepareTwoColours(*rgb)) return true;
  // TakeOver reuses the widened copy instead of copying the source again.
  if (rgb == &widened) {
    m_copy.TakeOver(widened);
  } else if (!m_copy.Assign(source)) {
    return false;
  }
  m_copy.RemoveAlphaChannel();
  if (!m_copy.ConvertToPixelFormat(pf1g)) return false;
  m_image = &m_copy;
  return true;
}

bool BilevelImage::PrepareTwoColours(const TImgBitmap& rgb) {
  TRGB colours[2];
  int count = 0;
  // One colour, or none, fails here too and takes the default conversion.
  if (!AtMostTwoColours(rgb, colours, count) || count != 2) return false;
  // Index 1 counts as darker only when strictly darker, so on a tie the first colour met becomes
  // bit 0.
  const int darker = RoundedLuminance(colours[1]) < RoundedLuminance(colours[0]) ? 1 : 0;
  const TRGB lighter = colours[1 - darker];
  if (!m_copy.Allocate(rgb.Width(), rgb.Height(), pf1g)) return false;
  const int w = rgb.Width();
  for (int y = 0; y < rgb.Height(); ++y) {
    const std::uint8_t* in = rgb.ScanLine(y);
    std::uint8_t* out = m_copy.ScanLine(y);
    std::memset(out, 0, m_copy.RowLen());
    for (int x = 0; x < w; ++x, in += 3)
      if (in[0] == lighter.b && in[1] == lighter.g && in[2] == lighter.r)
        out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
  m_colors[0] = colours[darker];
  m_colors[1] = lighter;
  m_twoColours = true;
  m_image = &m_copy;
  return true;
}

}  // namespace rasterra
