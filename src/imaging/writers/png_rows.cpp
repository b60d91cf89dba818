/*
 * Applies PNG row filtering. PngRowFilter keeps the previous raw row so that Up, Average and Paeth
 * have a row above. In Adaptive mode, each row tries None first, then every other type, and keeps
 * whichever filtered bytes have the smallest sum of magnitudes as signed values. GatherPixels
 * pulls the pixels of an Adam7 pass out of a packed row and packs them again.
 */
#include "imaging/writers/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rasterra {

namespace {

// For example, a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5 and pc = 0, so c is returned.
// Ties favour a, then b.
inline std::uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The filtered bytes of one type; the first `bpp` bytes have no left neighbour.
void Apply(PngFilter type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
           std::uint8_t* out) {
  // Taking the minimum keeps rows shorter than one pixel within bounds.
  const std::size_t head = std::min(bpp, n);
  switch (type) {
    case PngFilter::Sub:
      std::memcpy(out, row, head);
      // The byte cast makes the difference wrap modulo 256.
      for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      break;
    case PngFilter::Up:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      break;
    case PngFilter::Average:
      // With no left neighbour, the left value counts as 0, so the prediction is just half the
      // byte above.
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
      break;
    case PngFilter::Paeth:
      // With the left and upper-left values at 0, Paeth predicts the byte above, so these bytes
      // are filtered the same way as Up.
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
      break;
    default:
      std::memcpy(out, row, n);
  }
}

// The bytes taken as signed values and summed by size: small sums compress well.
std::size_t Cost(const std::uint8_t* bytes, std::size_t n) {
  std::size_t sum = 0;
  // For example, byte 255 counts as 1 (it is -1) and 128 counts as 128.
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return sum;
}

// The type byte each filter has in the file.
std::uint8_t TypeByte(PngFilter type) {
  switch (type) {
    case PngFilter::Sub: return 1;
    case PngFilter::Up: return 2;
    case PngFilter::Average: return 3;
    case PngFilter::Paeth: return 4;
    default: return 0;
  }
}

}  // namespace

// A pixelBytes of at least 1 makes sub-byte depths compare each byte with the one before it.
PngRowFilter::PngRowFilter(PngFilter filter, std::size_t rowBytes, int pixelBytes)
    : m_filter(filter),
      m_rowBytes(rowBytes),
      m_pixelBytes(static_cast<std::size_t>(std::max(pixelBytes, 1))),
      m_prior(rowBytes, 0),
      m_trial(filter == PngFilter::Adaptive ? rowBytes : 0) {}

void PngRowFilter::Restart() { std::fill(m_prior.begin(), m_prior.end(), 0); }

void PngRowFilter::Filter(const std::uint8_t* row, std::uint8_t* out) {
  if (m_filter != PngFilter::Adaptive) {
    out[0] = TypeByte(m_filter);
    Apply(m_filter, row, m_prior.data(), m_rowBytes, m_pixelBytes, out + 1);
  } else {
    // None is the baseline, and another type must cost strictly less to replace it, so ties keep
    // the earlier type.
    out[0] = 0;
    std::memcpy(out + 1, row, m_rowBytes);
    std::size_t best = Cost(out + 1, m_rowBytes);
    for (PngFilter type : {PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
      Apply(type, row, m_prior.data(), m_rowBytes, m_pixelBytes, m_trial.data());
      const std::size_t cost = Cost(m_trial.data(), m_rowBytes);
      if (cost < best) {
        best = cost;
        out[0] = TypeByte(type);
        std::memcpy(out + 1, m_trial.data(), m_rowBytes);
      }
    }
  }
  // Only types that read the row above keep it up to date. None and Sub never read it.
  if (m_filter != PngFilter::None && m_filter != PngFilter::Sub) std::memcpy(m_prior.data(), row, m_rowBytes);
}

void GatherPixels(const std::uint8_t* row, int width, int bitsPerPixel, int x0, int dx, std::uint8_t* out) {
  if (bitsPerPixel >= 8) {
    const std::size_t bytes = static_cast<std::size_t>(bitsPerPixel / 8);
    // Byte-aligned pixels are copied whole.
    for (int x = x0; x < width; x += dx, out += bytes) std::memcpy(out, row + x * bytes, bytes);
    return;
  }
  const int perByte = 8 / bitsPerPixel;
  const int mask = (1 << bitsPerPixel) - 1;
  int filled = 0;
  std::uint8_t acc = 0;
  for (int x = x0; x < width; x += dx) {
    // For example, 2-bit pixels at x = 5: perByte = 4, 5 % 4 = 1, so shift = 8 - 2 * 2 = 4.
    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
    acc = static_cast<std::uint8_t>(acc << bitsPerPixel | ((row[x / perByte] >> shift) & mask));
    if (++filled == perByte) {
      *out++ = acc;
      filled = 0;
      acc = 0;
    }
  }
  // A partial last byte is left-aligned with zero low bits. For example, three 1-bit pixels are
  // shifted left by 5.
  if (filled > 0) *out = static_cast<std::uint8_t>(acc << (8 - filled * bitsPerPixel));
}

}  // namespace rasterra
