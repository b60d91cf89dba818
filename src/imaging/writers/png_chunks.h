#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"

namespace rasterra {

/// Writes a PNG file's framing: the signature, then chunks of length, type,
/// data and CRC-32. Every chunk of the file goes through it.
class PngChunkWriter {
 public:
  explicit PngChunkWriter(ByteWriter& out) : m_out(out) {}

  void Signature();
  /// One chunk; `type` is its four-letter name.
  void Chunk(const char* type, const std::uint8_t* data, std::size_t size);
  void Chunk(const char* type, const std::vector<std::uint8_t>& data) { Chunk(type, data.data(), data.size()); }
  /// `data` as consecutive chunks of one type, none longer than `pieceSize`.
  void Chunks(const char* type, const std::uint8_t* data, std::size_t size, std::size_t pieceSize);
  /// False once a write failed.
  bool Ok() const { return !m_out.Failed(); }

 private:
  ByteWriter& m_out;
};

/// Builds a chunk's data in the byte order PNG stores.
class PngChunkData {
 public:
  PngChunkData& U8(std::uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  PngChunkData& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v >> 8)).U8(static_cast<std::uint8_t>(v)); }
  PngChunkData& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v >> 16)).U16(static_cast<std::uint16_t>(v)); }
  PngChunkData& Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
  }
  PngChunkData& Text(const std::string& text) { return Bytes(text.data(), text.size()); }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

/// A chunk keyword as PNG allows it: Latin-1 letters and spaces, 1 to 79 of
/// them, no leading, trailing or double spaces. Other characters become
/// spaces, spaces are folded and the text cut at 79; empty when nothing is left.
std::string PngKeyword(const std::string& key);

}  // namespace rasterra
