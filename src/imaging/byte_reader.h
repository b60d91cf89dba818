/*
 * A bounds-checked cursor over borrowed bytes, and unchecked loaders for pointers already
 * validated. ByteReader does not own its data, so the buffer or vector it was built from must
 * outlive it and stay unresized. All fixed-width reads go through Read, whose check against
 * Remaining keeps m_pos within m_size.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

/// Bounds-checked reader over bytes held in memory. Every read past the end
/// fails (returns false) and leaves the position unchanged.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  explicit ByteReader(const std::vector<std::uint8_t>& bytes)
      : m_data(bytes.data()), m_size(bytes.size()) {}

  const std::uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  std::size_t Tell() const { return m_pos; }
  // Never underflows: Seek, Skip and Read all keep m_pos at most m_size.
  std::size_t Remaining() const { return m_size - m_pos; }
  bool AtEnd() const { return m_pos >= m_size; }
  /// Pointer to the current position (valid for Remaining() bytes).
  const std::uint8_t* Current() const { return m_data + m_pos; }

  bool Seek(std::size_t pos) {
    // A position equal to m_size is allowed; there AtEnd is true and Remaining is 0.
    if (pos > m_size) return false;
    m_pos = pos;
    return true;
  }
  bool Skip(std::size_t n) {
    // Comparing with Remaining rather than m_pos + n avoids an overflow for a huge n.
    if (n > Remaining()) return false;
    m_pos += n;
    return true;
  }
  bool Read(void* dst, std::size_t n) {
    if (n > Remaining()) return false;
    // memcpy is skipped for n of 0, where a default-constructed reader has a null m_data.
    if (n != 0) std::memcpy(dst, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  /// Copies up to n bytes; returns how many were copied.
  std::size_t ReadSome(void* dst, std::size_t n) {
    // Unlike Read, a short request still advances: with 3 bytes left, ReadSome(dst, 8) copies 3
    // and returns 3.
    std::size_t take = n < Remaining() ? n : Remaining();
    if (take != 0) std::memcpy(dst, m_data + m_pos, take);
    m_pos += take;
    return take;
  }
  bool ReadU8(std::uint8_t& v) { return Read(&v, 1); }
  bool ReadU16LE(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Read(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool ReadU16BE(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Read(b, 2)) return false;
    v = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
  }
  bool ReadU32LE(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    // Each byte is widened to 32 bits before shifting, since shifting a promoted int left by 24
    // could overflow into its sign bit.
    v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
        (std::uint32_t{b[3]} << 24);
    return true;
  }
  bool ReadU32BE(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
        std::uint32_t{b[3]};
    return true;
  }
  bool ReadI32LE(std::int32_t& v) {
    std::uint32_t u;
    if (!ReadU32LE(u)) return false;
    // The unsigned value converts modulo 2^32, so 0xFFFFFFFF becomes -1.
    v = static_cast<std::int32_t>(u);
    return true;
  }

 private:
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_pos = 0;
};

/// Reads a whole file into memory.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

/// Little-endian helpers for byte buffers that were already bounds-checked.
inline std::uint16_t LoadU16LE(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32LE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::uint16_t LoadU16BE(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadU32BE(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace rasterra
