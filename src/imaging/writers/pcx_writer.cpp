/*
 * Writes a bitmap as a PCX file at 1, 4, 8 or 24 bits per pixel. The depth comes from the record,
 * and each depth gets its own source: a 1-bit copy, colour-mapped rows, or a 24-bit image split
 * into red, green and blue planes. The header is filled in and written first. Then each row goes
 * out raw or run-length coded one plane line at a time. An 8-bit image also gets its palette after
 * the pixels. A failed write is reported as an I/O error ahead of a cancel.
 */
#include "imaging/writers/pcx_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/pcx_format.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/pcx_rle.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// Lowering SamplesPerPixel to this value means 8 bits by 3 samples gives depth 24.
constexpr int kMaxSamplesPerPixel = 3;

// The header palette holds three bytes per entry, so entry i starts at byte 3 * i.
void SetHeaderColour(PcxHeader& header, int index, TRGB c) {
  header.palette[3 * index] = c.r;
  header.palette[3 * index + 1] = c.g;
  header.palette[3 * index + 2] = c.b;
}

// DPI values below 0 become 0, and values above 65535 become 65535.
std::uint16_t Clamp16(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); }

}  // namespace

Status WritePcxStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    progress.Abort();
    return MakeError(ErrorCode::Internal, "PCX: no image to write");
  }
  // This changes the caller's record in place.
  if (params.SamplesPerPixel > kMaxSamplesPerPixel) params.SamplesPerPixel = kMaxSamplesPerPixel;
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  // One bit per sample gives depth 1 whatever the sample count. For example, 8 x 3 = 24 and 4 x 1
  // = 4, while 2 x 1 = 2 is rejected below.
  const int depth = params.BitsPerSample == 1 ? 1 : params.BitsPerSample * params.SamplesPerPixel;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    return MakeError(ErrorCode::Unsupported,
                     "PCX: " + std::to_string(depth) + " bits per pixel, only 1, 4, 8 and 24 are written");
  // xMax and yMax store the side minus one in 16 bits, so 65536 still fits as 0xFFFF.
  if (width > 0x10000 || height > 0x10000)
    return MakeError(ErrorCode::LimitExceeded, "PCX: " + std::to_string(width) + " x " +
                                                   std::to_string(height) +
                                                   " exceeds the 65536 pixels per side a PCX file holds");

  const int planes = depth == 24 ? 3 : 1;
  const int bitsPerPlanePixel = depth == 24 ? 8 : depth;
  // For example, width 100 at 1 bit gives (100 + 7) / 8 = 13 bytes, and at 4 bits gives 50.
  const std::size_t dataLength = (static_cast<std::size_t>(width) * bitsPerPlanePixel + 7) / 8;
  // The line length is rounded up to even: 13 becomes 14, while 50 stays 50.
  const std::size_t bytesPerLine = (dataLength + 1) & ~std::size_t{1};
  // Width 65536 at 8 bits per plane gives 65536 bytes, which this check rejects.
  if (bytesPerLine > 0xFFFF)
    return MakeError(ErrorCode::LimitExceeded,
                     "PCX: " + std::to_string(bytesPerLine) + " bytes per line exceed the 16-bit field");

  PcxHeader header;
  header.version = static_cast<std::uint8_t>(params.PCX_Version);
  header.encoding = params.PCX_Compression ? kPcxEncodingRle : kPcxEncodingNone;
  header.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPlanePixel);
  header.xMax = static_cast<std::uint16_t>(width - 1);
  header.yMax = static_cast<std::uint16_t>(height - 1);
  header.horzDpi = Clamp16(params.DpiX);
  header.vertDpi = Clamp16(params.DpiY);
  header.planes = static_cast<std::uint8_t>(planes);
  header.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  // A 24-bit file carries no palette, so it gets palette type 0.
  header.paletteType = depth == 24 ? 0 : kPcxPaletteColourOrMono;

  BilevelImage bilevel;
  IndexedRows indexed;
  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = nullptr;
  if (depth == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "PCX: no memory for a 1-bit copy");
    SetHeaderColour(header, 0, bilevel.Color(0));
    SetHeaderColour(header, 1, bilevel.Color(1));
  } else if (depth <= 8) {
    // Depth 4 asks for 16 colours and depth 8 for 256.
    if (!indexed.Prepare(bitmap, 1 << depth))
      return MakeError(ErrorCode::OutOfMemory, "PCX: no memory for the colour-mapped copy");
    // A 4-bit palette goes in the header. An 8-bit palette is written after the pixel data
    // instead.
    if (depth == 4)
      for (int i = 0; i < kPcxHeaderPaletteEntries; ++i) SetHeaderColour(header, i, indexed.Palette()[i]);
  } else {
    rgb = Rgb24Image(bitmap, rgbCopy);
    // A null result from Rgb24Image is reported as a lack of memory.
    if (!rgb) return MakeError(ErrorCode::OutOfMemory, "PCX: no memory for a 24-bit copy");
  }

  std::uint8_t headerBytes[kPcxHeaderSize];
  StorePcxHeader(header, headerBytes);
  // The header goes out before any row. From here on, ok carries any write failure to the checks
  // at the end.
  bool ok = out.Write(headerBytes, sizeof headerBytes);

  // Holds one line per plane, each bytesPerLine long. Rows fill only the first dataLength bytes,
  // so the padding stays zero.
  std::vector<std::uint8_t> plane(bytesPerLine * planes, 0);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> coded;
  // In the worst case every byte is 0xC0 or above and codes as two bytes.
  coded.reserve(bytesPerLine * planes * 2);
  for (int y = 0; ok && y < height; ++y) {
    // The product is taken in 64 bits so y * 100 cannot overflow. For example, row 50 of 200
    // reports 25.
    progress.Report(static_cast<int>(static_cast<std::int64_t>(y) * 100 / height));
    // Stopping here leaves the pixel data incomplete; the function then returns Cancelled.
    if (progress.Aborted()) break;
    if (depth == 1) {
      std::memcpy(plane.data(), bilevel.Image().ScanLine(y), dataLength);
      // Clears the bits past the last pixel. For width 10, width & 7 = 2 and 0xFF00 >> 2 = 0x3FC0,
      // which becomes 0xC0 as a byte and keeps the top two bits.
      if (width & 7) plane[dataLength - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
    } else if (depth == 4) {
      // Two 4-bit indices are packed into each byte.
      PackIndices(indexed.Row(y, indices.data()), width, 4, plane.data());
    } else if (depth == 8) {
      std::memcpy(plane.data(), indexed.Row(y, indices.data()), dataLength);
    } else {
      // Three planes: red, then green, then blue.
      const std::uint8_t* in = rgb->ScanLine(y);
      std::uint8_t* red = plane.data();
      std::uint8_t* green = red + bytesPerLine;
      std::uint8_t* blue = green + bytesPerLine;
      // The scanline bytes come in blue, green, red order, so in[2] is the red sample.
      for (int x = 0; x < width; ++x, in += 3) {
        blue[x] = in[0];
        green[x] = in[1];
        red[x] = in[2];
      }
    }
    if (params.PCX_Compression) {
      coded.clear();
      // Each plane is coded on its own and padded to bytesPerLine, which keeps the planes of a
      // line aligned for a decoder.
      for (int p = 0; p < planes; ++p) EncodePcxLine(plane.data() + p * bytesPerLine, dataLength, bytesPerLine, coded);
      ok = out.Write(coded.data(), coded.size());
    } else {
      ok = out.Write(plane.data(), plane.size());
    }
  }
  // The palette is skipped after a failed write or a cancel.
  if (ok && depth == 8 && !progress.Aborted()) {
    // The marker byte is followed by one R, G, B triple per entry.
    std::uint8_t palette[1 + kPcxVgaPaletteSize];
    palette[0] = kPcxVgaPaletteMarker;
    for (int i = 0; i < kPcxVgaPaletteEntries; ++i) {
      const TRGB& c = indexed.Palette()[i];
      palette[1 + 3 * i] = c.r;
      palette[2 + 3 * i] = c.g;
      palette[3 + 3 * i] = c.b;
    }
    ok = out.Write(palette, sizeof palette);
  }
  // out.Failed() also catches errors that the last Write did not report.
  if (!ok || out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "PCX: " + WriteErrorText(out));
  }
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "PCX: writing was stopped");
  return Ok();
}

}  // namespace rasterra
