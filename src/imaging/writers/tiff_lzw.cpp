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

}  // namespace

TiffLzwEncoder::TiffLzwEncoder(EncodedOutput& out, std::size_t rowBytes)
    : m_bits(out), m_rowBytes(rowBytes) {}

void TiffLzwEncoder::ResetTable() {
  m_keys.fill(-1);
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
    const std::int32_t key = (c << kMaxBits) + prefix;
    int h = (c << 4) ^ prefix;
    if (m_keys[h] == key) {
      prefix = m_codes[h];
      continue;
    }
    if (m_keys[h] >= 0) {
      const int step = h == 0 ? 1 : kHashSize - h;
      bool found = false;
      do {
        h -= step;
        if (h < 0) h += kHashSize;
        if (m_keys[h] == key) {
          found = true;
          break;
        }
      } while (m_keys[h] >= 0);
      if (found) {
        prefix = m_codes[h];
        continue;
      }
    }
    PutCode(prefix);
    WidenIfNeeded();
    prefix = c;
    if (m_nextCode == kTableLimit) {
      PutCode(kClearCode);
      ResetTable();
    } else {
      m_codes[h] = static_cast<std::uint16_t>(m_nextCode++);
      m_keys[h] = key;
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
