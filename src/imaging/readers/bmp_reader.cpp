/*
 * Decodes a BMP stream into a bitmap and fills the parameter record from its headers.
 * ReadBmpStream first runs ReadHeaders, which parses the file header, info header, colour table
 * and channel masks into a BmpLayout and leaves the reader at the pixel data. It then checks the
 * declared size, picks a pixel format, allocates the bitmap and hands off to DecodeRle or
 * DecodeUncompressed. Both decoders share RowDecoder for palette lookup and mask extraction, and
 * ImageRow to turn file rows into image rows; file rows are bottom-up unless the height is
 * negative. Progress is begun with the row count before either decoder reports rows.
 */
#include "imaging/readers/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <type_traits>

#include "imaging/formats/bmp_format.h"
#include "imaging/image_limits.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

/// One colour field of a bit-field pixel, widened to 8 bits by repeating its
/// bits (so a full field is 255 whatever its width).
struct BitField {
  // A zero mask makes the field read as 0 for every pixel, since low and bits stay 0 and
  // widened[0] is 0.
  std::uint32_t mask = 0;
  int low = 0;   // position of the field's lowest bit
  int bits = 0;  // width from the lowest to the highest set bit
  std::array<std::uint8_t, 256> widened{};  // fields of up to 8 bits

  explicit BitField(std::uint32_t m = 0) : mask(m) {
    // The bit-scan builtins are undefined for zero, hence the early return for an empty mask.
    if (m == 0) return;
    low = __builtin_ctz(m);
    // Bits counts any gaps inside the mask too: 0x0F0 gives low 4 and bits 4, and 0x900 gives low
    // 8 and bits 4.
    bits = 32 - __builtin_clz(m) - low;
    if (bits > 8) return;
    for (unsigned v = 0; v < (1u << bits); ++v) {
      unsigned out = v << (8 - bits);
      // Each pass ORs the already filled bits in below themselves, doubling the filled width until
      // the byte is full. For the 5-bit value 0x10, 0x80 becomes 0x84. For the 3-bit value 5, 0xA0
      // becomes 0xB4 and then 0xB6, the pattern 101 repeated.
      for (int filled = bits; filled < 8; filled *= 2) out |= out >> filled;
      widened[v] = static_cast<std::uint8_t>(out);
    }
  }
  std::uint8_t Extract(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> low;
    // Fields wider than 8 bits keep their top 8 bits, so a 10-bit 0x3FF gives 0xFF. The & 0xFF
    // keeps the lookup within the 256-entry table.
    return bits <= 8 ? widened[v & 0xFF] : static_cast<std::uint8_t>(v >> (bits - 8));
  }
};

/// Everything the headers say about the pixels.
struct BmpLayout {
  BmpInfoHeader info;
  int width = 0;
  int height = 0;
  // Set from a negative stored height; file rows then run from the top.
  bool topDown = false;
  std::array<TRGB, 256> lut{};  // colour table; indices past it stay black
  std::uint32_t colourCount = 0; // entries the file's colour table holds
  std::uint32_t masks[4] = {};   // red, green, blue, alpha
  bool greyPixels16 = false;     // a mask of all ones: 16-bit grey samples
};

// Matches exactly the run-length pairs Decodable accepts, so after that check any layout that is
// not RLE is read as packed rows.
bool IsRle(const BmpLayout& layout) {
  return (layout.info.compression == kBmpCompressionRle8 && layout.info.bitCount == 8) ||
         (layout.info.compression == kBmpCompressionRle4 && layout.info.bitCount == 4) ||
         (layout.info.compression == kBmpCompressionRle24 && layout.info.bitCount == 24);
}

bool Decodable(const BmpInfoHeader& info) {
  switch (info.compression) {
    case kBmpCompressionNone:
      return info.bitCount == 1 || info.bitCount == 2 || info.bitCount == 4 || info.bitCount == 8 ||
             info.bitCount == 16 || info.bitCount == 24 || info.bitCount == 32;
    case kBmpCompressionRle8:
      return info.bitCount == 8;
    case kBmpCompressionRle4:
      return info.bitCount == 4;
    case kBmpCompressionRle24:
      return info.bitCount == 24;
    case kBmpCompressionBitFields:
    case kBmpCompressionAlphaBitFields:
      // Bit fields are accepted only at 16 or 32 bits, the two depths whose decoders apply the
      // masks.
      return info.bitCount == 16 || info.bitCount == 32;
    default:
      return false;
  }
}

std::string Bytes(std::size_t n) { return std::to_string(n) + " bytes"; }

/// Reads the file header, the info header, the colour table and the masks, and
/// leaves `in` at the pixel data.
Status ReadHeaders(ByteReader& in, BmpLayout& layout, TImgIOParams& params, TImgProgress& progress) {
  // Offsets in the file header count from the signature, so this position is kept for the seek to
  // the pixel data.
  const std::size_t start = in.Tell();
  std::uint8_t fileHeader[kBmpFileHeaderSize];
  if (!in.Read(fileHeader, sizeof fileHeader))
    return FailRead(progress, ErrorCode::Truncated,
                    "BMP: the file of " + Bytes(in.Size()) + " ends inside the 14-byte file header");
  if (fileHeader[0] != kBmpSignature[0] || fileHeader[1] != kBmpSignature[1])
    return FailRead(progress, ErrorCode::BadSignature, "BMP: the file does not start with \"BM\"");
  const BmpFileHeader file = ParseBmpFileHeader(fileHeader);

  std::uint32_t headerSize = 0;
  if (!in.ReadU32LE(headerSize))
    return FailRead(progress, ErrorCode::Truncated, "BMP: the file ends before the info header");
  if (headerSize != kBmpCoreHeaderSize && headerSize < 16)
    return FailRead(progress, ErrorCode::Corrupt,
                    "BMP: info header of " + Bytes(headerSize) + " is too small");
  const std::uint32_t parsed = std::min(headerSize, kBmpMaxParsedHeaderSize);
  std::uint8_t header[kBmpMaxParsedHeaderSize] = {};
  // The size word has already been consumed, so it is written back into the first four bytes and
  // ParseBmpInfoHeader sees the header from offset 0. Bytes beyond the buffer are skipped, and
  // fields a shorter header lacks stay zero.
  for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(headerSize >> (8 * i));
  if (!in.Read(header + 4, parsed - 4) || !in.Skip(headerSize - parsed))
    return FailRead(progress, ErrorCode::Truncated,
                    "BMP: the file ends inside the info header of " + Bytes(headerSize));
  const bool core = headerSize == kBmpCoreHeaderSize;
  BmpInfoHeader& info = layout.info;
  info = ParseBmpInfoHeader(header, headerSize);

  if (info.width < 0)
    return FailRead(progress, ErrorCode::Corrupt,
                    "BMP: negative width " + std::to_string(info.width));
  layout.width = info.width;
  layout.topDown = info.height < 0;
  // The height is negated in 64 bits so the most negative 32-bit height cannot overflow; a stored
  // -100 gives a top-down image 100 rows high.
  const std::int64_t height = layout.topDown ? -std::int64_t{info.height} : info.height;
  if (height > kMaxImageSide)
    return FailRead(progress, ErrorCode::LimitExceeded,
                    "BMP: height " + std::to_string(height) + " exceeds the reader's limit");
  layout.height = static_cast<int>(height);

  // The core header maps to 2, the plain info header to 1, the OS/2 second version to 3 and any
  // other size to 0.
  params.BMP_Version = core ? 2 : headerSize == kBmpInfoHeaderSize ? 1 : headerSize == kBmpOs2V2HeaderSize ? 3 : 0;
  // RLE8 and RLE4 give 1 at any depth, RLE24 only at 24 bits; bit fields and uncompressed data
  // give 0.
  params.BMP_Compression = info.compression == kBmpCompressionRle8 || info.compression == kBmpCompressionRle4 ||
                                    (info.compression == kBmpCompressionRle24 && info.bitCount == 24)
                                ? 1
                                : 0;
  params.Width = params.OriginalWidth = layout.width;
  params.Height = params.OriginalHeight = layout.height;
  params.ImageCount = 1;
  // A resolution of 0 (or a nonsensical negative one) means "not stated".
  auto dpi = [](std::int32_t ppm) {
    int v = BmpDpiFromPixelsPerMetre(ppm);
    return v > 0 ? v : kDefaultDpi;
  };
  // Core headers carry no resolution fields.
  params.DpiX = core ? kDefaultDpi : dpi(info.xPixelsPerMetre);
  params.DpiY = core ? kDefaultDpi : dpi(info.yPixelsPerMetre);
  SetPackedSampleLayout(info.bitCount, params);

  // Colour table.
  std::uint32_t colours = 0;
  // A core header always has a full table for depths up to 8. Otherwise colorsUsed is taken when
  // it is 1..256, and a zero or larger count falls back to 2^bitCount. Depths above 8 read no
  // table: bitCount 4 with colorsUsed 0 or 300 reads 16 entries, and bitCount 24 with colorsUsed
  // 10 reads none.
  if (core) {
    colours = info.bitCount <= 8 ? 1u << info.bitCount : 0;
  } else {
    colours = info.colorsUsed >= 257 ? 0 : info.colorsUsed;
    if (colours == 0 && info.bitCount <= 8) colours = 1u << info.bitCount;
    if (info.bitCount > 8) colours = 0;
  }
  // Core entries take three bytes and the others four; only the first three bytes of each entry
  // are used.
  const std::size_t entrySize = core ? kBmpCoreColorSize : kBmpInfoColorSize;
  // The whole table is checked once, so the entries can be read straight from Current() before the
  // single Skip.
  if (in.Remaining() < colours * entrySize)
    return FailRead(progress, ErrorCode::Truncated,
                    "BMP: the colour table of " + std::to_string(colours) +
                        " entries runs past the end of the file");
  params.ColorMap.assign(colours, TRGB{});
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::uint8_t* e = in.Current() + i * entrySize;
    params.ColorMap[i] = TRGB{e[0], e[1], e[2]};
    // Only the first 256 entries reach the lookup table used for decoding.
    if (i < layout.lut.size()) layout.lut[i] = params.ColorMap[i];
  }
  layout.colourCount = colours;
  in.Skip(colours * entrySize);

  // Masks: inside headers of 52 bytes or more (except OS/2's 64-byte one),
  // else in the words that follow the header.
  const bool bitFields = info.compression == kBmpCompressionBitFields ||
                         info.compression == kBmpCompressionAlphaBitFields;
  if (bitFields) {
    const int count = info.compression == kBmpCompressionAlphaBitFields ? 4 : 3;
    // Inside the header the alpha mask is loaded only when the header reaches 56 bytes. When the
    // masks are read from words, plain bit fields read three, so alpha stays 0 and no alpha
    // channel is made.
    if (headerSize >= 52 && headerSize != kBmpOs2V2HeaderSize) {
      for (int i = 0; i < 3; ++i) layout.masks[i] = LoadU32LE(header + 40 + 4 * i);
      if (headerSize >= 56) layout.masks[3] = LoadU32LE(header + 52);
    } else {
      for (int i = 0; i < count; ++i)
        if (!in.ReadU32LE(layout.masks[i]))
          return FailRead(progress, ErrorCode::Truncated, "BMP: the file ends inside the bit-field masks");
    }
  } else if (info.bitCount == 16) {
    // Uncompressed 16- and 32-bit pixels get fixed masks, so the same extraction path decodes
    // them.
    layout.masks[0] = kBmpDefaultRedMask16;
    layout.masks[1] = kBmpDefaultGreenMask16;
    layout.masks[2] = kBmpDefaultBlueMask16;
  } else if (info.bitCount == 32) {
    layout.masks[0] = 0x00FF0000;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x000000FF;
    // The default 32-bit layout has an alpha mask in the top byte. DecodeUncompressed keeps the
    // resulting channel only when it is neither all 0 nor all 255.
    layout.masks[3] = 0xFF000000;
  }
  // An all-ones colour mask on 16-bit data marks the whole sample as grey, and Decode16 then
  // ignores the masks.
  layout.greyPixels16 = info.bitCount == 16 && (layout.masks[0] == 0xFFFFFFFF ||
                                                 layout.masks[1] == 0xFFFFFFFF ||
                                                 layout.masks[2] == 0xFFFFFFFF);

  // An offset of 0 leaves the reader right after the masks. Otherwise the sum is checked for
  // overflow and the seek for the end of the data.
  if (file.pixelOffset != 0) {
    auto target = CheckedAdd<std::size_t>(start, file.pixelOffset);
    if (!target || !in.Seek(*target))
      return FailRead(progress, ErrorCode::Corrupt,
                      "BMP: pixel data offset " + std::to_string(file.pixelOffset) +
                          " lies past the end of the " + Bytes(in.Size() - start) + " file");
  }
  return Ok();
}

/// Decodes one uncompressed file row into an image row.
class RowDecoder {
 public:
  // The four BitField tables are built once, so each row only indexes them; alpha is null when no
  // alpha channel is wanted.
  RowDecoder(const BmpLayout& layout, TImgBitmap& bitmap, TImgBitmap* alpha)
      : m_layout(layout),
        m_bitmap(bitmap),
        m_alpha(alpha),
        m_red(layout.masks[0]),
        m_green(layout.masks[1]),
        m_blue(layout.masks[2]),
        m_alphaField(layout.masks[3]) {}

  // srcLen is what remains of the data from this row on; only the 1-bit case uses it to bound the
  // copy.
  void Decode(const std::uint8_t* src, std::size_t srcLen, int y) {
    const int w = m_layout.width;
    std::uint8_t* dst = m_bitmap.ScanLine(y);
    switch (m_layout.info.bitCount) {
      case 1:
        // 1-bit rows go into the pf1g bitmap as packed bits without palette lookup.
        std::memcpy(dst, src, std::min(srcLen, m_bitmap.RowLen()));
        break;
      case 2:
        // Four pixels per byte, leftmost in the high bits: column 5 reads byte 1 shifted right by
        // 4.
        for (int x = 0; x < w; ++x) Put(dst, x, (src[x >> 2] >> (6 - 2 * (x & 3))) & 0x03);
        break;
      case 4:
        // Even columns take the high nibble.
        for (int x = 0; x < w; ++x) Put(dst, x, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        break;
      case 8:
        if (m_bitmap.PixelFormat() == pf8p) {
          std::memcpy(dst, src, static_cast<std::size_t>(w));
        } else {
          for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, &m_layout.lut[src[x]], 3);
        }
        break;
      case 16:
        Decode16(src, dst, w);
        break;
      case 24:
        // Rows are copied as stored, blue first, the same order in which Decode16 and Decode32
        // write their bytes.
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 3);
        break;
      case 32:
        Decode32(src, dst, y, w);
        break;
      default:
        break;
    }
  }

  /// Writes palette index `index` at column x (colour or index image).
  void Put(std::uint8_t* row, int x, unsigned index) const {
    if (m_bitmap.PixelFormat() == pf8p)
      row[x] = static_cast<std::uint8_t>(index);
    else
      std::memcpy(row + 3 * x, &m_layout.lut[index & 0xFF], 3);
  }

  // These are meaningful only after every row has been decoded, and only rows written to an alpha
  // channel update them.
  bool AlphaAllZero() const { return !m_alphaNonZero; }
  bool AlphaAllOpaque() const { return !m_alphaNotOpaque; }

 private:
  void Decode16(const std::uint8_t* src, std::uint8_t* dst, int w) {
    // Grey samples are little-endian, so 8-bit and RGB targets keep only the second, high byte.
    if (m_layout.greyPixels16) {
      const TImgPixelFormat f = m_bitmap.PixelFormat();
      for (int x = 0; x < w; ++x) {
        if (f == pf16g) {
          dst[2 * x] = src[2 * x];
          dst[2 * x + 1] = src[2 * x + 1];
        } else if (f == pf8g) {
          dst[x] = src[2 * x + 1];
        } else {
          std::memset(dst + 3 * x, src[2 * x + 1], 3);
        }
      }
      return;
    }
    for (int x = 0; x < w; ++x, src += 2, dst += 3) {
      const std::uint32_t v = LoadU16LE(src);
      dst[0] = m_blue.Extract(v);
      dst[1] = m_green.Extract(v);
      dst[2] = m_red.Extract(v);
    }
  }

  void Decode32(const std::uint8_t* src, std::uint8_t* dst, int y, int w) {
    std::uint8_t* a = m_alpha ? m_alpha->ScanLine(y) : nullptr;
    // With the default masks the bytes are already blue, green, red and are copied without
    // extraction; alpha still goes through its field.
    const bool plain = m_layout.masks[0] == 0x00FF0000 && m_layout.masks[1] == 0x0000FF00 &&
                       m_layout.masks[2] == 0x000000FF;
    for (int x = 0; x < w; ++x, src += 4, dst += 3) {
      const std::uint32_t v = LoadU32LE(src);
      if (plain) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else {
        dst[0] = m_blue.Extract(v);
        dst[1] = m_green.Extract(v);
        dst[2] = m_red.Extract(v);
      }
      if (a) {
        const std::uint8_t value = m_alphaField.Extract(v);
        a[x] = value;
        m_alphaNonZero |= value != 0;
        m_alphaNotOpaque |= value != 255;
      }
    }
  }

  const BmpLayout& m_layout;
  TImgBitmap& m_bitmap;
  TImgBitmap* m_alpha;
  BitField m_red, m_green, m_blue, m_alphaField;
  bool m_alphaNonZero = false;
  bool m_alphaNotOpaque = false;
};

// Bottom-up files store the last image row first: with height 4, file row 0 becomes image row 3.
int ImageRow(const BmpLayout& layout, int fileRow) {
  return layout.topDown ? fileRow : layout.height - 1 - fileRow;
}

Status DecodeUncompressed(ByteReader& in, const BmpLayout& layout, std::size_t rowLen,
                          TImgBitmap& bitmap, bool ignoreAlpha, TImgProgress& progress) {
  TImgBitmap* alpha = nullptr;
  // Alpha is decoded only for 32-bit pixels with a nonzero alpha mask and when the caller has not
  // asked to ignore it.
  if (layout.info.bitCount == 32 && layout.masks[3] != 0 && !ignoreAlpha) alpha = &bitmap.AlphaChannel();
  RowDecoder decoder(layout, bitmap, alpha);
  const std::uint8_t* data = in.Current();
  const std::size_t available = in.Remaining();
  // Rows are read in place from the buffer at k times rowLen, the padded row length.
  for (int k = 0; k < layout.height; ++k) {
    const std::size_t offset = static_cast<std::size_t>(k) * rowLen;
    decoder.Decode(data + offset, std::min(rowLen, available - offset), ImageRow(layout, k));
    progress.Row();
    if (progress.Aborted()) return ReadCancelled("BMP");
  }
  // Advances past the rows actually read, never beyond the available data.
  in.Skip(std::min(available, rowLen * static_cast<std::size_t>(layout.height)));
  // An all-zero channel would hide the whole image and an all-255 one carries nothing, so either
  // one is dropped.
  if (alpha && (decoder.AlphaAllZero() || decoder.AlphaAllOpaque())) bitmap.RemoveAlphaChannel();

  // A two-entry table of white, then black stores white as 0; the image's 1 is white.
  if (layout.info.bitCount == 1 && bitmap.PixelFormat() == pf1g) {
    const TRGB white{255, 255, 255}, black{0, 0, 0};
    // Only this exact table is inverted; any other two-entry table leaves the bits as stored.
    if (layout.colourCount == 2 && layout.lut[0] == white && layout.lut[1] == black) {
      for (int y = 0; y < layout.height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t i = 0; i < bitmap.RowLen(); ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      }
    }
  }
  return Ok();
}

/// Decodes RLE8, RLE4 or RLE24 data that runs to the end of `in`.
Status DecodeRle(ByteReader& in, const BmpLayout& layout, TImgBitmap& bitmap, TImgProgress& progress) {
  const int bitCount = layout.info.bitCount;
  const bool rle4 = bitCount == 4, rle24 = bitCount == 24;
  const std::size_t pixelBytes = rle24 ? 3 : 1;
  const int w = layout.width, h = layout.height;
  // Used only for its Put palette lookup; no alpha is written for run-length data.
  RowDecoder put(layout, bitmap, nullptr);
  const std::uint8_t* p = in.Current();
  const std::uint8_t* const end = p + in.Remaining();
  // x is the column and k the file row; row points at k's image row and only nextRows moves it.
  int x = 0, k = 0;
  std::uint8_t* row = bitmap.ScanLine(ImageRow(layout, 0));
  // Advances up to `rows` rows without passing h, reporting each one; returns false once progress
  // is aborted.
  auto nextRows = [&](int rows) -> bool {
    for (int i = 0; i < rows && k < h; ++i) {
      ++k;
      progress.Row();
    }
    // Past the last row the pointer is left as it is, and the main loop ends because k equals h.
    if (k < h) row = bitmap.ScanLine(ImageRow(layout, k));
    return !progress.Aborted();
  };
  auto truncated = [&]() -> Error {
    return FailRead(progress, ErrorCode::Truncated,
                    "BMP: run-length data ends in row " + std::to_string(k + 1) + " of " +
                        std::to_string(h));
  };
  // Writes `n` pixels from column x: the i-th from `pixel(i)`, an index or
  // (RLE24) the address of a blue-green-red triple.
  auto write = [&](int n, auto pixel) {
    // Pixels beyond the row's width are dropped rather than wrapped to the next row.
    n = std::min(n, w - x);
    for (int i = 0; i < n; ++i) {
      // The branch is chosen at compile time by what pixel returns: an address means a 3-byte
      // RLE24 colour copied as is, and an index goes through Put.
      if constexpr (std::is_pointer_v<decltype(pixel(0))>)
        std::memcpy(row + 3 * (x + i), pixel(i), 3);
      else
        put.Put(row, x + i, pixel(i));
    }
  };

  while (k < h) {
    if (end - p < 2) {
      // Some writers leave out the final end-of-line and end-of-bitmap codes.
      if (k == h - 1 && x >= w) break;
      return truncated();
    }
    // A nonzero first byte is an encoded run; a zero byte introduces an escape chosen by the
    // second.
    const unsigned count = p[0], value = p[1];
    if (count > 0) {
      // An RLE24 run needs the count byte and three colour bytes; the other modes need the count
      // byte and one value byte.
      if (static_cast<std::size_t>(end - p) < 1 + pixelBytes) return truncated();
      const std::uint8_t* run = p + 1;
      if (rle24)
        write(static_cast<int>(count), [run](int) { return run; });
      else
        write(static_cast<int>(count), [rle4, value](int i) { return rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value; });
      // x saturates at w, so later runs in the same row write nothing until an end-of-line or
      // delta.
      x = std::min(x + static_cast<int>(count), w);
      p += 1 + pixelBytes;
      continue;
    }
    p += 2;
    if (value == kBmpRleEndOfLine) {
      x = 0;
      if (!nextRows(1)) return ReadCancelled("BMP");
    } else if (value == kBmpRleEndOfBitmap) {
      break;
    } else if (value == kBmpRleDelta) {
      if (end - p < 2) return truncated();
      // A delta moves right by its first byte and down by its second without resetting the column.
      // The skipped pixels keep the 0 the bitmap was filled with.
      x = std::min(x + p[0], w);
      const int dy = p[1];
      p += 2;
      if (dy > 0 && !nextRows(dy)) return ReadCancelled("BMP");
    } else {
      // 5 RLE4 pixels take 3 bytes, padded to 4, and 3 RLE24 pixels take 9, padded to 10.
      const std::size_t bytes = rle4 ? (value + 1) / 2 : value * pixelBytes;
      if (static_cast<std::size_t>(end - p) < bytes) return truncated();
      const std::uint8_t* literal = p;
      if (rle24)
        write(static_cast<int>(value), [literal](int i) { return literal + 3 * i; });
      else
        write(static_cast<int>(value),
              [rle4, literal](int i) { return rle4 ? (literal[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F : literal[i]; });
      x = std::min(x + static_cast<int>(value), w);
      // Literals are padded to a whole number of 16-bit words.
      p += std::min<std::size_t>(bytes + (bytes & 1), static_cast<std::size_t>(end - p));
    }
  }
  // Consumes only the bytes the runs used, which leaves any data after an end-of-bitmap code
  // unread.
  in.Skip(static_cast<std::size_t>(p - in.Current()));
  return Ok();
}

}  // namespace

// The headers are parsed even in params-only mode, so the record is always filled. Pixels are
// decoded only after the size, format and declared-data checks pass.
Status ReadBmpStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  BmpLayout layout;
  RASTERRA_TRY(ReadHeaders(in, layout, params, progress));
  const BmpInfoHeader& info = layout.info;
  if (options.paramsOnly) return Ok();

  // A zero width or height is rejected only when pixels are wanted.
  if (layout.width == 0 || layout.height == 0)
    return FailRead(progress, ErrorCode::Corrupt,
                    "BMP: the image is " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + " pixels");
  if (!Decodable(info))
    return FailRead(progress, ErrorCode::Unsupported,
                    "BMP: " + std::to_string(info.bitCount) + " bits per pixel with compression " +
                        std::to_string(info.compression) + " are not supported");
  const auto rowLen = BmpRowLength(static_cast<std::uint32_t>(layout.width), info.bitCount);
  // BmpRowLength yields nothing when the padded row length does not fit.
  if (!rowLen) return FailRead(progress, ErrorCode::Overflow, "BMP: the row length overflows");

  const bool rle = IsRle(layout);
  // CheckDeclaredImage receives how much input the header's dimensions need, before anything is
  // allocated.
  DeclaredImage declared{"BMP", layout.width, layout.height};
  declared.available = in.Remaining();
  if (rle) {
    // Runs count pixels; the escapes that skip pixels are not counted on.
    declared.decoded = std::uint64_t(layout.width) * std::uint64_t(layout.height);
    declared.ceiling = info.bitCount == 24 ? ceiling::kBmpRle24 : ceiling::kBmpRle;
  } else {
    // The last row may lack its padding; every other byte must be there.
    const std::uint64_t lastRow = PackedBytes(layout.width, 1, info.bitCount);
    // With a row length of 12 and a last row of 9 bytes, a 2-row image needs 12 + 9 = 21 bytes.
    declared.decoded = std::uint64_t{*rowLen} * static_cast<std::uint64_t>(layout.height - 1) + lastRow;
  }
  RASTERRA_TRY(CheckDeclaredImage(declared, options.maxPixels, progress));

  const bool native = params.NativePixelFormat;
  TImgPixelFormat format = pf24RGB;
  // 1-bit images always stay 1-bit grey. 2-, 4- and 8-bit images become paletted, and 16-bit grey
  // stays 16-bit, only when the record asks for native formats; everything else becomes 24-bit
  // colour.
  if (info.bitCount == 1)
    format = pf1g;
  else if ((info.bitCount == 2 || info.bitCount == 4 || info.bitCount == 8) && native)
    format = pf8p;
  else if (layout.greyPixels16 && native)
    format = pf16g;

  // Any earlier alpha channel is dropped before allocation; only DecodeUncompressed may add one
  // back.
  bitmap.RemoveAlphaChannel();
  // The fill of 0 is what pixels skipped by run-length escapes keep.
  if (!bitmap.AllocateFilled(layout.width, layout.height, format, 0))
    return FailRead(progress, ErrorCode::OutOfMemory,
                    "BMP: cannot allocate " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + " pixels");
  if (bitmap.PixelFormat() == pf8p) {
    // All 256 entries are set, and those beyond the file's table are black, while
    // IndexedColorCount reports 2^bitCount.
    bitmap.SetPalette(std::vector<TRGB>(layout.lut.begin(), layout.lut.end()));
    bitmap.IndexedColorCount = 1 << info.bitCount;
  }

  progress.Begin(layout.height);
  if (rle) return DecodeRle(in, layout, bitmap, progress);
  const bool ignoreAlpha = !params.BMP_UseAlpha;
  return DecodeUncompressed(in, layout, *rowLen, bitmap, ignoreAlpha, progress);
}

}  // namespace rasterra
