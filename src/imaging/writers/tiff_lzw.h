#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/writers/encoded_output.h"
#include "imaging/writers/tiff_strip_encoder.h"

namespace rasterra {

/// TIFF LZW (compression 5): codes packed most significant bit first,
/// starting at 9 bits, widened one code early as TIFF readers expect, and a
/// Clear when the table reaches 4094 codes. The rows of a strip form one
/// continuous input.
class TiffLzwEncoder final : public TiffStripEncoder {
 public:
  TiffLzwEncoder(EncodedOutput& out, std::size_t rowBytes);

  void BeginStrip() override;
  void EncodeRow(const std::uint8_t* row) override;
  void EndStrip() override;

  /// Slots of the dictionary: a power of two, four times the codes it can
  /// hold, so a lookup that misses ends after a probe or two.
  static constexpr int kHashSize = 1 << 14;

 private:
  void ResetTable();
  void PutCode(int code) { m_bits.Put(static_cast<std::uint32_t>(code), m_width); }
  // Widens the codes once the decoder, one entry behind, needs the next bit.
  void WidenIfNeeded();

  MsbBitWriter m_bits;
  std::size_t m_rowBytes;
  int m_width = 9;
  int m_nextCode = 0;
  int m_prefix = -1;
  // Each slot holds (byte << 12 | prefix) << 12 | code, 0 when empty (no
  // code is 0, so a filled slot never is).
  std::array<std::uint32_t, kHashSize> m_slots{};
};

}  // namespace rasterra
