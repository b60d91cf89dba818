/*
 * Encodes TIFF LZW strip by strip. BeginStrip resets the table and writes Clear, EncodeRow carries
 * the pending string across rows in m_prefix, and EndStrip flushes that string and writes End. The
 * dictionary is an open-addressed hash from (byte, prefix code) keys to codes.
 */
#include "imaging/writers/tiff_lzw.h"

namespace rasterra {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
// The table restarts before code 4094 would be assigned, so a reader's
// table never overflows its 12-bit codes.
constexpr int kTableLimit = 4094;
constexpr std::uint32_t kCodeMask = (1u << kMaxBits) - 1;

// Fibonacci hashing of the 20-bit string key down to the slot index bits.
inline std::uint32_t SlotOf(std::uint32_t key) {
  return (key * 2654435761u) >> (32 - 14);
}
static_assert(TiffLzwEncoder::kHashSize == 1 << 14);

}  // namespace

TiffLzwEncoder::TiffLzwEncoder(EncodedOutput& out, std::size_t rowBytes)
    : m_bits(out), m_rowBytes(rowBytes) {}

void TiffLzwEncoder::ResetTable() {
  m_slots.fill(0);
  m_nextCode = kFirstFreeCode;
  m_width = kMinBits;
}

void TiffLzwEncoder::BeginStrip() {
  ResetTable();
  m_prefix = -1;
  PutCode(kClearCode);
}

void TiffLzwEncoder::WidenIfNeeded() {
  if (m_width < kMaxBits && m_nextCode >= (1 << m_width) - 1) ++m_width;
}

void TiffLzwEncoder::EncodeRow(const std::uint8_t* row) {
  std::size_t i = 0;
  if (m_rowBytes == 0) return;
  if (m_prefix < 0) m_prefix = row[i++];
  int prefix = m_prefix;
  for (; i < m_rowBytes; ++i) {
    const int c = row[i];
    // The key is the 8-bit byte above the 12-bit prefix code, 20 bits in all.
    const std::uint32_t key = (static_cast<std::uint32_t>(c) << kMaxBits) | static_cast<std::uint32_t>(prefix);
    std::uint32_t h = SlotOf(key);
    std::uint32_t slot;
    while ((slot = m_slots[h]) != 0 && (slot >> kMaxBits) != key) h = (h + 1) & (kHashSize - 1);
    if (slot != 0) {
      prefix = static_cast<int>(slot & kCodeMask);
      continue;
    }
    // For the bytes 65 65 65, the first becomes the prefix and the second misses, so 65 is written
    // and 258 is assigned to 65 65; the third then finds 258, which EndStrip writes.
    PutCode(prefix);
    WidenIfNeeded();
    prefix = c;
    // At 4094 codes a Clear goes out at the current width instead of a new code being assigned.
    if (m_nextCode == kTableLimit) {
      PutCode(kClearCode);
      ResetTable();
    } else {
      m_slots[h] = key << kMaxBits | static_cast<std::uint32_t>(m_nextCode++);
    }
  }
  m_prefix = prefix;
}

void TiffLzwEncoder::EndStrip() {
  if (m_prefix >= 0) {
    PutCode(m_prefix);
    WidenIfNeeded();
  }
  PutCode(kEndCode);
  m_bits.Finish();
  m_prefix = -1;
}

}  // namespace rasterra
