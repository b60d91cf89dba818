/*
 * Reads a PCX image from the reader's current position. It parses and checks the 128-byte header,
 * fills the parameter record (size, resolution, plane layout, colour map) and returns there when
 * only parameters are wanted. Otherwise it checks the declared size against the limits and
 * allocates the bitmap. It then pulls one row of plane lines at a time from PlaneLineDecoder,
 * which keeps run state across rows, and hands each row to ConvertRow, which turns it into a 1-bit
 * grey or 24-bit row using the 16-entry header map or the 256-entry map at the end of the file.
 */
#include "imaging/readers/pcx_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/image_limits.h"
#include "imaging/formats/pcx_format.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

/// The plane layouts this reader decodes.
enum class PcxLayout {
  Unsupported,
  Mono,         // 1 plane of 1 bit
  TwoBits,      // 1 plane of 2 bits (CGA): 4 colours of the header map
  Nibbles,      // 1 plane of 4 bits
  Indexed,      // 1 plane of 8 bits, the 256-colour map at the end
  Rgb,          // 3 planes of 8 bits
  Rgba,         // 4 planes of 8 bits
  BitPlanes,    // 2 to 4 planes of 1 bit (EGA): bit p of the index in plane p
};

// Planes and bits per plane pick the layout. For example, 3 planes of 1 bit give BitPlanes with 8
// colours, while 2 planes of 8 bits give Unsupported.
PcxLayout LayoutOf(const PcxHeader& h) {
  if (h.planes == 1 && h.bitsPerPixel == 1) return PcxLayout::Mono;
  if (h.planes == 1 && h.bitsPerPixel == 2) return PcxLayout::TwoBits;
  if (h.planes == 1 && h.bitsPerPixel == 4) return PcxLayout::Nibbles;
  if (h.planes == 1 && h.bitsPerPixel == 8) return PcxLayout::Indexed;
  if (h.planes == 3 && h.bitsPerPixel == 8) return PcxLayout::Rgb;
  if (h.planes == 4 && h.bitsPerPixel == 8) return PcxLayout::Rgba;
  if (h.planes >= 2 && h.planes <= 4 && h.bitsPerPixel == 1) return PcxLayout::BitPlanes;
  return PcxLayout::Unsupported;
}

/// Turns `count` red-green-blue triples into colours.
void ReadRgbTriples(const std::uint8_t* p, int count, TRGB* out) {
  // Each triple is stored in reverse order, so blue lands in the first field. This matches the
  // byte order ConvertRow writes for planar RGB pixels, which lets map entries be copied three
  // bytes at a time.
  for (int i = 0; i < count; ++i, p += 3) out[i] = TRGB{p[2], p[1], p[0]};
}

/// Decodes plane lines one row at a time. Runs may cross line and row ends,
/// so the whole image is one coded stream and a pending run carries over.
class PlaneLineDecoder {
 public:
  PlaneLineDecoder(const std::uint8_t* data, std::size_t size, bool coded)
      : m_data(data), m_size(size), m_coded(coded) {}

  /// Fills `row` with `length` bytes; false when the data ends first.
  bool NextRow(std::uint8_t* row, std::size_t length) {
    if (!m_coded) {
      // m_pos never passes m_size, so this subtraction cannot wrap.
      if (m_size - m_pos < length) return false;
      std::memcpy(row, m_data + m_pos, length);
      m_pos += length;
      return true;
    }
    std::size_t i = 0;
    while (i < length) {
      // A run left over from the previous row is spent first. A run longer than the rest of this
      // row keeps its remainder for the next call.
      if (m_runLeft > 0) {
        const std::size_t n = std::min<std::size_t>(m_runLeft, length - i);
        std::memset(row + i, m_runValue, n);
        i += n;
        m_runLeft -= n;
        continue;
      }
      if (m_pos >= m_size) return false;
      const std::uint8_t b = m_data[m_pos++];
      // A byte without all the run-flag bits set is a literal pixel byte.
      if ((b & kPcxRunFlag) != kPcxRunFlag) {
        row[i++] = b;
        continue;
      }
      // A run byte that is the last byte of the data has no value after it, so the row counts as
      // cut short.
      if (m_pos >= m_size) return false;
      // A count of 0 writes nothing, and the loop goes on to the next byte.
      m_runLeft = b & kPcxRunCountMask;
      m_runValue = m_data[m_pos++];
    }
    return true;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  bool m_coded;
  std::size_t m_pos = 0;
  std::size_t m_runLeft = 0;
  std::uint8_t m_runValue = 0;
};

/// Turns one row of plane lines into an image row (and alpha row).
void ConvertRow(PcxLayout layout, int planes, const std::uint8_t* src, std::size_t bytesPerLine, int width,
                const TRGB* headerMap, const TRGB* vgaMap, std::uint8_t* dst, std::uint8_t* alpha) {
  switch (layout) {
    case PcxLayout::Mono:
      // The plane line is already packed 1-bit pixels, first pixel in the high bit, so it is
      // copied as it is into the pf1g row.
      std::memcpy(dst, src, (static_cast<std::size_t>(width) + 7) / 8);
      break;
    case PcxLayout::TwoBits:
      for (int x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, &headerMap[(src[x >> 2] >> (6 - 2 * (x & 3))) & 0x03], 3);
      break;
    case PcxLayout::Nibbles:
      for (int x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, &headerMap[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F], 3);
      break;
    case PcxLayout::Indexed:
      for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, &vgaMap[src[x]], 3);
      break;
    case PcxLayout::Rgb:
    case PcxLayout::Rgba: {
      // The planes lie one after another in the row, each bytesPerLine long: red, green, blue,
      // then alpha for Rgba.
      const std::uint8_t* r = src;
      const std::uint8_t* g = src + bytesPerLine;
      const std::uint8_t* b = src + 2 * bytesPerLine;
      for (int x = 0; x < width; ++x, dst += 3) {
        dst[0] = b[x];
        dst[1] = g[x];
        dst[2] = r[x];
      }
      if (alpha) std::memcpy(alpha, src + 3 * bytesPerLine, static_cast<std::size_t>(width));
      break;
    }
    case PcxLayout::BitPlanes:
      for (int x = 0; x < width; ++x) {
        const int shift = 7 - (x & 7);
        unsigned index = 0;
        // Plane p supplies bit p of the index. With 4 planes the index reaches 15, and with 2
        // planes it reaches 3.
        for (int p = 0; p < planes; ++p) index |= ((src[p * bytesPerLine + (x >> 3)] >> shift) & 1u) << p;
        std::memcpy(dst + 3 * x, &headerMap[index], 3);
      }
      break;
    case PcxLayout::Unsupported:
      break;
  }
}

}  // namespace

Status ReadPcxStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  const std::uint8_t* file = in.Current();
  const std::size_t size = in.Remaining();
  if (size < kPcxHeaderSize)
    return FailRead(progress, ErrorCode::Truncated,
                    "PCX: the file of " + std::to_string(size) + " bytes is shorter than the 128-byte header");
  const PcxHeader h = ParsePcxHeader(file);
  if (h.manufacturer != kPcxManufacturer)
    return FailRead(progress, ErrorCode::BadSignature,
                    "PCX: the first byte is " + std::to_string(h.manufacturer) + ", not 10");
  if (h.bitsPerPixel > 8)
    return FailRead(progress, ErrorCode::Corrupt,
                    "PCX: " + std::to_string(h.bitsPerPixel) + " bits per pixel, at most 8");
  if (h.encoding != kPcxEncodingNone && h.encoding != kPcxEncodingRle)
    return FailRead(progress, ErrorCode::Corrupt,
                    "PCX: encoding " + std::to_string(h.encoding) + " is neither 0 nor 1");
  if (h.xMax < h.xMin || h.yMax < h.yMin)
    return FailRead(progress, ErrorCode::Corrupt,
                    "PCX: the window (" + std::to_string(h.xMin) + ", " + std::to_string(h.yMin) + ") - (" +
                        std::to_string(h.xMax) + ", " + std::to_string(h.yMax) + ") is empty");
  // The window bounds are inclusive, so xMin 0 and xMax 639 give 640 pixels.
  const int width = h.xMax - h.xMin + 1;
  const int height = h.yMax - h.yMin + 1;
  const PcxLayout layout = LayoutOf(h);

  params.Width = params.OriginalWidth = width;
  params.Height = params.OriginalHeight = height;
  // Both resolutions must be non-zero to be used. Otherwise both fall back to the default.
  const bool dpiGiven = h.horzDpi != 0 && h.vertDpi != 0;
  params.DpiX = dpiGiven ? h.horzDpi : kDefaultDpi;
  params.DpiY = dpiGiven ? h.vertDpi : kDefaultDpi;
  params.BitsPerSample = h.bitsPerPixel;
  params.SamplesPerPixel = h.planes;
  params.PCX_Version = h.version;
  params.ImageCount = 1;

  std::array<TRGB, kPcxHeaderPaletteEntries> headerMap{};
  ReadRgbTriples(file + kPcxOffPalette, kPcxHeaderPaletteEntries, headerMap.data());
  std::array<TRGB, kPcxVgaPaletteEntries> vgaMap{};
  // This also holds for 1 plane of 5 to 7 bits. Those layouts are Unsupported, yet the trailing
  // palette is still required here.
  const bool vgaPalette = h.planes == 1 && h.bitsPerPixel > 4;
  if (vgaPalette) {
    // Read from the end of the file; the marker byte before it is not required.
    if (size < kPcxHeaderSize + kPcxVgaPaletteSize)
      return FailRead(progress, ErrorCode::Truncated,
                      "PCX: the file of " + std::to_string(size) + " bytes is too short for its 256-colour palette");
    ReadRgbTriples(file + size - kPcxVgaPaletteSize, kPcxVgaPaletteEntries, vgaMap.data());
  }

  // Only 8-bit single-plane images report the 256-colour map. 24- and 32-bit images report none.
  if (vgaPalette && h.bitsPerPixel == 8) {
    params.ColorMap.assign(vgaMap.begin(), vgaMap.end());
  } else if (layout == PcxLayout::BitPlanes) {
    // The planes together make one index into the header map.
    params.ColorMap.assign(headerMap.begin(), headerMap.begin() + (1 << h.planes));
    params.BitsPerSample = h.planes;
    params.SamplesPerPixel = 1;
  } else if (h.bitsPerPixel < 8) {
    // The min keeps 8 bits from reaching past the header map, but the branch only sees 1, 2 or 4
    // bits here.
    const int entries = std::min(1 << h.bitsPerPixel, kPcxHeaderPaletteEntries);
    params.ColorMap.assign(headerMap.begin(), headerMap.begin() + entries);
  } else {
    params.ColorMap.clear();
  }
  // Parameters are returned before the layout check, so unsupported layouts still describe
  // themselves.
  if (options.paramsOnly) return Ok();

  if (layout == PcxLayout::Unsupported)
    return FailRead(progress, ErrorCode::Unsupported,
                    "PCX: " + std::to_string(h.planes) + " planes of " + std::to_string(h.bitsPerPixel) +
                        " bits are not supported");
  // One plane line must hold the width at the bits per plane. For example, 640 pixels at 1 bit
  // need 80 bytes.
  const std::size_t lineNeeded = (static_cast<std::size_t>(width) * h.bitsPerPixel + 7) / 8;
  if (h.bytesPerLine < lineNeeded)
    return FailRead(progress, ErrorCode::Corrupt,
                    "PCX: " + std::to_string(h.bytesPerLine) + " bytes per plane line cannot hold " +
                        std::to_string(width) + " pixels");

  // The coded data lies between the header and the trailing palette (and its
  // marker byte, when there is one).
  const std::uint8_t* data = file + kPcxHeaderSize;
  // The size check above guarantees this does not wrap when the trailing palette is subtracted.
  std::size_t dataSize = size - kPcxHeaderSize - (vgaPalette ? kPcxVgaPaletteSize : 0);
  if (vgaPalette && dataSize > 0 && data[dataSize - 1] == kPcxVgaPaletteMarker) --dataSize;
  // A row holds every plane line. For example, 80 bytes per line times 4 planes gives 320 bytes.
  const std::size_t rowBytes = std::size_t{h.bytesPerLine} * h.planes;
  const DeclaredImage declared{"PCX", width, height, std::uint64_t{rowBytes} * static_cast<std::uint64_t>(height),
                               h.encoding == kPcxEncodingRle ? ceiling::kPcxRle : ceiling::kStored, dataSize};
  RASTERRA_TRY(CheckDeclaredImage(declared, options.maxPixels, progress));

  // Any alpha channel the bitmap already holds is dropped, so only Rgba images end with one.
  bitmap.RemoveAlphaChannel();
  if (!bitmap.AllocateFilled(width, height, layout == PcxLayout::Mono ? pf1g : pf24RGB, 0))
    return FailRead(progress, ErrorCode::OutOfMemory,
                    "PCX: cannot allocate " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  if (layout == PcxLayout::Rgba && bitmap.AlphaChannel().IsEmpty())
    return FailRead(progress, ErrorCode::OutOfMemory, "PCX: cannot allocate the alpha channel");

  std::vector<std::uint8_t> row(rowBytes);
  PlaneLineDecoder decoder(data, dataSize, h.encoding == kPcxEncodingRle);
  progress.Begin(height);
  for (int y = 0; y < height; ++y) {
    // Cancellation is checked before each row, and again after the last one.
    if (progress.Aborted()) return ReadCancelled("PCX");
    // Any bytes left after the last row are ignored. Data that ends early fails with the row
    // number counted from 1.
    if (!decoder.NextRow(row.data(), rowBytes))
      return FailRead(progress, ErrorCode::Truncated,
                      "PCX: the image data ends in row " + std::to_string(y + 1) + " of " + std::to_string(height));
    ConvertRow(layout, h.planes, row.data(), h.bytesPerLine, width, headerMap.data(), vgaMap.data(), bitmap.ScanLine(y),
               layout == PcxLayout::Rgba ? bitmap.AlphaChannel().ScanLine(y) : nullptr);
    progress.Row();
  }
  if (progress.Aborted()) return ReadCancelled("PCX");
  return Ok();
}

}  // namespace rasterra
