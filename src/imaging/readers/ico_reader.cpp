// Icons and cursors: the largest image of the directory (the deepest on ties),
// decoded to pf24RGB with an alpha channel from the alpha bytes or, where
// there are none, from the AND mask.
#include "imaging/readers/ico_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/ico_format.h"
#include "imaging/image_limits.h"
#include "imaging/readers/png_reader.h"
#include "imaging/readers/reader_raster.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "ICO";
// These are the first four bytes of the PNG signature, enough to tell a PNG entry from a DIB.
constexpr std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

// What one directory entry holds, taken from its own header where it has one.
struct Candidate {
  ByteReader data;  // the entry's bytes, clipped to the file
  bool png = false;
  // 64-bit fields hold both signed DIB sizes and unsigned 32-bit PNG sizes without loss.
  std::int64_t width = 0, height = 0;
  int bitCount = 0;
};

Candidate Inspect(const ByteReader& file, const ico::DirectoryEntry& e) {
  Candidate c;
  // The offset is clamped to the file size, so a bad offset yields an empty entry instead of a
  // pointer past the data.
  std::size_t offset = std::min<std::size_t>(e.imageOffset, file.Size());
  // Some writers store a wrong byte count; the image runs at most to the file's end.
  std::size_t size = e.bytesInRes == 0 ? 0 : file.Size() - offset;
  c.data = ByteReader(file.Data() + offset, size);
  // A width or height byte of 0 stands for 256.
  c.width = e.width ? e.width : 256;
  c.height = e.height ? e.height : 256;
  c.bitCount = e.bitCount;
  const std::uint8_t* d = c.data.Data();
  if (size >= 24 && std::memcmp(d, kPngSignature, 4) == 0) {
    c.png = true;
    // The IHDR width and height are big-endian at bytes 16 and 20, the bit depth at 24 and the
    // colour type at 25.
    c.width = LoadU32BE(d + 16);
    c.height = LoadU32BE(d + 20);
    // The depth is multiplied by the samples per pixel: 4 for colour type 6, 3 for type 2, 2 for
    // type 4 and 1 for any other. Depth 8 with type 6 gives 32. When the type byte is missing, 32
    // is assumed.
    c.bitCount = size >= 26 ? d[24] * (d[25] == 6 ? 4 : d[25] == 2 ? 3 : d[25] == 4 ? 2 : 1) : 32;
  } else if (size >= ico::kInfoHeaderSize && LoadU32LE(d) >= ico::kInfoHeaderSize) {
    // The width is read as a signed 32-bit value, so a negative DIB width stays negative.
    c.width = static_cast<std::int32_t>(LoadU32LE(d + 4));
    std::int64_t dibHeight = static_cast<std::int32_t>(LoadU32LE(d + 8));
    // The DIB height counts the colour rows and the mask rows.
    c.height = dibHeight / 2;
    c.bitCount = LoadU16LE(d + 14);
  }
  return c;
}

// Width x height for choosing the largest entry; sides beyond any readable
// image count as just too large, so forged 32-bit sizes cannot overflow.
std::int64_t ComparableArea(const Candidate& c) {
  // Capping each side at kMaxImageSide + 1 keeps the product far inside 64 bits. Negative sides
  // count as 0.
  constexpr std::int64_t kCap = std::int64_t{kMaxImageSide} + 1;
  return std::clamp<std::int64_t>(c.width, 0, kCap) * std::clamp<std::int64_t>(c.height, 0, kCap);
}

Error IcoError(ErrorCode code, const std::string& what) { return MakeError(code, std::string(kFormat) + ": " + what); }

// Decodes a DIB entry: colour rows, then the AND mask.
Status ReadDib(const Candidate& c, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
               const ReadOptions& options) {
  // The copy starts at the entry, so Seek offsets count from the start of its header. Bit count is
  // at 14 and colours used at 32.
  ByteReader in = c.data;
  std::uint32_t headerSize = 0, compression = 0, colorsUsed = 0;
  std::uint16_t bitCount = 0;
  if (!in.ReadU32LE(headerSize) || !in.Seek(14) || !in.ReadU16LE(bitCount) || !in.ReadU32LE(compression) ||
      !in.Seek(32) || !in.ReadU32LE(colorsUsed))
    return IcoError(ErrorCode::Truncated, "image header is cut short");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return IcoError(ErrorCode::Unsupported, std::to_string(bitCount) + " bits per pixel are not supported");
  if (compression != ico::kCompressionRgb && !(compression == ico::kCompressionBitfields && bitCount == 32))
    return IcoError(ErrorCode::Unsupported, "compression " + std::to_string(compression) + " is not supported");
  if (c.width <= 0 || c.height <= 0)
    return IcoError(ErrorCode::Corrupt, "image size " + std::to_string(c.width) + " x " + std::to_string(c.height));

  std::vector<TRGB> palette;
  if (bitCount <= 8) {
    // A colours-used value of 0 means a full palette, for example 16 entries for 4 bits.
    std::uint32_t entries = colorsUsed ? colorsUsed : 1u << bitCount;
    if (entries > 256) return IcoError(ErrorCode::Corrupt, "palette declares " + std::to_string(entries) + " entries, at most 256");
    if (!in.Seek(headerSize) || in.Remaining() / 4 < entries) return IcoError(ErrorCode::Truncated, "palette is cut short");
    palette.resize(entries);
    // Each entry is 4 bytes in blue, green, red, reserved order, and the first three are copied.
    for (TRGB& p : palette) {
      std::memcpy(&p, in.Current(), 3);
      in.Skip(4);
    }
  } else if (!in.Seek(headerSize + (compression == ico::kCompressionBitfields ? 12u : 0u))) {
    return IcoError(ErrorCode::Truncated, "image header is cut short");
  }

  // Sizes too large for int are clamped in the record only.
  params.Width = static_cast<int>(std::min<std::int64_t>(c.width, 0x7FFFFFFF));
  params.Height = static_cast<int>(std::min<std::int64_t>(c.height, 0x7FFFFFFF));
  params.BitsPerSample = bitCount <= 8 ? bitCount : 8;
  // 24 bits give 3 samples per pixel and 32 bits give 4.
  params.SamplesPerPixel = bitCount <= 8 ? 1 : bitCount / 8;
  params.ColorMap = palette;
  if (options.paramsOnly) return Ok();

  // Colour rows are padded to 32 bits.
  RASTERRA_TRY(CheckDeclaredImage(
      DeclaredImage{kFormat, c.width, c.height, PackedBytes((c.width * bitCount + 31) / 32 * 32, c.height, 1),
                    ceiling::kStored, in.Remaining()},
      options.maxPixels, progress));
  const int w = static_cast<int>(c.width), h = static_cast<int>(c.height);
  // Rows are padded to 4 bytes. For 20 pixels at 4 bits, 80 bits give 12 bytes, and the mask row
  // for the same width is 4 bytes.
  const std::size_t colorRowLen = (static_cast<std::size_t>(w) * bitCount + 31) / 32 * 4;
  const std::size_t maskRowLen = (static_cast<std::size_t>(w) + 31) / 32 * 4;
  const std::size_t colorBytes = colorRowLen * static_cast<std::size_t>(h);
  RASTERRA_TRY(AllocateReaderRaster(bitmap, c.width, c.height, pf24RGB, true, kFormat));
  const std::uint8_t* colors = in.Current();
  in.Skip(colorBytes);
  // The mask counts as present only when all h of its rows fit after the colour data.
  const std::uint8_t* mask = in.Remaining() / maskRowLen >= static_cast<std::size_t>(h) ? in.Current() : nullptr;

  bool anyAlpha = false;
  // At 32 bits, any non-zero alpha byte means the alpha bytes are used. If all of them are zero,
  // the mask decides instead, so such an icon does not come out fully transparent.
  if (bitCount == 32)
    for (std::size_t y = 0; y < static_cast<std::size_t>(h) && !anyAlpha; ++y)
      for (int x = 0; x < w && !anyAlpha; ++x) anyAlpha = colors[y * colorRowLen + static_cast<std::size_t>(x) * 4 + 3] != 0;
  // Icons with alpha bytes may omit the mask; every other icon takes its
  // transparency from it, so one cut short would turn transparent pixels opaque.
  if (!anyAlpha && !mask)
    return IcoError(ErrorCode::Truncated, "the AND mask is cut short: " + std::to_string(in.Remaining()) + " of " +
                                              std::to_string(maskRowLen * static_cast<std::size_t>(h)) + " bytes");

  // For 4 bits the mask is 0x0F.
  const int indexMask = bitCount <= 8 ? (1 << bitCount) - 1 : 0;  // indexed depths only
  const TRGB* pal = palette.data();
  const std::size_t palSize = palette.size();
  TImgBitmap& alphaChannel = bitmap.AlphaChannel();
  progress.Begin(h);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    const std::uint8_t* src = colors + static_cast<std::size_t>(h - 1 - y) * colorRowLen;
    const std::uint8_t* maskRow = mask ? mask + static_cast<std::size_t>(h - 1 - y) * maskRowLen : nullptr;
    std::uint8_t* dst = bitmap.ScanLine(y);
    std::uint8_t* alpha = alphaChannel.ScanLine(y);
    for (int x = 0; x < w; ++x, dst += 3) {
      if (bitCount >= 24) {
        // Pixels are 3 bytes wide at 24 bits and 4 bytes wide at 32 bits, and the first three
        // bytes are copied in stored order.
        const std::uint8_t* p = src + static_cast<std::size_t>(x) * (bitCount / 8);
        std::memcpy(dst, p, 3);
        if (anyAlpha) alpha[x] = p[3];
      } else {
        std::size_t bit = static_cast<std::size_t>(x) * bitCount;
        // Pixels are packed from the high bit down. At 4 bits, x = 0 shifts by 4 to take the high
        // nibble, and x = 1 shifts by 0 to take the low nibble.
        unsigned index = (src[bit / 8] >> (8 - bitCount - bit % 8)) & indexMask;
        // An index past the palette leaves the pixel as it was allocated.
        if (index < palSize) std::memcpy(dst, &pal[index], 3);
      }
      // A set mask bit marks a transparent pixel, read from the high bit of each byte first.
      if (!anyAlpha && maskRow && (maskRow[x >> 3] & (0x80 >> (x & 7)))) alpha[x] = 0;
    }
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

Status ReadPngEntry(const Candidate& c, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                    const ReadOptions& options) {
  ByteReader in = c.data;
  // The PNG reader fills the bitmap and the record, and its values replace anything set for the
  // directory.
  RASTERRA_TRY(ReadPngStream(in, bitmap, params, progress, options));
  if (options.paramsOnly) return Ok();
  // DIB entries come out as pf24RGB with alpha, and PNG entries are brought to the same format
  // here.
  if (bitmap.PixelFormat() != pf24RGB && !bitmap.ConvertToPixelFormat(pf24RGB))
    return IcoError(ErrorCode::OutOfMemory, "cannot convert the PNG image to 24 bits");
  if (bitmap.AlphaChannel().IsEmpty()) return IcoError(ErrorCode::OutOfMemory, "cannot allocate the alpha channel");
  return Ok();
}

}  // namespace

Status ReadIcoStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  std::uint16_t reserved = 0, type = 0, count = 0;
  if (!in.ReadU16LE(reserved) || !in.ReadU16LE(type) || !in.ReadU16LE(count))
    return IcoError(ErrorCode::Truncated, "the directory header is cut short");
  if (reserved != 0 || (type != ico::kTypeIcon && type != ico::kTypeCursor))
    return IcoError(ErrorCode::BadSignature, "not an icon or cursor directory");
  if (count == 0) return IcoError(ErrorCode::Corrupt, "the directory holds no images");
  // Dividing instead of multiplying keeps count × entry size from overflowing. This check also
  // covers the unchecked reads in the loop below.
  if (in.Remaining() / ico::kEntrySize < count)
    return IcoError(ErrorCode::Truncated, "the directory declares " + std::to_string(count) + " entries, the file holds fewer");

  Candidate best;
  bool haveBest = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    ico::DirectoryEntry e;
    in.ReadU8(e.width);
    in.ReadU8(e.height);
    in.ReadU8(e.colorCount);
    in.ReadU8(e.reserved);
    in.ReadU16LE(e.planes);
    in.ReadU16LE(e.bitCount);
    in.ReadU32LE(e.bytesInRes);
    in.ReadU32LE(e.imageOffset);
    // The reader passed in covers the whole file, so entry offsets count from its start.
    Candidate c = Inspect(in, e);
    if (c.data.Size() == 0) continue;
    const std::int64_t area = ComparableArea(c), bestArea = ComparableArea(best);
    // Larger area wins, and on a tie the greater depth wins. With strict comparisons, the first
    // entry among full equals is kept.
    if (!haveBest || area > bestArea || (area == bestArea && c.bitCount > best.bitCount)) {
      best = c;
      haveBest = true;
    }
  }
  if (!haveBest) return IcoError(ErrorCode::Corrupt, "no directory entry points at image data");
  // The count includes entries skipped for pointing at no data.
  params.ImageCount = count;
  return best.png ? ReadPngEntry(best, bitmap, params, progress, options)
                  : ReadDib(best, bitmap, params, progress, options);
}

}  // namespace rasterra
