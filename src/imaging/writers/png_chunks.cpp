/*
 * Writes the framing of a PNG file: the signature, then each chunk as a big-endian length, a
 * four-byte type, the data and a CRC-32. Chunks() splits long data into consecutive chunks of one
 * type. PngKeyword turns arbitrary text into a keyword that PNG accepts.
 */
#include "imaging/writers/png_chunks.h"

#include <libdeflate.h>

#include <algorithm>

namespace rasterra {

namespace {
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kMaxKeywordLength = 79;

// Printable Latin-1 is accepted: 32 to 126 and 161 to 255, so 127 to 160 are refused.
bool IsKeywordCharacter(unsigned char c) { return (c >= 32 && c <= 126) || c >= 161; }
}  // namespace

void PngChunkWriter::Signature() { m_out.Write(kSignature, sizeof kSignature); }

void PngChunkWriter::Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
  m_out.WriteU32BE(static_cast<std::uint32_t>(size));
  m_out.Write(type, 4);
  if (size > 0) m_out.Write(data, size);
  // The CRC covers the type and the data, not the length.
  std::uint32_t crc = libdeflate_crc32(0, type, 4);
  if (size > 0) crc = libdeflate_crc32(crc, data, size);
  m_out.WriteU32BE(crc);
}

void PngChunkWriter::Chunks(const char* type, const std::uint8_t* data, std::size_t size, std::size_t pieceSize) {
  // The loop stops once a write has failed. Empty data writes no chunk at all.
  for (std::size_t at = 0; at < size && Ok(); at += pieceSize) Chunk(type, data + at, std::min(pieceSize, size - at));
}

std::string PngKeyword(const std::string& key) {
  std::string keyword;
  for (unsigned char c : key) {
    // A run of refused characters and spaces becomes a single space and never leads, so "a\tb  c"
    // becomes "a b c".
    if (!IsKeywordCharacter(c) || c == ' ') {
      if (!keyword.empty() && keyword.back() != ' ') keyword.push_back(' ');
      continue;
    }
    keyword.push_back(static_cast<char>(c));
  }
  // The text is cut before trailing spaces are trimmed, so the result can end up shorter than 79
  // characters.
  if (keyword.size() > kMaxKeywordLength) keyword.resize(kMaxKeywordLength);
  while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
  return keyword;
}

}  // namespace rasterra
