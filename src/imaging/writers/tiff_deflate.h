#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/writers/encoded_output.h"
#include "imaging/writers/tiff_strip_encoder.h"

namespace rasterra {

/// Adobe Deflate (TIFF compression 32946): the rows of a strip as one zlib stream.
class TiffDeflateEncoder final : public TiffStripEncoder {
 public:
  /// `effort`: 0 fastest, 1 zlib's default, 2 best compression.
  TiffDeflateEncoder(EncodedOutput& out, std::size_t rowBytes, int effort);
  ~TiffDeflateEncoder() override;

  void BeginStrip() override;
  void EncodeRow(const std::uint8_t* row) override;
  void EndStrip() override;
  /// False when zlib reported an error.
  bool Ok() const { return m_ok; }

 private:
  void Run(const std::uint8_t* data, std::size_t n, int flush);

  struct Stream;
  EncodedOutput& m_out;
  std::size_t m_rowBytes;
  int m_level;
  std::unique_ptr<Stream> m_stream;
  bool m_ok = true;
};

}  // namespace rasterra
