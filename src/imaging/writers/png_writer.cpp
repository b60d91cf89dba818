/*
 * Encodes a bitmap as PNG. From the bitmap and the record it derives an EncodeJob: size, colour
 * type, depth, palette, transparency, background, filter, level, texts and metadata. It also picks
 * a row callback that returns each row in file layout from a 1-bit copy, grey or colour-mapped
 * rows, or an RGB(A) image. The whole filtered image is sized with overflow checks and allocated
 * before any byte is written. Then come the header chunks, the filtering of every row or Adam7
 * pass, one deflate of the whole buffer, the IDAT pieces and IEND.
 */
#include "imaging/writers/png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/large_buffer.h"
#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/deflate_buffer.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/png_chunks.h"
#include "imaging/writers/png_metadata.h"
#include "imaging/writers/png_rows.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// zlib levels run from 0 to 9, and the record's value is clamped into that range.
constexpr int kMaxLevel = 9;
// The palette entry that transparent pixels map to.
constexpr int kTransparentEntry = 0;
// IDAT pieces are at most 262144 bytes each.
constexpr std::size_t kIdatPiece = 1 << 18;

// PNG colour types and the only compression, filter and interlace methods.
constexpr std::uint8_t kColorGrey = 0;
constexpr std::uint8_t kColorRgb = 2;
constexpr std::uint8_t kColorPalette = 3;
constexpr std::uint8_t kColorRgba = 6;
constexpr std::uint8_t kDeflateMethod = 0;
constexpr std::uint8_t kAdaptiveFilterMethod = 0;
constexpr std::uint8_t kAdam7 = 1;
constexpr std::uint8_t kUnitMetre = 1;

// Only the field that matches the colour type ends up in bKGD.
struct Colour16 {
  std::uint16_t red = 0, green = 0, blue = 0, grey = 0;
  std::uint8_t index = 0;
};

/// Everything one encoding needs, prepared from the bitmap and the record.
struct EncodeJob {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 8;
  std::uint8_t colorType = kColorRgb;
  bool interlaced = false;
  std::uint32_t xPixelsPerMetre = 0;
  std::uint32_t yPixelsPerMetre = 0;
  PngFilter filter = PngFilter::None;
  int compressionLevel = 6;
  Colour16 background;
  std::vector<TRGB> palette;
  // The tRNS chunk gives each of these entries alpha 0.
  int transparencyCount = 0;  // entries from 0 on that are fully transparent
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
  PngMetadataChunks metadata;

  // Grey and palette images have one channel; RGBA has four.
  int Channels() const {
    switch (colorType) {
      case kColorRgb: return 3;
      case kColorRgba: return 4;
      default: return 1;
    }
  }
  int BitsPerPixel() const { return bitDepth * Channels(); }
};

// PNG_Filter keeps its stored numbering: 0 none, 1 sub, 2 paeth, 3 up, 4 average, 5 adaptive.
PngFilter FilterOf(int filter) {
  switch (filter) {
    case 1: return PngFilter::Sub;
    case 2: return PngFilter::Paeth;
    case 3: return PngFilter::Up;
    case 4: return PngFilter::Average;
    case 5: return PngFilter::Adaptive;
    default: return PngFilter::None;
  }
}

// For example, 72 dpi gives 72 * 100 / 2.54 = 2834.6, which rounds to 2835. Zero or negative DPI
// stays 0, meaning unknown.
std::uint32_t PixelsPerMetre(int dpi) {
  return dpi <= 0 ? 0 : static_cast<std::uint32_t>(std::nearbyint(dpi * 100.0 / 2.54));
}

// The weighted sum of red, green and blue, divided by 100.
int Luminance(TRGB c) {
  const GreyWeights w = ProcessGreyWeights();
  return (w.red * c.r + w.green * c.g + w.blue * c.b) / 100;
}

// Any other grey depth is replaced by 8 before the job is built.
bool IsValidGreyDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The chunks ahead of the image data, in the order PNG decoders expect them.
void WriteHeaderChunks(PngChunkWriter& chunks, const EncodeJob& job) {
  chunks.Signature();
  chunks.Chunk("IHDR", PngChunkData()
                           .U32(job.width)
                           .U32(job.height)
                           .U8(static_cast<std::uint8_t>(job.bitDepth))
                           .U8(job.colorType)
                           .U8(kDeflateMethod)
                           .U8(kAdaptiveFilterMethod)
                           .U8(job.interlaced ? kAdam7 : 0)
                           .Get());
  // iCCP must come before PLTE, so it is written here, right after IHDR.
  WriteProfileChunk(chunks, job.metadata, job.colorType);
  if (!job.palette.empty()) {
    PngChunkData plte;
    for (const TRGB& c : job.palette) plte.U8(c.r).U8(c.g).U8(c.b);
    chunks.Chunk("PLTE", plte.Get());
  }
  // The count is set only when the image has alpha, and then entry 0 becomes fully transparent.
  if (job.transparencyCount > 0) chunks.Chunk("tRNS", std::vector<std::uint8_t>(job.transparencyCount, 0));
  PngChunkData background;
  // A palette background is a one-byte index, a grey background is one 16-bit value, and a colour
  // background is three 16-bit values.
  switch (job.colorType) {
    case kColorPalette: background.U8(job.background.index); break;
    case kColorGrey: background.U16(job.background.grey); break;
    default: background.U16(job.background.red).U16(job.background.green).U16(job.background.blue);
  }
  chunks.Chunk("bKGD", background.Get());
  chunks.Chunk("pHYs", PngChunkData().U32(job.xPixelsPerMetre).U32(job.yPixelsPerMetre).U8(kUnitMetre).Get());
  for (const auto& [keyword, text] : job.texts)
    chunks.Chunk("tEXt", PngChunkData().Text(keyword).U8(0).Text(text).Get());
  WriteMetadataChunks(chunks, job.metadata);
}

// Bytes of the filtered image data: per pass (or for the whole image), one
// type byte and the packed pixels of each row. Nullopt when that overflows.
std::optional<std::size_t> FilteredSize(const EncodeJob& job) {
  const int bits = job.BitsPerPixel();
  // For example, width 10 at 24 bits gives 30 + 1 bytes per row, times the height.
  if (!job.interlaced) return CheckedMul<std::size_t>(PackedRowBytes(job.width, bits) + 1, job.height);
  std::optional<std::size_t> total = 0;
  for (const Adam7Pass& pass : kAdam7Passes) {
    const int columns = pass.Columns(static_cast<int>(job.width));
    const int rows = pass.Rows(static_cast<int>(job.height));
    // An empty pass writes no rows, so no type bytes either. A 1 x 1 image fills only the first
    // pass.
    if (columns == 0 || rows == 0) continue;
    const std::optional<std::size_t> bytes =
        CheckedMul<std::size_t>(PackedRowBytes(static_cast<std::size_t>(columns), bits) + 1, rows);
    if (!bytes) return std::nullopt;
    total = CheckedAdd(*total, *bytes);
    if (!total) return std::nullopt;
  }
  return total;
}

// Filters every row (of every pass) into `filtered`. False when stopped.
bool FilterImage(const EncodeJob& job, const std::function<const std::uint8_t*(int)>& rowOf,
                 std::uint8_t* filtered, TImgProgress& progress) {
  const int width = static_cast<int>(job.width);
  const int height = static_cast<int>(job.height);
  const int bits = job.BitsPerPixel();
  const int pixelBytes = std::max(bits / 8, 1);
  if (!job.interlaced) {
    const std::size_t rowBytes = PackedRowBytes(job.width, bits);
    PngRowFilter filter(job.filter, rowBytes, pixelBytes);
    for (int y = 0; y < height; ++y, filtered += rowBytes + 1) {
      if (progress.Aborted()) return false;
      filter.Filter(rowOf(y), filtered);
      progress.Report(static_cast<int>((static_cast<std::int64_t>(y) + 1) * 100 / height));
    }
    return !progress.Aborted();
  }
  // One full row of bytes is enough for any pass, since a pass never has more columns than the
  // image.
  std::vector<std::uint8_t> gathered(PackedRowBytes(job.width, bits));
  // Progress counts each image row once per pass, including rows a pass skips, so 100 is reached
  // at 7 x height.
  const std::int64_t total = static_cast<std::int64_t>(std::size(kAdam7Passes)) * height;
  std::int64_t count = 0;
  for (const Adam7Pass& pass : kAdam7Passes) {
    const int columns = pass.Columns(width);
    const std::size_t rowBytes = PackedRowBytes(static_cast<std::size_t>(columns), bits);
    // A new filter for each pass starts with a zero row above, as Adam7 requires.
    PngRowFilter filter(job.filter, rowBytes, pixelBytes);
    for (int y = 0; y < height; ++y) {
      if (progress.Aborted()) return false;
      // For example, pass {0, 4, 4, 8} takes rows 4, 12, 20 and so on.
      if (columns > 0 && y >= pass.y0 && (y - pass.y0) % pass.dy == 0) {
        GatherPixels(rowOf(y), width, bits, pass.x0, pass.dx, gathered.data());
        filter.Filter(gathered.data(), filtered);
        filtered += rowBytes + 1;
      }
      progress.Report(static_cast<int>(++count * 100 / total));
    }
  }
  return !progress.Aborted();
}

}  // namespace

Status WritePngStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    progress.Abort();
    return MakeError(ErrorCode::Internal, "PNG: no image to write");
  }
  // This changes the caller's record in place.
  if (params.SamplesPerPixel == 1 && !IsValidGreyDepth(params.BitsPerSample)) params.BitsPerSample = 8;
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const int bits = params.BitsPerSample;
  // alpha is either null or an 8-bit plane read row by row below.
  const TImgBitmap* alpha = TranslucentAlpha(bitmap);

  EncodeJob job;
  job.width = static_cast<std::uint32_t>(width);
  job.height = static_cast<std::uint32_t>(height);
  job.interlaced = params.PNG_Interlaced;
  job.xPixelsPerMetre = PixelsPerMetre(params.DpiX);
  job.yPixelsPerMetre = PixelsPerMetre(params.DpiY);
  job.filter = FilterOf(params.PNG_Filter);
  job.compressionLevel = std::clamp(params.PNG_Compression, 0, kMaxLevel);
  const TRGB bg = params.PNG_Background;

  // A key without a value, or a value without a key, is skipped.
  const std::size_t textCount = std::min(params.PNG_TextKeys.size(), params.PNG_TextValues.size());
  for (std::size_t i = 0; i < textCount; ++i) {
    std::string keyword = PngKeyword(params.PNG_TextKeys[i]);
    // One unusable keyword fails the whole write.
    if (keyword.empty()) {
      progress.Abort();
      return MakeError(ErrorCode::Corrupt, "PNG: Error on creating PNG: tEXt: invalid keyword");
    }
    job.texts.emplace_back(std::move(keyword), params.PNG_TextValues[i]);
  }
  job.metadata = PngMetadataOf(params);

  BilevelImage bilevel;
  IndexedRows indexed;
  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = nullptr;
  // This scratch row holds four bytes per pixel, which covers RGBA and 16-bit grey alike.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4 + 8);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  // Returns the bytes of image row y (top = 0) as the file stores them.
  std::function<const std::uint8_t*(int)> rowOf;

  if (params.SamplesPerPixel == 1 && bits == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for a 1-bit copy");
    job.bitDepth = 1;
    job.colorType = kColorGrey;
    // The background bit is 1 when its luminance is 128 or more.
    job.background.grey = Luminance(bg) >= 128 ? 1 : 0;
    rowOf = [&](int y) { return bilevel.Image().ScanLine(y); };
  } else if (params.SamplesPerPixel == 1) {
    // Entry 0 is kept for transparent pixels; the quantiser gets the rest.
    const int colours = alpha ? std::min(1 << bits, 255) : std::min(1 << bits, 256);
    if (!indexed.Prepare(bitmap, colours))
      return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for the colour-mapped copy");
    if (!alpha && indexed.IsGray()) {
      job.colorType = kColorGrey;
      job.bitDepth = bits;
      const int shift = bits < 8 ? 8 - bits : 0;
      // For example, luminance 200 gives 200 * 257 = 51400 at 16 bits and 200 >> 4 = 12 at 4 bits.
      job.background.grey = static_cast<std::uint16_t>(bits == 16 ? Luminance(bg) * 257 : Luminance(bg) >> shift);
      const TImgBitmap& source = indexed.Source();
      rowOf = [&, shift](int y) -> const std::uint8_t* {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* grey = indices.data();
        switch (source.PixelFormat()) {
          // A pf8g row is returned as it stands, with no copy.
          case pf8g: grey = const_cast<std::uint8_t*>(in); break;
          case pf8p:
            for (int x = 0; x < width; ++x) grey[x] = source.Palette()[in[x]].r;
            break;
          default:  // pf24RGB with red = green = blue
            for (int x = 0; x < width; ++x) grey[x] = in[3 * x + 2];
        }
        if (bits == 8) return grey;
        // At 16 bits, the grey value is the high byte and the low byte is 0.
        if (bits == 16) {
          for (int x = 0; x < width; ++x) {
            row[2 * x] = grey[x];
            row[2 * x + 1] = 0;
          }
          return row.data();
        }
        // Lower depths keep the top bits of each grey value, which are then packed.
        for (int x = 0; x < width; ++x) indices[x] = static_cast<std::uint8_t>(grey[x] >> shift);
        PackIndices(indices.data(), width, bits, row.data());
        return row.data();
      };
    } else {
      job.colorType = kColorPalette;
      // With alpha, indices grow by one and need the full 8-bit range.
      job.bitDepth = alpha ? 8 : std::min(bits, 8);
      // Entry 0 becomes the background, the quantised colours follow, and the palette is capped at
      // 256 entries.
      if (alpha) job.palette.push_back(bg);
      for (int i = 0; i < colours && job.palette.size() < 256; ++i) job.palette.push_back(indexed.Palette()[i]);
      // With transparency, entry 0 holds the background colour itself.
      job.background.index = static_cast<std::uint8_t>(alpha ? kTransparentEntry : indexed.Index(bg));
      if (alpha) job.transparencyCount = 1;
      const int depth = job.bitDepth;
      rowOf = [&, depth](int y) -> const std::uint8_t* {
        const std::uint8_t* mapped = indexed.Row(y, indices.data());
        if (alpha) {
          const std::uint8_t* a = alpha->ScanLine(y);
          for (int x = 0; x < width; ++x)
            row[x] = a[x] != 255 ? kTransparentEntry : static_cast<std::uint8_t>(mapped[x] + 1);
          return row.data();
        }
        if (depth == 8) return mapped;
        PackIndices(mapped, width, depth, row.data());
        return row.data();
      };
    }
  } else {
    rgb = Rgb24Image(bitmap, rgbCopy);
    if (!rgb) return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for a 24-bit copy");
    job.bitDepth = 8;
    job.colorType = alpha ? kColorRgba : kColorRgb;
    job.background.red = bg.r;
    job.background.green = bg.g;
    job.background.blue = bg.b;
    if (alpha) {
      rowOf = [&](int y) -> const std::uint8_t* {
        PackRowWithAlpha<true>(rgb->ScanLine(y), alpha->ScanLine(y), width, row.data());
        return row.data();
      };
    } else {
      rowOf = [&](int y) -> const std::uint8_t* {
        const std::uint8_t* bgr = rgb->ScanLine(y);
        std::uint8_t* out = row.data();
        for (int x = 0; x < width; ++x, bgr += 3, out += 3) {
          // The source is stored B, G, R, while PNG wants R, G, B.
          out[0] = bgr[2];
          out[1] = bgr[1];
          out[2] = bgr[0];
        }
        return row.data();
      };
    }
  }

  // The size is checked before allocation, so an oversized image fails without writing anything.
  const std::optional<std::size_t> filteredSize = FilteredSize(job);
  if (!filteredSize) {
    progress.Abort();
    return MakeError(ErrorCode::Overflow, "PNG: image data of " + std::to_string(width) + " x " +
                                              std::to_string(height) + " pixels is too large");
  }
  LargeBuffer filtered = AllocateLargeBuffer(*filteredSize);
  if (!filtered) {
    progress.Abort();
    return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for " + std::to_string(*filteredSize) +
                                                  " bytes of image data");
  }

  PngChunkWriter chunks(out);
  // The header chunks go out before filtering, so a later cancel or failure leaves a partial file
  // in out.
  WriteHeaderChunks(chunks, job);
  // A write failure is reported as an I/O error. Otherwise, a false result from FilterImage means
  // a cancel.
  if (!chunks.Ok() || !FilterImage(job, rowOf, filtered.get(), progress)) {
    if (!chunks.Ok()) progress.Abort();
    return chunks.Ok() ? MakeError(ErrorCode::Cancelled, "PNG: writing was stopped")
                       : MakeError(ErrorCode::Io, "PNG: write error");
  }
  const DeflatedBytes compressed = DeflateZlib(filtered.get(), *filteredSize, job.compressionLevel);
  // The filtered buffer is freed before the compressed data is written.
  filtered.reset();
  if (!compressed.data || compressed.size == 0) {
    progress.Abort();
    return MakeError(ErrorCode::OutOfMemory, "PNG: Error on creating PNG: no memory to compress the image data");
  }
  // The compressed stream is split across IDAT chunks of at most kIdatPiece bytes.
  chunks.Chunks("IDAT", compressed.data.get(), compressed.size, kIdatPiece);
  chunks.Chunk("IEND", nullptr, 0);
  // This catches failures in the IDAT and IEND writes.
  if (!chunks.Ok()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "PNG: " + WriteErrorText(out));
  }
  return Ok();
}

}  // namespace rasterra
