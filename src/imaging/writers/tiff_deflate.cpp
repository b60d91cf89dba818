/*
 * Buffers each strip's rows and compresses them as one zlib stream when the strip ends; for each
 * strip, BeginStrip, EncodeRow and EndStrip must come in that order.
 */
#include "imaging/writers/tiff_deflate.h"

#include "imaging/writers/deflate_buffer.h"

namespace rasterra {

namespace {
// zlib levels of the three efforts.
constexpr int kFastest = 1;
constexpr int kDefault = 6;
constexpr int kBest = 9;
}  // namespace

// Effort 0 or less maps to zlib level 1, effort 1 to level 6, and any higher value to level 9.
TiffDeflateEncoder::TiffDeflateEncoder(EncodedOutput& out, std::size_t rowBytes, int effort)
    : m_out(out), m_rowBytes(rowBytes), m_level(effort <= 0 ? kFastest : effort == 1 ? kDefault : kBest) {}

void TiffDeflateEncoder::BeginStrip() { m_strip.clear(); }

void TiffDeflateEncoder::EncodeRow(const std::uint8_t* row) {
  if (m_ok) m_strip.insert(m_strip.end(), row, row + m_rowBytes);
}

void TiffDeflateEncoder::EndStrip() {
  if (!m_ok) return;
  const DeflatedBytes compressed = DeflateZlib(m_strip.data(), m_strip.size(), m_level);
  m_strip.clear();
  // A failed or empty result clears m_ok for good, and later rows and strips are dropped.
  if (!compressed.data || compressed.size == 0) {
    m_ok = false;
    return;
  }
  m_out.PutBytes(compressed.data.get(), compressed.size);
}

}  // namespace rasterra
