/*
 * Writes a pf24RGB or pf1g bitmap as a Targa file at a depth chosen from the record: 1, 4 or 8
 * bits (greyscale or colour-mapped), or 24 or 32 bits, 32 when MatchingAlpha finds an alpha
 * bitmap. The header, image ID, optional colour map, rows from the top down (packed, converted or
 * RLE-coded per row), the extension area and a footer pointing to it go out in that order. The
 * record is updated too: TGA_Compressed is cleared for depths that are never RLE-coded, and
 * ColorMap receives the palette used.
 */
#include "imaging/writers/tga_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/tga_format.h"
#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/tga_rle.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

constexpr std::uint8_t kTgaColorMapEntryBits = 24;
constexpr std::size_t kMaxImageNameLength = 254;  // the ID length byte counts the terminator too
constexpr int kRatioDenominator = 10000;

void Put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// At most fieldSize - 1 bytes are copied, so the zeroed area keeps a terminator; longer text is
// cut.
void PutText(std::uint8_t* p, std::size_t fieldSize, const std::string& text) {
  std::memcpy(p, text.data(), std::min(text.size(), fieldSize - 1));
}

// A ratio as numerator / 10000, the numerator cut to 16 bits.
void PutRatio(std::uint8_t* p, double value) {
  // Example: 1.25 becomes 12500/10000; values at or below 0 give 0, and those from 6.5535 up give
  // 65535.
  const double scaled = value * kRatioDenominator;
  Put16(p, scaled <= 0 ? 0 : scaled >= 0xFFFF ? 0xFFFF : static_cast<int>(scaled));
  Put16(p + 2, kRatioDenominator);
}

void BuildExtensionArea(const TImgIOParams& params, std::uint8_t* area) {
  // Zeroing first leaves every field not set below, and the rest of each text field, zero.
  std::memset(area, 0, kTgaExtensionSize);
  Put16(area + kTgaExtOffSize, static_cast<int>(kTgaExtensionSize));
  PutText(area + kTgaExtOffAuthor, kTgaExtAuthorSize, params.TGA_Author);
  const TImgDateTime& d = params.TGA_Date;
  const int stamp[6] = {d.month, d.day, d.year, d.hour, d.minute, d.second};
  for (int i = 0; i < 6; ++i) Put16(area + kTgaExtOffDateTime + 2 * i, stamp[i]);
  PutText(area + kTgaExtOffJobName, kTgaExtJobNameSize, params.TGA_JobName);
  std::uint8_t* key = area + kTgaExtOffKeyColor;
  key[0] = 0;
  key[1] = params.TGA_KeyColor.r;
  key[2] = params.TGA_KeyColor.g;
  key[3] = params.TGA_KeyColor.b;
  PutRatio(area + kTgaExtOffAspectRatio, params.TGA_AspectRatio);
  PutRatio(area + kTgaExtOffGamma, params.TGA_Gamma);
  area[kTgaExtOffAttributesType] = 0;
}

std::uint8_t Luminance(TRGB c) {
  const GreyWeights w = ProcessGreyWeights();
  return static_cast<std::uint8_t>((w.red * c.r + w.green * c.g + w.blue * c.b) / 100);
}

}  // namespace

Status WriteTgaStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  const TImgPixelFormat format = bitmap.PixelFormat();
  // Other formats and empty bitmaps abort the progress and fail before any byte is written.
  if (bitmap.IsEmpty() || (format != pf24RGB && format != pf1g)) {
    progress.Abort();
    return MakeError(ErrorCode::Unsupported,
                     std::string("TGA: writes pf24RGB and pf1g images, not ") + PixelFormatName(format));
  }
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (width > 0xFFFF || height > 0xFFFF)
    return MakeError(ErrorCode::LimitExceeded, "TGA: " + std::to_string(width) + " x " +
                                                   std::to_string(height) +
                                                   " exceeds the 65535 pixels per side a Targa file holds");

  const TImgBitmap* alpha = MatchingAlpha(bitmap);
  int depth;
  // One sample of 1, 4 or 8 bits gives that depth; anything else writes true colour.
  if (params.SamplesPerPixel == 1 &&
      (params.BitsPerSample == 1 || params.BitsPerSample == 4 || params.BitsPerSample == 8))
    depth = params.BitsPerSample;
  else
    depth = alpha ? 32 : 24;
  // Only depths 8 and 24 are RLE-coded; the caller's flag is cleared for the rest.
  if (depth == 1 || depth == 4 || depth == 32) params.TGA_Compressed = false;
  const bool compressed = params.TGA_Compressed;
  const bool grey = depth == 8 && params.TGA_Grayscale;
  const bool colorMapped = (depth == 4 || depth == 8) && !grey;

  // Pixel sources. A pf1g image keeps black and white as entries 0 and 1.
  BilevelImage bilevel;
  IndexedRows indexed;
  const bool fromBits = format == pf1g;
  std::vector<TRGB> palette;
  // Depth 1 copies from a bilevel image. Depths 4 and 8 need indices, taken straight from pf1g
  // bits or from an indexed copy of at most 2^depth colours.
  if (depth == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "TGA: no memory for a 1-bit copy");
  } else if (depth <= 8) {
    const int entries = 1 << depth;
    if (fromBits) {
      // All entries are black except entry 1, which is white, so each bit value is its own index.
      palette.assign(static_cast<std::size_t>(entries), TRGB{});
      palette[1] = TRGB{255, 255, 255};
    } else {
      if (!indexed.Prepare(bitmap, entries))
        return MakeError(ErrorCode::OutOfMemory, "TGA: no memory for the colour-mapped copy");
      palette = indexed.Palette();
    }
    params.ColorMap = palette;
  }

  std::uint8_t header[kTgaHeaderSize];
  TgaHeader h;
  // The ID field holds the name and a NUL, so a name of at most 254 characters keeps idLength
  // within a byte.
  const std::string name = params.TGA_ImageName.substr(0, kMaxImageNameLength);
  h.idLength = static_cast<std::uint8_t>(name.size() + 1);
  h.colorMapType = colorMapped ? 1 : 0;
  h.imageType = depth == 1 || grey ? kTgaTypeGrey : colorMapped ? kTgaTypeColorMapped : kTgaTypeTrueColor;
  if (compressed) h.imageType |= kTgaTypeRleFlag;
  h.colorMapLength = colorMapped ? static_cast<std::uint16_t>(palette.size()) : 0;
  h.colorMapEntryBits = colorMapped ? kTgaColorMapEntryBits : 0;
  h.xOrigin = static_cast<std::uint16_t>(params.TGA_XPos);
  h.yOrigin = static_cast<std::uint16_t>(params.TGA_YPos);
  h.width = static_cast<std::uint16_t>(width);
  h.height = static_cast<std::uint16_t>(height);
  h.pixelDepth = static_cast<std::uint8_t>(depth);
  // Rows go out top row first; at 32 bits the low descriptor bits record 8 alpha bits.
  h.descriptor = kTgaDescTopDown | (depth == 32 ? 8 : 0);
  StoreTgaHeader(h, header);

  std::vector<std::uint8_t> lead(header, header + kTgaHeaderSize);
  lead.insert(lead.end(), name.begin(), name.end());
  lead.push_back(0);
  if (colorMapped)
    for (const TRGB& c : palette) lead.insert(lead.end(), {c.b, c.g, c.r});
  bool ok = out.Write(lead.data(), lead.size());

  const int pixelBytes = depth >= 8 ? depth / 8 : 1;
  // Example: width 10 takes (40 + 7) / 8 = 5 bytes at 4 bits and 2 bytes at 1 bit.
  const std::size_t packedLength = (static_cast<std::size_t>(width) * depth + 7) / 8;
  std::vector<std::uint8_t> row(std::max(packedLength, static_cast<std::size_t>(width)));
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> coded;
  // Grey output looks up each palette index's luminance once rather than once per pixel.
  std::uint8_t greyOf[256] = {};
  if (grey)
    for (std::size_t i = 0; i < palette.size(); ++i) greyOf[i] = Luminance(palette[i]);
  const TRGB kBlackWhite[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};

  for (int y = 0; ok && y < height; ++y) {
    // On a stop request the tail is skipped and Cancelled is returned.
    if (progress.Aborted()) break;
    const std::uint8_t* data = row.data();
    if (depth == 1) {
      std::memcpy(row.data(), bilevel.Image().ScanLine(y), packedLength);
      // Clears the padding bits of the last byte: width 13 leaves 5 bits, and 0xFF00 >> 5 = 0x7F8,
      // whose low byte is 0xF8.
      if (width & 7) row[packedLength - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
    } else if (depth <= 8) {
      const std::uint8_t* rowIndices;
      if (fromBits) {
        const std::uint8_t* bits = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) indices[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
        rowIndices = indices.data();
      } else {
        rowIndices = indexed.Row(y, indices.data());
      }
      if (depth == 4) {
        PackIndices(rowIndices, width, 4, row.data());
      } else if (grey) {
        for (int x = 0; x < width; ++x) row[x] = greyOf[rowIndices[x]];
      } else {
        data = rowIndices;
      }
    } else if (fromBits) {
      const std::uint8_t* bits = bitmap.ScanLine(y);
      std::uint8_t* p = row.data();
      for (int x = 0; x < width; ++x, p += pixelBytes) {
        // Bits are read most significant first; alpha is non-null here because depth 32 is chosen
        // only when an alpha bitmap was found.
        const TRGB c = kBlackWhite[(bits[x >> 3] >> (7 - (x & 7))) & 1];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if (depth == 32) p[3] = alpha->ScanLine(y)[x];
      }
    } else if (depth == 24) {
      data = bitmap.ScanLine(y);
    } else {
      PackRowWithAlpha(bitmap.ScanLine(y), alpha->ScanLine(y), width, row.data());
    }
    // Each row is coded alone, so no packet spans two rows.
    if (compressed) {
      coded.clear();
      EncodeTgaRleRow(data, static_cast<std::size_t>(width), static_cast<std::size_t>(pixelBytes), coded);
      ok = out.Write(coded.data(), coded.size());
    } else {
      ok = out.Write(data, depth < 8 ? packedLength : static_cast<std::size_t>(width) * pixelBytes);
    }
    // Percent of rows done, e.g. row index 49 of 200 reports 25.
    progress.Report(static_cast<int>(static_cast<std::int64_t>(y + 1) * 100 / height));
  }
  if (ok && !progress.Aborted()) {
    std::uint8_t tail[kTgaExtensionSize + kTgaFooterSize];
    // The footer records where the extension area starts, which is right after the pixel data.
    const std::uint64_t extensionOffset = out.Tell();
    BuildExtensionArea(params, tail);
    StoreTgaFooter(static_cast<std::uint32_t>(extensionOffset), tail + kTgaExtensionSize);
    ok = out.Write(tail, sizeof tail);
  }
  // A failed header, row or tail write ends as an Io error and aborts the progress.
  if (!ok || out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "TGA: " + WriteErrorText(out));
  }
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "TGA: writing was stopped");
  return Ok();
}

}  // namespace rasterra
