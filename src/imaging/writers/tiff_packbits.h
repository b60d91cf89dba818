#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/writers/encoded_output.h"
#include "imaging/writers/tiff_strip_encoder.h"

namespace rasterra {

/// Encodes one row with PackBits: runs of 4 to 128 equal bytes become
/// (1 - length, byte); everything else, runs of 2 and 3 included, goes into
/// literals of at most 128 bytes written as (length - 1, bytes...).
/// `out` needs room for n + ceil(n / 128) bytes; returns the bytes written.
std::size_t PackBitsEncodeRow(const std::uint8_t* row, std::size_t n, std::uint8_t* out);

/// PackBits (TIFF compression 32773), coded row by row.
class TiffPackBitsEncoder final : public TiffStripEncoder {
 public:
  TiffPackBitsEncoder(EncodedOutput& out, std::size_t rowBytes)
      : m_out(out), m_rowBytes(rowBytes) {}
  void EncodeRow(const std::uint8_t* row) override;

 private:
  EncodedOutput& m_out;
  std::size_t m_rowBytes;
};

/// Rows as they are (TIFF compression 1).
class TiffRawEncoder final : public TiffStripEncoder {
 public:
  TiffRawEncoder(EncodedOutput& out, std::size_t rowBytes) : m_out(out), m_rowBytes(rowBytes) {}
  void EncodeRow(const std::uint8_t* row) override { m_out.PutBytes(row, m_rowBytes); }

 private:
  EncodedOutput& m_out;
  std::size_t m_rowBytes;
};

}  // namespace rasterra
