/*
 * Builds one TIFF directory. Each Add call either keeps a value of up to four bytes inline in its
 * entry, or writes the value to the stream at once at an even offset and records that offset.
 * Write then pads, sorts the entries by tag, and writes the count, the entries and a zero
 * next-directory offset, so the directory follows all its external values. Any value that cannot
 * be placed below the 32-bit offset limit clears m_ok, and the directory then refuses to write.
 */
#include "imaging/writers/tiff_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rasterra {

namespace {

void PutLE(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// TIFF offsets are 32 bits, so no value may end beyond this.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

bool TiffDirectory::AlignToEven() {
  const std::uint64_t pos = m_out.Tell();
  if (pos & 1) m_out.WriteU8(0);
  if (m_out.Tell() > kMaxOffset) m_ok = false;
  return m_ok && !m_out.Failed();
}

void TiffDirectory::Add(std::uint16_t tag, tiff::FieldType type, std::uint32_t count,
                        const std::uint8_t* data, std::size_t size) {
  Entry entry{tag, type, count, {0, 0, 0, 0}};
  // Short values are zero-padded; e.g. a single SHORT fills the first two bytes.
  if (size <= 4) {
    if (size > 0) std::memcpy(entry.value, data, size);
  } else {
    if (!AlignToEven()) return;
    const std::uint64_t offset = m_out.Tell();
    // A value that would end past the 32-bit limit clears m_ok and is not added.
    if (offset + size > kMaxOffset) {
      m_ok = false;
      return;
    }
    PutLE(entry.value, static_cast<std::uint32_t>(offset), 4);
    m_out.Write(data, size);
  }
  m_entries.push_back(entry);
}

void TiffDirectory::AddShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 2);
  for (std::size_t i = 0; i < values.size(); ++i) PutLE(&bytes[2 * i], values[i], 2);
  Add(tag, tiff::kShort, static_cast<std::uint32_t>(values.size()), bytes.data(), bytes.size());
}

void TiffDirectory::AddLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) PutLE(&bytes[4 * i], values[i], 4);
  Add(tag, tiff::kLong, static_cast<std::uint32_t>(values.size()), bytes.data(), bytes.size());
}

void TiffDirectory::AddRational(std::uint16_t tag, std::uint32_t numerator,
                                std::uint32_t denominator) {
  std::uint8_t bytes[8];
  PutLE(bytes, numerator, 4);
  PutLE(bytes + 4, denominator, 4);
  // Eight bytes: always stored at an offset.
  Add(tag, tiff::kRational, 1, bytes, sizeof bytes);
}

void TiffDirectory::AddAscii(std::uint16_t tag, const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  Add(tag, tiff::kAscii, static_cast<std::uint32_t>(bytes.size()), bytes.data(), bytes.size());
}

void TiffDirectory::AddBytes(std::uint16_t tag, tiff::FieldType type, const std::uint8_t* data,
                             std::size_t n) {
  // Checked before the count is narrowed to 32 bits.
  if (n > kMaxOffset) {
    m_ok = false;
    return;
  }
  Add(tag, type, static_cast<std::uint32_t>(n), data, n);
}

bool TiffDirectory::AddEntry(std::uint16_t tag, tiff::FieldType type, std::uint32_t count,
                             const std::uint8_t* data, std::size_t size) {
  // Byte sizes of TIFF field types 1 to 12, with index 0 unused; e.g. type 3 (SHORT) with count 2
  // needs size 4.
  static constexpr std::size_t kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  if (type < 1 || type > 12 || size != std::uint64_t{count} * kTypeSize[type] || size > kMaxOffset) return false;
  Add(tag, type, count, data, size);
  return true;
}

bool TiffDirectory::Write(std::uint32_t& offset) {
  if (!AlignToEven() || !Ok()) return false;
  offset = static_cast<std::uint32_t>(m_out.Tell());
  // A stable sort keeps repeated tags in the order they were added.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  // A two-byte entry count, fixed-size entries, then the four-byte next-directory offset, left
  // zero.
  std::vector<std::uint8_t> bytes(2 + m_entries.size() * tiff::kEntrySize + 4, 0);
  PutLE(bytes.data(), static_cast<std::uint32_t>(m_entries.size()), 2);
  std::uint8_t* p = bytes.data() + 2;
  for (const Entry& e : m_entries) {
    PutLE(p, e.tag, 2);
    PutLE(p + 2, e.type, 2);
    PutLE(p + 4, e.count, 4);
    std::memcpy(p + 8, e.value, 4);
    p += tiff::kEntrySize;
  }
  // The next-directory offset stays 0: one image per file.
  m_out.Write(bytes.data(), bytes.size());
  return Ok();
}

}  // namespace rasterra
