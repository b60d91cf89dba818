#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/writers/encoded_output.h"
#include "imaging/writers/tiff_strip_encoder.h"

namespace rasterra {

/// Adobe Deflate (TIFF compression 32946): the rows of a strip as one zlib
/// stream, compressed once the strip is complete.
class TiffDeflateEncoder final : public TiffStripEncoder {
 public:
  /// `effort`: 0 fastest, 1 zlib's default, 2 best compression.
  TiffDeflateEncoder(EncodedOutput& out, std::size_t rowBytes, int effort);

  void BeginStrip() override;
  void EncodeRow(const std::uint8_t* row) override;
  void EndStrip() override;
  /// False when a strip could not be compressed (no memory).
  bool Ok() const { return m_ok; }

 private:
  EncodedOutput& m_out;
  std::size_t m_rowBytes;
  int m_level;
  std::vector<std::uint8_t> m_strip;  // the rows of the strip so far
  bool m_ok = true;
};

}  // namespace rasterra
