#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/writers/encoded_output.h"
#include "imaging/writers/tiff_strip_encoder.h"

namespace rasterra {

/// The fax codings of TIFF strips.
enum class CcittMode {
  ModifiedHuffman,  // compression 2: one-dimensional rows, each padded to a byte
  Group3OneD,       // compression 3: EOL and a one-dimensional row, unaligned
  Group3TwoD,       // compression 3, two-dimensional: EOL and tag bit before every row
  Group4,           // compression 4: two-dimensional rows, EOFB at the end
};

/// Encodes bilevel rows (1 bit per pixel, most significant bit first,
/// 1 = black) with ITU-T T.4 / T.6 codes.
class CcittEncoder final : public TiffStripEncoder {
 public:
  /// With `reverseBits` the bits of every output byte are reversed (fill order 2).
  CcittEncoder(EncodedOutput& out, int width, CcittMode mode, bool reverseBits);

  void BeginStrip() override;
  void EncodeRow(const std::uint8_t* row) override;
  void EndStrip() override;

 private:
  void EncodeOneD(const std::uint8_t* row);
  void EncodeTwoD(const std::uint8_t* row);
  void PutRun(int length, int colour);

  MsbBitWriter m_bits;
  int m_width;
  CcittMode m_mode;
  std::size_t m_rowBytes;
  std::vector<std::uint8_t> m_reference;  // the row above, all white at a strip start
  bool m_firstRow = true;
};

/// First position at or after `x` whose pixel is not `colour`, or `width`.
int FindSpanEnd(const std::uint8_t* row, int width, int x, int colour);

}  // namespace rasterra
