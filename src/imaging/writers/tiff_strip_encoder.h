#pragma once

#include <cstddef>
#include <cstdint>

namespace rasterra {

/// One compression of TIFF strip data. Every strip is an independent stream:
/// BeginStrip starts it fresh, EncodeRow takes the rows top to bottom and
/// EndStrip flushes it to the output.
class TiffStripEncoder {
 public:
  virtual ~TiffStripEncoder() = default;
  virtual void BeginStrip() {}
  /// Encodes one row of `rowBytes` bytes.
  virtual void EncodeRow(const std::uint8_t* row) = 0;
  virtual void EndStrip() {}
};

}  // namespace rasterra
