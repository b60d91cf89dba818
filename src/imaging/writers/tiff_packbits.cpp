/*
 * PackBits-encodes rows one at a time into space reserved in the output, committing only the bytes
 * actually produced.
 */
#include "imaging/writers/tiff_packbits.h"

#include <algorithm>
#include <cstring>

namespace rasterra {

namespace {

constexpr std::size_t kMaxPiece = 128;
constexpr std::size_t kMinRun = 4;

}  // namespace

std::size_t PackBitsEncodeRow(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
  std::uint8_t* const start = out;
  std::size_t literalStart = 0;
  auto flushLiterals = [&](std::size_t end) {
    while (literalStart < end) {
      const std::size_t count = std::min(end - literalStart, kMaxPiece);
      *out++ = static_cast<std::uint8_t>(count - 1);
      std::memcpy(out, row + literalStart, count);
      out += count;
      literalStart += count;
    }
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    const std::size_t limit = std::min(n - i, kMaxPiece);
    while (run < limit && row[i + run] == row[i]) ++run;
    // Example: 1 2 2 2 2 2 3 gives a literal (0, 1), a run (0xFC, 2) and a literal (0, 3); the
    // bytes of shorter runs stay in the pending literal.
    if (run >= kMinRun) {
      flushLiterals(i);
      *out++ = static_cast<std::uint8_t>(1 - static_cast<int>(run));
      *out++ = row[i];
      i += run;
      literalStart = i;
    } else {
      i += run;
    }
  }
  flushLiterals(n);
  return static_cast<std::size_t>(out - start);
}

void TiffPackBitsEncoder::EncodeRow(const std::uint8_t* row) {
  // The worst case is all literals: n bytes plus one header per 128 bytes, e.g. 303 for a 300-byte
  // row.
  const std::size_t worst = m_rowBytes + (m_rowBytes + kMaxPiece - 1) / kMaxPiece;
  std::uint8_t* dest = m_out.Reserve(worst);
  m_out.Commit(PackBitsEncodeRow(row, m_rowBytes, dest));
}

}  // namespace rasterra
