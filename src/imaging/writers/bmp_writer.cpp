/*
 * Writes a BMP in one pass with provisional headers. OutputDepth and the record choose the depth,
 * the header kind and RLE; the size limits are then checked and a pixel source is prepared:
 * BilevelImage for 1 bit, IndexedRows for 4 and 8, a 24-bit image above that. WriteHeaders first
 * writes zero sizes and bit count, the colour table follows, and WriteRows emits the rows bottom
 * to top. Only then does the writer seek back and rewrite the headers with the sizes measured from
 * the stream, so a stopped or failed write leaves headers that readers reject.
 */
#include "imaging/writers/bmp_writer.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/formats/bmp_format.h"
#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/bmp_rle.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// BMP_Version 2 selects the OS/2 1.x core header and 3 the OS/2 2.x header; any other value
// selects the info header.
constexpr int kBmpVersionCore = 2;
constexpr int kBmpVersionOs2V2 = 3;

/// Everything the two headers hold.
struct BmpLayout {
  std::uint32_t headerSize = kBmpInfoHeaderSize;
  int width = 0;
  int height = 0;
  int depth = 24;
  std::uint32_t compression = kBmpCompressionNone;
  int tableEntries = 0;
  std::int32_t xPixelsPerMetre = 0;
  std::int32_t yPixelsPerMetre = 0;

  bool Core() const { return headerSize == kBmpCoreHeaderSize; }
  // Matches WriteColorTable: B, G, R, plus a zero byte outside the core header.
  std::size_t TableEntrySize() const { return Core() ? kBmpCoreColorSize : kBmpInfoColorSize; }
  // Example: an 8-bit image with the info header has 256 four-byte entries, so the pixels start
  // 1024 bytes after the two headers.
  std::uint32_t PixelOffset() const {
    return static_cast<std::uint32_t>(kBmpFileHeaderSize + headerSize + tableEntries * TableEntrySize());
  }
};

// BitsPerSample 1 or 4 takes precedence; otherwise one sample a pixel gives 8, and more give 32
// when the bitmap has alpha, else 24.
int OutputDepth(const TImgBitmap& bitmap, const TImgIOParams& params) {
  if (params.BitsPerSample == 1 || params.BitsPerSample == 4) return params.BitsPerSample;
  if (params.SamplesPerPixel == 1) return 8;
  return bitmap.HasAlphaChannel() ? 32 : 24;
}

// Little-endian stores, the byte order of every BMP field.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The file and info headers. `complete` false leaves the fields known only
// after the pixels (file size, pixel offset, image size, bit count) zero, so
// that an interrupted file is rejected by readers.
bool WriteHeaders(ByteWriter& out, const BmpLayout& layout, bool complete, std::uint32_t pixelBytes) {
  // Zero-filled, so fields not set below stay 0; only the file header and headerSize bytes of the
  // info part are written.
  std::uint8_t buffer[kBmpFileHeaderSize + kBmpOs2V2HeaderSize] = {};
  std::uint8_t* file = buffer;
  file[0] = kBmpSignature[0];
  file[1] = kBmpSignature[1];
  if (complete) {
    Put32(file + 2, layout.PixelOffset() + pixelBytes);
    Put32(file + 10, layout.PixelOffset());
  }
  std::uint8_t* info = buffer + kBmpFileHeaderSize;
  const std::uint16_t bitCount = complete ? static_cast<std::uint16_t>(layout.depth) : 0;
  Put32(info, layout.headerSize);
  if (layout.Core()) {
    Put16(info + 4, static_cast<std::uint16_t>(layout.width));
    Put16(info + 6, static_cast<std::uint16_t>(layout.height));
    Put16(info + 8, 1);
    Put16(info + 10, bitCount);
  } else {
    // Colours used and important: 2^depth up to 8 bits (16 for 4 bits), 0 above that.
    const std::uint32_t colours = layout.depth <= 8 ? 1u << layout.depth : 0;
    Put32(info + 4, static_cast<std::uint32_t>(layout.width));
    Put32(info + 8, static_cast<std::uint32_t>(layout.height));
    Put16(info + 12, 1);
    Put16(info + 14, bitCount);
    Put32(info + 16, layout.compression);
    Put32(info + 20, complete ? pixelBytes : 0);
    Put32(info + 24, static_cast<std::uint32_t>(layout.xPixelsPerMetre));
    Put32(info + 28, static_cast<std::uint32_t>(layout.yPixelsPerMetre));
    Put32(info + 32, colours);
    Put32(info + 36, colours);
  }
  return out.Write(buffer, kBmpFileHeaderSize + layout.headerSize);
}

bool WriteColorTable(ByteWriter& out, const BmpLayout& layout, const std::vector<TRGB>& table) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(table.size() * layout.TableEntrySize());
  for (const TRGB& c : table) {
    bytes.insert(bytes.end(), {c.b, c.g, c.r});
    if (!layout.Core()) bytes.push_back(0);
  }
  return out.Write(bytes.data(), bytes.size());
}

/// Writes the rows bottom to top; `rowBytes(y, buffer)` gives the bytes of image
/// row y (top = 0) and their count. Tests the abort flag before each row.
template <class RowBytes>
bool WriteRows(ByteWriter& out, int height, TImgProgress& progress, bool reportChangesOnly,
               RowBytes&& rowBytes) {
  int lastPercent = -1;
  for (int done = 0; done < height; ++done) {
    // The 64-bit product keeps done * 100 from overflowing int; height 3 reports 0, 33 and 66.
    const int percent = static_cast<int>(static_cast<std::int64_t>(done) * 100 / height);
    // With reportChangesOnly, which only the 1-bit path passes, each percentage is reported once
    // even when many rows share it.
    if (!reportChangesOnly || percent != lastPercent) progress.Report(percent);
    lastPercent = percent;
    if (progress.Aborted()) return false;
    // BMP rows run bottom up, so the first row written is image row height - 1.
    auto [data, size] = rowBytes(height - 1 - done);
    if (!out.Write(data, size)) {
      progress.Abort();
      return false;
    }
  }
  return true;
}

struct RowSpan {
  const std::uint8_t* data;
  std::size_t size;
};

}  // namespace

Status WriteBmpStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    progress.Abort();
    return MakeError(ErrorCode::Internal, "BMP: no image to write");
  }
  BmpLayout layout;
  layout.width = bitmap.Width();
  layout.height = bitmap.Height();
  layout.depth = OutputDepth(bitmap, params);
  layout.headerSize = params.BMP_Version == kBmpVersionCore    ? kBmpCoreHeaderSize
                      : params.BMP_Version == kBmpVersionOs2V2 ? kBmpOs2V2HeaderSize
                                                               : kBmpInfoHeaderSize;
  // RLE needs BMP_Compression 1, a header with a compression field (not the core one), and 4 or 8
  // bits.
  const bool rle = params.BMP_Compression == 1 && !layout.Core() && (layout.depth == 4 || layout.depth == 8);
  if (rle) layout.compression = layout.depth == 8 ? kBmpCompressionRle8 : kBmpCompressionRle4;
  layout.tableEntries = layout.depth <= 8 ? 1 << layout.depth : 0;
  layout.xPixelsPerMetre = BmpPixelsPerMetreFromDpi(params.DpiX);
  layout.yPixelsPerMetre = BmpPixelsPerMetreFromDpi(params.DpiY);

  // The core header holds width and height in 16 bits.
  if (layout.Core() && (layout.width > 0xFFFF || layout.height > 0xFFFF))
    return MakeError(ErrorCode::LimitExceeded,
                     "BMP: " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                         " does not fit the 16-bit sizes of the OS/2 1.x header");
  const auto rowLength = BmpRowLength(static_cast<std::uint32_t>(layout.width), static_cast<std::uint32_t>(layout.depth));
  const auto rawSize = rowLength ? CheckedMul<std::uint64_t>(*rowLength, static_cast<std::uint64_t>(layout.height))
                                 : std::nullopt;
  // Uncompressed files must fit 32-bit sizes together with their headers; RLE output is measured
  // and checked after writing, since its size is not known before.
  if (!rawSize || (!rle && *rawSize > std::numeric_limits<std::uint32_t>::max() - layout.PixelOffset()))
    return MakeError(ErrorCode::LimitExceeded, "BMP: " + std::to_string(layout.width) + " x " +
                                                   std::to_string(layout.height) +
                                                   " pixels exceed the 4 GiB a BMP file can hold");

  // Pixel sources by depth.
  BilevelImage bilevel;
  IndexedRows indexed;
  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = nullptr;
  std::vector<TRGB> table;
  if (layout.depth == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "BMP: no memory for a 1-bit copy");
    table = {bilevel.Color(0), bilevel.Color(1)};
  } else if (layout.depth <= 8) {
    if (!indexed.Prepare(bitmap, layout.tableEntries))
      return MakeError(ErrorCode::OutOfMemory, "BMP: no memory for the colour-mapped copy");
    table = indexed.Palette();
  } else {
    rgb = Rgb24Image(bitmap, rgbCopy);
    if (!rgb) return MakeError(ErrorCode::OutOfMemory, "BMP: no memory for a 24-bit copy");
  }
  // The palette actually written goes back into the record.
  if (!table.empty()) params.ColorMap = table;

  // Offsets are relative to where the file begins in the stream, which need not be 0.
  const std::uint64_t start = out.Tell();
  if (!WriteHeaders(out, layout, false, 0) || !WriteColorTable(out, layout, table)) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "BMP: " + WriteErrorText(out));
  }

  const int width = layout.width;
  // Zero-filled once, so the padding after the used bytes stays 0 in the 1-, 8- and 24-bit paths,
  // which copy only the used bytes.
  std::vector<std::uint8_t> row(std::max<std::size_t>(*rowLength, static_cast<std::size_t>(width)), 0);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> encoded;
  encoded.reserve(static_cast<std::size_t>(width) * 2 + 4);
  // A null alpha makes the 32-bit rows fully opaque (255).
  const TImgBitmap* alpha = params.BMP_UseAlpha ? MatchingAlpha(bitmap) : nullptr;

  bool ok;
  if (layout.depth == 1) {
    const TImgBitmap& bits = bilevel.Image();
    const std::size_t used = (static_cast<std::size_t>(width) + 7) / 8;
    ok = WriteRows(out, layout.height, progress, true, [&](int y) {
      std::memcpy(row.data(), bits.ScanLine(y), used);
      // Clears the bits past width in the last used byte: width 10 gives used 2 and mask 0xFF00 >>
      // 2, cast to 0xC0, which keeps two bits.
      if (width & 7) row[used - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
      return RowSpan{row.data(), *rowLength};
    });
  } else if (rle) {
    ok = WriteRows(out, layout.height, progress, false, [&](int y) {
      encoded.clear();
      EncodeBmpRleRow(indexed.Row(y, indices.data()), static_cast<std::size_t>(width), layout.depth, encoded);
      // Each RLE row ends with the end-of-line escape; end-of-bitmap follows all rows only if
      // every row was written.
      encoded.insert(encoded.end(), {kBmpRleEscape, kBmpRleEndOfLine});
      return RowSpan{encoded.data(), encoded.size()};
    });
    const std::uint8_t endOfBitmap[2] = {kBmpRleEscape, kBmpRleEndOfBitmap};
    ok = ok && out.Write(endOfBitmap, 2);
  } else if (layout.depth == 8) {
    ok = WriteRows(out, layout.height, progress, false, [&](int y) {
      std::memcpy(row.data(), indexed.Row(y, indices.data()), static_cast<std::size_t>(width));
      return RowSpan{row.data(), *rowLength};
    });
  } else if (layout.depth == 4) {
    ok = WriteRows(out, layout.height, progress, false, [&](int y) {
      PackIndices(indexed.Row(y, indices.data()), width, 4, row.data());
      return RowSpan{row.data(), *rowLength};
    });
  } else if (layout.depth == 24) {
    const std::size_t used = static_cast<std::size_t>(width) * 3;
    ok = WriteRows(out, layout.height, progress, false, [&](int y) {
      std::memcpy(row.data(), rgb->ScanLine(y), used);
      return RowSpan{row.data(), *rowLength};
    });
  } else {
    ok = WriteRows(out, layout.height, progress, false, [&](int y) {
      PackRowWithAlpha(rgb->ScanLine(y), alpha ? alpha->ScanLine(y) : nullptr, width, row.data());
      return RowSpan{row.data(), *rowLength};
    });
  }

  // A failed stream gives Io and aborts; any other stop gives Cancelled. Either way the
  // provisional headers stay.
  if (!ok || out.Failed()) {
    if (out.Failed()) {
      progress.Abort();
      return MakeError(ErrorCode::Io, "BMP: " + WriteErrorText(out));
    }
    return MakeError(ErrorCode::Cancelled, "BMP: writing was stopped");
  }
  const std::uint64_t end = out.Tell();
  // Everything after the pixel offset, RLE escapes included.
  const std::uint64_t pixelBytes = end - start - layout.PixelOffset();
  if (end - start > std::numeric_limits<std::uint32_t>::max()) {
    progress.Abort();
    return MakeError(ErrorCode::LimitExceeded, "BMP: the coded pixels exceed the 4 GiB a BMP file can hold");
  }
  // Rewrites the headers with the real sizes, then returns to the end so the stream is left after
  // the file.
  if (!out.Seek(start) || !WriteHeaders(out, layout, true, static_cast<std::uint32_t>(pixelBytes)) ||
      !out.Seek(end)) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "BMP: " + WriteErrorText(out));
  }
  return Ok();
}

}  // namespace rasterra
