#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/byte_writer.h"

namespace rasterra {

/// Collects the bytes an encoder produces and hands them to a ByteWriter in
/// large blocks, so that inner loops never make a virtual call per byte.
class EncodedOutput {
 public:
  explicit EncodedOutput(ByteWriter& out, std::size_t blockSize = std::size_t{1} << 18)
      : m_out(out), m_buffer(blockSize) {}
  EncodedOutput(const EncodedOutput&) = delete;
  EncodedOutput& operator=(const EncodedOutput&) = delete;

  void PutByte(std::uint8_t b) {
    if (m_used == m_buffer.size()) Drain();
    m_buffer[m_used++] = b;
  }
  void PutBytes(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      if (m_used == m_buffer.size()) Drain();
      std::size_t chunk = std::min(n, m_buffer.size() - m_used);
      std::memcpy(m_buffer.data() + m_used, data, chunk);
      m_used += chunk;
      data += chunk;
      n -= chunk;
    }
  }
  /// Room for `n` contiguous bytes; Commit says how many were used.
  std::uint8_t* Reserve(std::size_t n) {
    if (m_buffer.size() - m_used < n) {
      Drain();
      if (m_buffer.size() < n) m_buffer.resize(n);
    }
    return m_buffer.data() + m_used;
  }
  void Commit(std::size_t n) { m_used += n; }

  /// Writes everything collected; false when the writer failed.
  bool Flush() {
    Drain();
    return !m_out.Failed();
  }
  bool Failed() const { return m_out.Failed(); }

 private:
  void Drain() {
    if (m_used > 0) m_out.Write(m_buffer.data(), m_used);
    m_used = 0;
  }

  ByteWriter& m_out;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_used = 0;
};

/// Packs codes most significant bit first (TIFF LZW, CCITT fax codes).
class MsbBitWriter {
 public:
  /// With `reverseBits` every finished byte has its bit order reversed.
  explicit MsbBitWriter(EncodedOutput& out, bool reverseBits = false)
      : m_out(out), m_reverse(reverseBits) {}

  /// Appends the low `length` bits of `code` (length at most 32).
  void Put(std::uint32_t code, int length) {
    m_acc = (m_acc << length) | code;
    m_bits += length;
    if (m_bits >= 32) {
      m_bits -= 32;
      std::uint32_t word = static_cast<std::uint32_t>(m_acc >> m_bits);
      std::uint8_t* p = m_out.Reserve(4);
      p[0] = Byte(word >> 24);
      p[1] = Byte(word >> 16);
      p[2] = Byte(word >> 8);
      p[3] = Byte(word);
      m_out.Commit(4);
    }
  }
  /// Pads with zero bits to the next byte boundary.
  void AlignToByte() {
    if (m_bits & 7) Put(0, 8 - (m_bits & 7));
  }
  /// Pads to a byte boundary and emits every pending byte.
  void Finish() {
    AlignToByte();
    while (m_bits >= 8) {
      m_bits -= 8;
      m_out.PutByte(Byte(static_cast<std::uint32_t>(m_acc >> m_bits)));
    }
    m_acc = 0;
  }
  /// Bits written since the last byte boundary.
  int PendingBits() const { return m_bits & 7; }

 private:
  std::uint8_t Byte(std::uint32_t v) const {
    std::uint8_t b = static_cast<std::uint8_t>(v);
    return m_reverse ? ReverseBits(b) : b;
  }
  static std::uint8_t ReverseBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  }

  EncodedOutput& m_out;
  std::uint64_t m_acc = 0;
  int m_bits = 0;
  bool m_reverse;
};

}  // namespace rasterra
