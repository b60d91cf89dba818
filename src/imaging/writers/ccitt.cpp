// T.4 modified Huffman and T.4 / T.6 two-dimensional (modified READ) coding.
#include "imaging/writers/ccitt.h"

#include <algorithm>
#include <cstring>

#include "imaging/writers/ccitt_tables.h"

namespace rasterra {

namespace {

// Pixel x of a packed row, most significant bit first; x must lie below the row's width.
int PixelAt(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Leading zero bits of a non-zero byte.
int LeadingZeros8(unsigned v) { return __builtin_clz(v) - 24; }

}  // namespace

// Returns the first position at or after x whose pixel is not `colour`, or width when there is
// none. Example: with width 10, x 8 and colour 1, a second byte of 0xC0 flips to 0x3F, which has
// two leading zeros, so the result is 8 + 2 = 10; min keeps such hits in the padding bits at
// width.
int FindSpanEnd(const std::uint8_t* row, int width, int x, int colour) {
  if (x >= width) return width;
  // Look for the first 1 bit in the row as seen with `colour` mapped to 0.
  const unsigned flip = colour ? 0xFFu : 0x00u;
  int byte = x >> 3;
  // The mask drops the bits left of x: x = 3 keeps the low five bits.
  unsigned v = (row[byte] ^ flip) & (0xFFu >> (x & 7));
  const int lastByte = (width - 1) >> 3;
  if (v == 0) {
    ++byte;
    const std::uint64_t flip64 = colour ? ~std::uint64_t{0} : 0;
    // Checks eight bytes at a time while all eight lie inside the row; memcpy allows any
    // alignment.
    while (byte + 8 <= lastByte + 1) {
      std::uint64_t word;
      std::memcpy(&word, row + byte, 8);
      if ((word ^ flip64) != 0) break;
      byte += 8;
    }
    while (byte <= lastByte && (v = row[byte] ^ flip) == 0) ++byte;
    if (byte > lastByte) return width;
  }
  return std::min(width, byte * 8 + LeadingZeros8(v));
}

CcittEncoder::CcittEncoder(EncodedOutput& out, int width, CcittMode mode, bool reverseBits)
    : m_bits(out, reverseBits),
      m_width(width),
      m_mode(mode),
      m_rowBytes((static_cast<std::size_t>(width) + 7) / 8),
      m_reference(m_rowBytes, 0) {}

// Must run before each strip, so that the strip's first row is coded against an all-zero reference
// row.
void CcittEncoder::BeginStrip() {
  std::fill(m_reference.begin(), m_reference.end(), 0);
  m_firstRow = true;
}

void CcittEncoder::PutRun(int length, int colour) {
  const fax::FaxCode* terminating = colour ? fax::kBlackTerminating : fax::kWhiteTerminating;
  const fax::FaxCode* makeUp = colour ? fax::kBlackMakeUp : fax::kWhiteMakeUp;
  // Each pass emits the last extended make-up code and takes kMaxMakeUp off the length.
  while (length > fax::kMaxMakeUp + 63) {
    const fax::FaxCode& code = fax::kExtendedMakeUp[std::size(fax::kExtendedMakeUp) - 1];
    m_bits.Put(code.bits, code.length);
    length -= fax::kMaxMakeUp;
  }
  if (length >= 64) {
    // A run of 200 gives index 2, then terminating code 8 for the remainder; indices from 27 on
    // come from the extended table, which both colours share.
    const int index = length / 64 - 1;  // 0 for 64
    const fax::FaxCode& code = index < 27 ? makeUp[index] : fax::kExtendedMakeUp[index - 27];
    m_bits.Put(code.bits, code.length);
    length &= 63;
  }
  m_bits.Put(terminating[length].bits, terminating[length].length);
}

void CcittEncoder::EncodeOneD(const std::uint8_t* row) {
  int colour = 0;
  int x = 0;
  // A row that opens with colour 1 still starts with a colour-0 run, of length 0.
  do {
    const int end = FindSpanEnd(row, m_width, x, colour);
    PutRun(end - x, colour);
    x = end;
    colour ^= 1;
  } while (x < m_width);
}

void CcittEncoder::EncodeTwoD(const std::uint8_t* row) {
  const std::uint8_t* ref = m_reference.data();
  const int width = m_width;
  // a0 starts on an imaginary white pixel before the row.
  int a0 = 0;
  int colour = 0;
  // a1 and b1 start as the first colour-1 pixel of the row and of the reference row, or width when
  // there is none.
  int a1 = PixelAt(row, 0) ? 0 : FindSpanEnd(row, width, 0, 0);
  int b1 = PixelAt(ref, 0) ? 0 : FindSpanEnd(ref, width, 0, 0);
  for (;;) {
    const int b2 = b1 >= width ? width : FindSpanEnd(ref, width, b1, PixelAt(ref, b1));
    // Pass mode: the reference span ends left of a1, so a0 moves to b2 and keeps its colour.
    if (b2 < a1) {
      m_bits.Put(fax::kPassCode.bits, fax::kPassCode.length);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      // The vertical code index is a1 - b1 + 3, so -3 picks entry 0 and +3 picks entry 6; the
      // colour then flips at a1.
      const fax::FaxCode& code = fax::kVerticalCodes[a1 - b1 + 3];
      m_bits.Put(code.bits, code.length);
      a0 = a1;
      colour ^= 1;
    } else {
      const int a2 = a1 >= width ? width : FindSpanEnd(row, width, a1, colour ^ 1);
      m_bits.Put(fax::kHorizontalCode.bits, fax::kHorizontalCode.length);
      PutRun(a1 - a0, colour);
      PutRun(a2 - a1, colour ^ 1);
      a0 = a2;
    }
    if (a0 >= width) break;
    a1 = FindSpanEnd(row, width, a0, colour);
    // b1: the first change on the row above, right of a0, to the opposite colour.
    b1 = FindSpanEnd(ref, width, a0, colour ^ 1);
    b1 = FindSpanEnd(ref, width, b1, colour);
  }
}

void CcittEncoder::EncodeRow(const std::uint8_t* row) {
  switch (m_mode) {
    case CcittMode::ModifiedHuffman:
      EncodeOneD(row);
      m_bits.AlignToByte();
      break;
    case CcittMode::Group3OneD:
      m_bits.Put(fax::kEol.bits, fax::kEol.length);
      EncodeOneD(row);
      break;
    case CcittMode::Group3TwoD:
      m_bits.Put(fax::kEol.bits, fax::kEol.length);
      // Tag bit 1 marks the one-dimensionally coded first row of a strip; 0 marks a row coded
      // against the reference.
      m_bits.Put(m_firstRow ? 1 : 0, 1);
      if (m_firstRow)
        EncodeOneD(row);
      else
        EncodeTwoD(row);
      break;
    case CcittMode::Group4:
      EncodeTwoD(row);
      break;
  }
  if (m_mode == CcittMode::Group3TwoD || m_mode == CcittMode::Group4)
    std::memcpy(m_reference.data(), row, m_rowBytes);
  m_firstRow = false;
}

void CcittEncoder::EndStrip() {
  // Group 3 two-dimensional strips end with one more EOL and Group 4 strips with two, before
  // Finish writes out the remaining bits.
  if (m_mode == CcittMode::Group3TwoD) {
    m_bits.Put(fax::kEol.bits, fax::kEol.length);
  } else if (m_mode == CcittMode::Group4) {
    m_bits.Put(fax::kEol.bits, fax::kEol.length);
    m_bits.Put(fax::kEol.bits, fax::kEol.length);
  }
  m_bits.Finish();
}

}  // namespace rasterra
