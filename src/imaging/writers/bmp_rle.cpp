/*
 * Run-length codes one row greedily: two equal neighbours start an encoded run of up to 255
 * pixels. Other pixels gather as literals, which are flushed before each run, whenever 256 have
 * gathered, and at the row's end. FlushLiterals cuts them into pieces of at most 255 for
 * PutLiteralPiece.
 */
#include "imaging/writers/bmp_rle.h"

#include <algorithm>

namespace rasterra {

namespace {

constexpr std::size_t kMaxPiece = 255;
// Literals are flushed once this many have collected, even without a run.
constexpr std::size_t kLiteralFlush = 256;

void PutLiteralPiece(const std::uint8_t* p, std::size_t n, bool rle4, std::vector<std::uint8_t>& out) {
  // An escape followed by 0, 1 or 2 means end of line, end of bitmap or delta, so one or two
  // pixels go out as encoded runs instead of an absolute piece.
  if (n == 1) {
    // An encoded pair draws its byte's high nibble first, so a lone RLE4
    // pixel must sit there.
    out.push_back(1);
    out.push_back(rle4 ? static_cast<std::uint8_t>(p[0] << 4) : p[0]);
    return;
  }
  // RLE4 fits both pixels in one encoded pair of count 2, its nibbles alternating; RLE8 needs two
  // runs of one.
  if (n == 2) {
    if (rle4) {
      out.push_back(2);
      out.push_back(static_cast<std::uint8_t>(p[0] << 4 | (p[1] & 0x0F)));
    } else {
      out.insert(out.end(), {1, p[0], 1, p[1]});
    }
    return;
  }
  // Absolute escape: 0, count, the pixels, padded to an even number of data bytes.
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(n));
  std::size_t dataBytes;
  if (rle4) {
    for (std::size_t i = 0; i < n; i += 2) {
      std::uint8_t hi = static_cast<std::uint8_t>(p[i] << 4);
      std::uint8_t lo = i + 1 < n ? (p[i + 1] & 0x0F) : 0;
      out.push_back(hi | lo);
    }
    dataBytes = (n + 1) / 2;
  } else {
    out.insert(out.end(), p, p + n);
    dataBytes = n;
  }
  // Pads absolute data to an even length: five RLE4 pixels fill three bytes, so a zero follows.
  if (dataBytes & 1) out.push_back(0);
}

void FlushLiterals(const std::uint8_t* p, std::size_t n, bool rle4, std::vector<std::uint8_t>& out) {
  while (n > 0) {
    std::size_t piece = std::min(n, kMaxPiece);
    PutLiteralPiece(p, piece, rle4, out);
    p += piece;
    n -= piece;
  }
}

}  // namespace

void EncodeBmpRleRow(const std::uint8_t* indices, std::size_t count, int bitsPerPixel,
                     std::vector<std::uint8_t>& out) {
  const bool rle4 = bitsPerPixel == 4;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < count) {
    if (i + 1 < count && indices[i] == indices[i + 1]) {
      FlushLiterals(indices + literalStart, i - literalStart, rle4, out);
      const std::uint8_t pixel = indices[i];
      std::size_t runEnd = i + 2;
      while (runEnd < count && runEnd - i < kMaxPiece && indices[runEnd] == pixel) ++runEnd;
      out.push_back(static_cast<std::uint8_t>(runEnd - i));
      out.push_back(rle4 ? static_cast<std::uint8_t>(pixel << 4 | (pixel & 0x0F)) : pixel);
      i = runEnd;
      literalStart = i;
      continue;
    }
    ++i;
    if (i - literalStart == kLiteralFlush) {
      FlushLiterals(indices + literalStart, kLiteralFlush, rle4, out);
      literalStart = i;
    }
  }
  FlushLiterals(indices + literalStart, count - literalStart, rle4, out);
}

}  // namespace rasterra
