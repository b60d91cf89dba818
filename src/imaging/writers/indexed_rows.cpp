/*
 * Turns a bitmap into one palette index per pixel for writers that store colour-mapped pixels.
 * Prepare decides whether the bitmap's rows can be handed out as indices unchanged (m_direct). If
 * not, it uses the bitmap or a pf24RGB copy kept in m_rgb, and it builds m_palette through a
 * TImgQuantizer. Row and Index read that state, so Prepare must succeed before either is called.
 * PackIndices then squeezes one-byte indices into 1, 2 or 4 bits each.
 */
#include "imaging/writers/indexed_rows.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace rasterra {

namespace {

// Largest value any row of an 8-bit image holds.
int MaxByteValue(const TImgBitmap& image) {
  int highest = 0;
  const int w = image.Width();
  // The loop stops early once a row holds 255, since no byte can be larger.
  for (int y = 0; y < image.Height() && highest < 255; ++y) {
    const std::uint8_t* row = image.ScanLine(y);
    highest = std::max<int>(highest, *std::max_element(row, row + w));
  }
  return highest;
}

}  // namespace

IndexedRows::IndexedRows() = default;
IndexedRows::~IndexedRows() = default;

bool IndexedRows::Prepare(const TImgBitmap& image, int colors) {
  colors = std::clamp(colors, 1, 256);
  const TImgPixelFormat format = image.PixelFormat();
  // Rows are indices already when every value has its palette entry.
  m_direct = (format == pf8p && MaxByteValue(image) < colors) || (format == pf8g && colors == 256);
  m_source = &image;
  // A pf24RGB image that is not direct is quantized in place, without a copy.
  if (!m_direct && format != pf24RGB) {
    if (!m_rgb.Assign(image)) return false;
    m_rgb.RemoveAlphaChannel();
    if (!m_rgb.ConvertToPixelFormat(pf24RGB)) return false;
    m_source = &m_rgb;
  }
  // The palette gets its size before the quantizer is handed a pointer to its storage; entries
  // start black.
  m_palette.assign(static_cast<std::size_t>(colors), TRGB{});
  m_quantizer = std::make_unique<TImgQuantizer>(*m_source, colors, m_palette.data());
  return true;
}

int IndexedRows::Index(TRGB colour) const {
  int index = m_quantizer->Index(colour);
  // An out-of-range answer from the quantizer, such as a negative one, falls through to a linear
  // search by summed channel distance.
  if (index >= 0 && index < static_cast<int>(m_palette.size())) return index;
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < m_palette.size(); ++i) {
    const TRGB& p = m_palette[i];
    int d = std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b);
    // Only a strictly smaller distance replaces the best, so ties go to the lowest index. With the
    // palette (0,0,0), (10,10,10), the colour (4,4,4) has distances 12 and 18 and gets index 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

const std::uint8_t* IndexedRows::Row(int y, std::uint8_t* scratch) const {
  // Direct rows come straight from the bitmap, and `scratch` is left untouched.
  if (m_direct) return m_source->ScanLine(y);
  m_quantizer->MapRow(m_source->ScanLine(y), scratch, m_source->Width());
  return scratch;
}

void PackIndices(const std::uint8_t* indices, int count, int bits, std::uint8_t* out) {
  // For bits = 2, four indices share a byte. For example, indices 1, 2, 3 with count 3 give
  // 0b01101100: the missing fourth slot is shifted in as zero. The output takes ceil(count /
  // perByte) bytes.
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (int x = 0; x < count; x += perByte) {
    unsigned byte = 0;
    for (int k = 0; k < perByte; ++k) {
      byte <<= bits;
      // The mask keeps an index wider than `bits` from spilling into its neighbour's bits.
      if (x + k < count) byte |= indices[x + k] & mask;
    }
    *out++ = static_cast<std::uint8_t>(byte);
  }
}

}  // namespace rasterra
