/*
 * Decodes Targa images (colour-mapped, true-colour or grey, stored or run-length coded) into a
 * 24-bit or 1-bit bitmap with an optional alpha plane, and fills the parameter record from the
 * header, colour map and extension area. ReadTgaStream checks the header and builds a TgaPalette,
 * then walks the stored rows. TgaPacketDecoder expands run-length packets into one reused row
 * buffer and keeps its packet state between rows. TgaRowConverter turns each stored row into a
 * bitmap row, placed bottom-up or top-down. The converter relies on the bitmap being zero-filled
 * before the first row, because reversed 1-bit rows are OR-ed in.
 */
#include "imaging/readers/tga_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/formats/tga_format.h"
#include "imaging/image_limits.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

// Stops at the first zero byte or after size bytes, so a field filled to its full width with no
// terminator is still read.
std::string FixedText(const std::uint8_t* p, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size));
}

/// Fills the extension fields from the extension area that the footer points
/// to, or with their defaults when the file has none (or it lies outside the file).
void ReadExtensionArea(const std::uint8_t* file, std::size_t size, TImgIOParams& params) {
  // Defaults are set before any check, so a file with a missing or bad extension area still leaves
  // every one of these fields defined.
  params.TGA_Author.clear();
  params.TGA_JobName.clear();
  params.TGA_Date = TodayAtMidnight();
  params.TGA_KeyColor = TRGB{};
  params.TGA_AspectRatio = 1.0;
  params.TGA_Gamma = 2.2;
  if (size < kTgaHeaderSize + kTgaFooterSize) return;
  const TgaFooter footer = ParseTgaFooter(file + size - kTgaFooterSize);
  // The offset is compared with size minus the footer before that difference is used, so the
  // room-left subtraction cannot wrap; the whole extension area must fit between the header and
  // the footer.
  if (!footer.hasSignature || footer.extensionOffset < kTgaHeaderSize ||
      footer.extensionOffset > size - kTgaFooterSize ||
      size - kTgaFooterSize - footer.extensionOffset < kTgaExtensionSize)
    return;
  const std::uint8_t* ext = file + footer.extensionOffset;
  params.TGA_Author = FixedText(ext + kTgaExtOffAuthor, kTgaExtAuthorSize);
  params.TGA_JobName = FixedText(ext + kTgaExtOffJobName, kTgaExtJobNameSize);

  const std::uint8_t* dt = ext + kTgaExtOffDateTime;
  const int month = LoadU16LE(dt), day = LoadU16LE(dt + 2), year = LoadU16LE(dt + 4);
  const int hour = LoadU16LE(dt + 6), minute = LoadU16LE(dt + 8), second = LoadU16LE(dt + 10);
  // A date with any field out of range keeps today's date: month 13 or hour 24 drops the whole
  // date rather than clamping it.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 2499 && hour < 24 &&
      minute < 60 && second < 60)
    params.TGA_Date = TImgDateTime{year, month, day, hour, minute, second};

  const std::uint8_t* key = ext + kTgaExtOffKeyColor;  // 0, red, green, blue
  // Bytes are taken in reverse, dropping the leading one, so the colour is built in the same order
  // as the colour-map entries, which are copied from the file's blue, green, red bytes.
  params.TGA_KeyColor = TRGB{key[3], key[2], key[1]};
  const std::uint16_t aspectNum = LoadU16LE(ext + kTgaExtOffAspectRatio);
  const std::uint16_t aspectDen = LoadU16LE(ext + kTgaExtOffAspectRatio + 2);
  // A zero numerator or denominator keeps the default instead of dividing by zero or giving a zero
  // ratio; 3 over 2 gives 1.5.
  if (aspectNum != 0 && aspectDen != 0) params.TGA_AspectRatio = static_cast<double>(aspectNum) / aspectDen;
  const std::uint16_t gammaNum = LoadU16LE(ext + kTgaExtOffGamma);
  const std::uint16_t gammaDen = LoadU16LE(ext + kTgaExtOffGamma + 2);
  if (gammaNum != 0 && gammaDen != 0) params.TGA_Gamma = static_cast<double>(gammaNum) / gammaDen;
}

// Masks off the run-length flag, so grey images count whether stored or coded.
bool IsGreyType(std::uint8_t type) { return (type & ~kTgaTypeRleFlag) == kTgaTypeGrey; }

/// Colour lookup for 8-bit pixels: the file's colour map, a grey ramp, or
/// black and white for 1-bit images.
struct TgaPalette {
  // 256 entries because 8-bit pixels index it directly; entries that no colour map sets stay
  // black.
  std::array<TRGB, 256> colour{};
  std::array<std::uint8_t, 256> alpha{};
  bool hasAlpha = false;  // 32-bit entries
};

/// Pixel value decoding for one stored row.
class TgaRowConverter {
 public:
  // Holds references, so the header, palette and bitmaps must outlive the converter.
  TgaRowConverter(const TgaHeader& h, const TgaPalette& palette, TImgBitmap& bitmap, TImgBitmap* alpha)
      : m_header(h), m_palette(palette), m_bitmap(bitmap), m_alpha(alpha) {}

  void Convert(const std::uint8_t* src, int y) {
    const int w = m_header.width;
    const bool reversed = (m_header.descriptor & kTgaDescRightToLeft) != 0;
    std::uint8_t* dst = m_bitmap.ScanLine(y);
    std::uint8_t* a = m_alpha ? m_alpha->ScanLine(y) : nullptr;
    // 1-bit rows keep their packing of eight pixels a byte, with the leftmost pixel in the highest
    // bit.
    if (m_header.pixelDepth == 1) {
      if (!reversed) {
        std::memcpy(dst, src, (static_cast<std::size_t>(w) + 7) / 8);
        return;
      }
      // Reversed bits are OR-ed in, which works only because the bitmap was allocated zero-filled;
      // for a width of 10, x = 0 reads sx = 9, which is bit 6 of byte 1.
      for (int x = 0; x < w; ++x) {
        const int sx = w - 1 - x;
        const std::uint8_t bit = (src[sx >> 3] >> (7 - (sx & 7))) & 1;
        dst[x >> 3] = static_cast<std::uint8_t>(dst[x >> 3] | (bit << (7 - (x & 7))));
      }
      return;
    }
    const int pb = m_header.pixelDepth / 8;
    const bool greyAlpha = pb == 2 && IsGreyType(m_header.imageType);
    for (int x = 0; x < w; ++x, dst += 3) {
      const std::uint8_t* p = src + static_cast<std::size_t>(reversed ? w - 1 - x : x) * pb;
      std::uint8_t alpha = 255;
      switch (pb) {
        case 1:
          // Copies the entry's three bytes as they are; the palette's alpha, 255 unless a 32-bit
          // colour map set it, goes to the alpha row.
          std::memcpy(dst, &m_palette.colour[p[0]], 3);
          alpha = m_palette.alpha[p[0]];
          break;
        case 2:
          if (greyAlpha) {
            dst[0] = dst[1] = dst[2] = p[0];
            alpha = p[1];
          } else {
            // Other 16-bit pixels are 5-5-5 colour, so alpha stays 255.
            TgaUnpack555(LoadU16LE(p), dst[0], dst[1], dst[2]);
          }
          break;
        case 3:
          // Targa stores blue, green, red, the same byte order as a pf24RGB row, so the bytes copy
          // straight across.
          std::memcpy(dst, p, 3);
          break;
        default:
          std::memcpy(dst, p, 3);
          alpha = p[3];
          break;
      }
      // a is null unless the reader keeps alpha; m_alphaSeen records whether any pixel in any row
      // so far had nonzero alpha.
      if (a) {
        a[x] = alpha;
        m_alphaSeen |= alpha != 0;
      }
    }
  }

  bool AlphaAllZero() const { return !m_alphaSeen; }

 private:
  const TgaHeader& m_header;
  const TgaPalette& m_palette;
  TImgBitmap& m_bitmap;
  TImgBitmap* m_alpha;
  bool m_alphaSeen = false;
};

/// Expands run-length packets into stored rows; packets may run over row ends.
class TgaPacketDecoder {
 public:
  // pixelBytes is 1 to 4, which the four bytes of m_value hold.
  TgaPacketDecoder(const std::uint8_t* data, std::size_t size, int pixelBytes)
      : m_data(data), m_size(size), m_pixelBytes(static_cast<std::size_t>(pixelBytes)) {}

  /// Fills `row` with `pixels` pixels; false when the data ends first.
  bool NextRow(std::uint8_t* row, int pixels) {
    std::size_t done = 0;
    const std::size_t wanted = static_cast<std::size_t>(pixels);
    // Packet state lives in the members, so a packet that runs past a row's end carries on at the
    // start of the next call.
    while (done < wanted) {
      if (m_left == 0) {
        if (m_pos >= m_size) return false;
        const std::uint8_t header = m_data[m_pos++];
        // A count of n in the header means n + 1 pixels: a run header with count bits 4 repeats
        // one value 5 times, and if only 3 are wanted here, the other 2 remain in m_left.
        m_left = (header & kTgaPacketCountMask) + 1u;
        m_run = (header & kTgaRunPacketFlag) != 0;
        if (m_run) {
          // m_pos never passes m_size, so this difference cannot wrap.
          if (m_size - m_pos < m_pixelBytes) return false;
          std::memcpy(m_value, m_data + m_pos, m_pixelBytes);
          m_pos += m_pixelBytes;
        }
      }
      const std::size_t n = std::min(m_left, wanted - done);
      std::uint8_t* out = row + done * m_pixelBytes;
      if (m_run) {
        for (std::size_t i = 0; i < n; ++i) std::memcpy(out + i * m_pixelBytes, m_value, m_pixelBytes);
      } else {
        const std::size_t bytes = n * m_pixelBytes;
        // Literal bytes are checked for each piece taken, so a literal packet cut short by the end
        // of the data fails here.
        if (m_size - m_pos < bytes) return false;
        std::memcpy(out, m_data + m_pos, bytes);
        m_pos += bytes;
      }
      done += n;
      m_left -= n;
    }
    return true;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pixelBytes;
  std::size_t m_pos = 0;
  std::size_t m_left = 0;  // pixels left in the current packet
  bool m_run = false;
  std::uint8_t m_value[4] = {};
};

void SetSampleLayout(const TgaHeader& h, TImgIOParams& params) {
  SetPackedSampleLayout(h.pixelDepth, params);
  // Overrides the shared layout, which would report three 5-bit samples for 16 bits.
  if (h.pixelDepth == 16 && IsGreyType(h.imageType)) {  // grey byte and alpha byte
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 2;
  }
}

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h) + " pixels"; }

}  // namespace

Status ReadTgaStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  // The whole remaining stream is treated as the file, so the footer is looked for at its very
  // end.
  const std::uint8_t* file = in.Current();
  const std::size_t size = in.Remaining();
  // Read before the header is checked, so even a rejected file leaves the extension fields set.
  ReadExtensionArea(file, size, params);

  if (size < kTgaHeaderSize)
    return FailRead(progress, ErrorCode::Truncated,
                    "Targa: the file of " + std::to_string(size) + " bytes is shorter than the 18-byte header");
  const TgaHeader h = ParseTgaHeader(file);
  const std::uint8_t baseType = h.imageType & ~kTgaTypeRleFlag;
  const bool rle = (h.imageType & kTgaTypeRleFlag) != 0;
  // Any bit outside 0x0B rejects the type, and the base type must lie between colour-mapped and
  // grey.
  if (baseType < kTgaTypeColorMapped || baseType > kTgaTypeGrey || (h.imageType & ~0x0B) != 0)
    return FailRead(progress, ErrorCode::Corrupt,
                    "Targa: image type " + std::to_string(h.imageType) + " is not 1-3 or 9-11");
  const int depth = h.pixelDepth;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return FailRead(progress, ErrorCode::Corrupt,
                    "Targa: pixel depth " + std::to_string(depth) + " is not 1, 4, 8, 16, 24 or 32");
  if (h.colorMapType > 1)
    return FailRead(progress, ErrorCode::Corrupt,
                    "Targa: colour map type " + std::to_string(h.colorMapType) + " is not 0 or 1");
  if (h.width == 0 || h.height == 0)
    return FailRead(progress, ErrorCode::Corrupt, "Targa: the image is " + Size(h.width, h.height));

  // Set before the remaining checks and the paramsOnly return, so header-only reads report size
  // and layout.
  params.Width = params.OriginalWidth = h.width;
  params.Height = params.OriginalHeight = h.height;
  params.DpiX = params.DpiY = kDefaultDpi;
  params.TGA_XPos = h.xOrigin;
  params.TGA_YPos = h.yOrigin;
  params.TGA_Compressed = rle;
  params.ImageCount = 1;
  SetSampleLayout(h, params);

  std::size_t pos = kTgaHeaderSize;
  // size is at least the header size here, so size - pos cannot wrap.
  if (size - pos < h.idLength)
    return FailRead(progress, ErrorCode::Truncated, "Targa: the file ends inside the image ID");
  params.TGA_ImageName = FixedText(file + pos, h.idLength);
  pos += h.idLength;

  TgaPalette palette;
  palette.alpha.fill(255);
  params.ColorMap.clear();
  params.TGA_Grayscale = false;
  if (h.colorMapType == 1) {
    const int bits = h.colorMapEntryBits;
    // A colour map of zero entries is accepted whatever its entry size.
    if (h.colorMapLength > 0 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
      return FailRead(progress, ErrorCode::Unsupported,
                      "Targa: colour map entries of " + std::to_string(bits) + " bits are not supported");
    // 15-bit entries round up to 2 bytes, like 16-bit ones; 24-bit and 32-bit entries take 3 and 4
    // bytes.
    const std::size_t entryBytes = (static_cast<std::size_t>(bits) + 7) / 8;
    const std::size_t mapBytes = entryBytes * h.colorMapLength;
    if (size - pos < mapBytes)
      return FailRead(progress, ErrorCode::Truncated,
                      "Targa: the colour map of " + std::to_string(h.colorMapLength) +
                          " entries runs past the end of the file");
    palette.hasAlpha = bits == 32;
    params.ColorMap.resize(h.colorMapLength);
    // Every entry goes to params.ColorMap, but only those whose index, counted from colorMapFirst,
    // is below 256 reach the palette: with a first index of 250 and 10 entries, indices 250 to 255
    // are used and the last four are left out.
    for (std::size_t k = 0; k < h.colorMapLength; ++k) {
      const std::uint8_t* e = file + pos + k * entryBytes;
      TRGB c;
      std::uint8_t alpha = 255;
      if (entryBytes == 2) {
        // 2-byte entries unpack as 5-5-5 colour and stay opaque.
        TgaUnpack555(LoadU16LE(e), c.b, c.g, c.r);
      } else {
        c = TRGB{e[0], e[1], e[2]};
        if (entryBytes == 4) alpha = e[3];
      }
      params.ColorMap[k] = c;
      const std::size_t index = h.colorMapFirst + k;
      if (index < palette.colour.size()) {
        palette.colour[index] = c;
        palette.alpha[index] = alpha;
      }
    }
    pos += mapBytes;
  } else if (depth == 8) {
    for (int i = 0; i < 256; ++i) palette.colour[i] = TRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    params.ColorMap.assign(palette.colour.begin(), palette.colour.end());
    params.TGA_Grayscale = true;
  } else if (depth == 1) {
    params.ColorMap = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  } else if (depth == 16 && IsGreyType(h.imageType)) {
    params.TGA_Grayscale = true;
  }
  // Header-only reads stop before the unsupported-depth check, so 4-bit and run-length 1-bit files
  // still report their parameters.
  if (options.paramsOnly) return Ok();

  if (depth == 4 || (depth == 1 && rle))
    return FailRead(progress, ErrorCode::Unsupported,
                    std::string("Targa: ") + (rle ? "run-length coded " : "") + std::to_string(depth) +
                        "-bit pixels are not supported");
  const std::uint8_t* data = file + pos;
  const std::size_t dataSize = size - pos;
  const int pixelBytes = depth / 8;
  const std::size_t rowBytes =
      depth == 1 ? (std::size_t{h.width} + 7) / 8 : std::size_t{h.width} * static_cast<std::size_t>(pixelBytes);
  // Stored files declare the exact bytes their rows take; run-length files declare their pixel
  // count with a ceiling chosen by pixel size. The check runs before any allocation.
  const DeclaredImage declared =
      rle ? DeclaredImage{"Targa", h.width, h.height, std::uint64_t{h.width} * h.height,
                          ceiling::TargaRle(pixelBytes), dataSize}
          : DeclaredImage{"Targa", h.width, h.height, std::uint64_t{rowBytes} * h.height, ceiling::kStored, dataSize};
  RASTERRA_TRY(CheckDeclaredImage(declared, options.maxPixels, progress));

  // Alpha left from an earlier image is dropped and the raster is zero-filled, which the reversed
  // 1-bit path depends on.
  bitmap.RemoveAlphaChannel();
  if (!bitmap.AllocateFilled(h.width, h.height, depth == 1 ? pf1g : pf24RGB, 0))
    return FailRead(progress, ErrorCode::OutOfMemory, "Targa: cannot allocate " + Size(h.width, h.height));
  // Alpha is kept only for 32-bit pixels, 8-bit pixels with a 32-bit colour map, and 16-bit grey.
  const bool wantAlpha = depth == 32 || (depth == 8 && palette.hasAlpha) ||
                         (depth == 16 && IsGreyType(h.imageType));
  TImgBitmap* alpha = wantAlpha ? &bitmap.AlphaChannel() : nullptr;

  TgaRowConverter converter(h, palette, bitmap, alpha);
  TgaPacketDecoder packets(data, dataSize, pixelBytes);
  // The buffer is needed only for expanded run-length rows; stored rows are read in place.
  std::vector<std::uint8_t> row(rle ? rowBytes : 0);
  const bool topDown = (h.descriptor & kTgaDescTopDown) != 0;
  progress.Begin(h.height);
  // Without the top-down bit, rows are stored bottom first: with a height of 4, the first stored
  // row becomes row 3.
  for (int k = 0; k < h.height; ++k) {
    // Stored rows sit back to back, rowBytes each, the span declared in the check above.
    const std::uint8_t* stored = data + static_cast<std::size_t>(k) * rowBytes;
    if (rle) {
      if (!packets.NextRow(row.data(), h.width))
        return FailRead(progress, ErrorCode::Truncated,
                        "Targa: the image data ends in row " + std::to_string(k + 1) + " of " +
                            std::to_string(h.height));
      stored = row.data();
    }
    converter.Convert(stored, topDown ? k : h.height - 1 - k);
    progress.Row();
    if (progress.Aborted()) return ReadCancelled("Targa");
  }
  // Writers that leave the alpha bytes at 0 mean an opaque image.
  if (alpha && converter.AlphaAllZero()) bitmap.RemoveAlphaChannel();
  return Ok();
}

}  // namespace rasterra
