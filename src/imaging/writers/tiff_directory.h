#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/formats/tiff_format.h"

namespace rasterra {

/// Collects the entries of one TIFF image file directory. Values of at most
/// four bytes are kept inline; longer ones are written to the stream at once,
/// each at an even offset, so they land in the order the tags are added.
class TiffDirectory {
 public:
  explicit TiffDirectory(ByteWriter& out) : m_out(out) {}

  void AddShort(std::uint16_t tag, std::uint16_t value) { AddShorts(tag, {value}); }
  void AddShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values);
  void AddLong(std::uint16_t tag, std::uint32_t value) { AddLongs(tag, {value}); }
  void AddLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values);
  /// numerator / denominator.
  void AddRational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
  /// The text and its NUL; the count includes the NUL.
  void AddAscii(std::uint16_t tag, const std::string& text);
  /// BYTE or UNDEFINED data.
  void AddBytes(std::uint16_t tag, tiff::FieldType type, const std::uint8_t* data, std::size_t n);

  /// Any field whose value `data` already holds in little-endian order;
  /// false when the value does not match count and type.
  bool AddEntry(std::uint16_t tag, tiff::FieldType type, std::uint32_t count, const std::uint8_t* data,
                std::size_t size);

  /// Pads the stream to an even offset; false when that offset does not fit 32 bits.
  bool AlignToEven();
  /// Writes the directory (entries sorted by tag) at an even offset and
  /// returns that offset through `offset`. False on a write error.
  bool Write(std::uint32_t& offset);
  /// False once a value could not be written or placed.
  bool Ok() const { return m_ok && !m_out.Failed(); }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint8_t value[4];  // inline value, or the offset of the external one
  };
  void Add(std::uint16_t tag, tiff::FieldType type, std::uint32_t count, const std::uint8_t* data,
           std::size_t size);

  ByteWriter& m_out;
  std::vector<Entry> m_entries;
  bool m_ok = true;
};

}  // namespace rasterra
