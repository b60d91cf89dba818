// Single-frame GIF89a: header, logical screen, global colour table, graphic
// control extension, one image, comment extension, trailer.
#include "imaging/writers/gif_writer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "imaging/formats/gif_format.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/gif_lzw.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// The logical screen and image descriptor store each side in 16 bits.
constexpr int kMaxSide = 0xFFFF;

// Little-endian, as GIF stores its 16-bit fields. Bits of v above 16 are dropped.
void PutU16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The first table entry with the smallest sum of channel differences.
int NearestEntry(const std::vector<TRGB>& table, TRGB colour) {
  // Only a strictly smaller distance replaces best, so ties keep the lower index. An empty table
  // yields 0.
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TRGB& p = table[i];
    const int d = std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Palette indices of every pixel, row by row, and the colour table they use.
struct IndexedImage {
  std::vector<std::uint8_t> indices;
  std::vector<TRGB> table;  // 2^bits entries, blue-green-red
  bool fromQuantizer = false;
  IndexedRows rows;
};

void IndexBilevel(const TImgBitmap& image, IndexedImage& out) {
  const int w = image.Width();
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* bits = image.ScanLine(y);
    std::uint8_t* dest = out.indices.data() + static_cast<std::size_t>(y) * w;
    // Bit 7 of each byte is the leftmost pixel. A 1 bit takes index 1 (white in the table below),
    // and a 0 bit takes index 0 (black).
    for (int x = 0; x < w; ++x) dest[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
  }
  out.table[0] = TRGB{0, 0, 0};
  out.table[1] = TRGB{255, 255, 255};
}

bool IndexColour(const TImgBitmap& image, int colours, IndexedImage& out) {
  // The quantiser is asked for at most `colours` entries. That is one fewer than the table size
  // when an index is held back for transparency.
  if (!out.rows.Prepare(image, colours)) return false;
  const int w = image.Width();
  for (int y = 0; y < image.Height(); ++y) {
    std::uint8_t* dest = out.indices.data() + static_cast<std::size_t>(y) * w;
    // Row either fills dest or returns its own buffer; only in the second case are the indices
    // copied.
    const std::uint8_t* row = out.rows.Row(y, dest);
    if (row != dest) std::copy(row, row + w, dest);
  }
  const std::vector<TRGB>& palette = out.rows.Palette();
  // Table entries past the palette's size keep the zero colour they were given.
  std::copy(palette.begin(), palette.begin() + std::min<std::size_t>(palette.size(), colours),
            out.table.begin());
  out.fromQuantizer = true;
  return true;
}

void MarkTransparent(const TImgBitmap& alpha, int index, IndexedImage& out) {
  const int w = alpha.Width();
  for (int y = 0; y < alpha.Height(); ++y) {
    const std::uint8_t* a = alpha.ScanLine(y);
    std::uint8_t* dest = out.indices.data() + static_cast<std::size_t>(y) * w;
    // Any alpha below 255 is made fully transparent, as a GIF index is either transparent or
    // opaque.
    for (int x = 0; x < w; ++x)
      if (a[x] != 255) dest[x] = static_cast<std::uint8_t>(index);
  }
}

// Index for a colour named in the parameters: the quantiser's answer where it
// built the table, else the nearest entry.
int IndexOfColour(const IndexedImage& image, TRGB colour) {
  if (image.fromQuantizer) return image.rows.Index(colour);
  return NearestEntry(image.table, colour);
}

// The comment extension, left out when there is no text: an extension
// without data sub-blocks makes common decoders (giflib's DGifSlurp among
// them) read past its terminator and reject the file.
void AppendComments(std::vector<std::uint8_t>& out, const std::vector<std::string>& comments) {
  const bool anyText = std::any_of(comments.begin(), comments.end(),
                                   [](const std::string& c) { return !c.empty(); });
  if (!anyText) return;
  out.push_back(gif::kExtensionIntroducer);
  out.push_back(gif::kCommentLabel);
  for (const std::string& comment : comments) {
    // A sub-block holds at most 255 bytes and an empty one would end the extension.
    for (std::size_t pos = 0; pos < comment.size(); pos += gif::kMaxSubBlock) {
      const std::size_t n = std::min(gif::kMaxSubBlock, comment.size() - pos);
      out.push_back(static_cast<std::uint8_t>(n));
      // Successive comments are joined in one extension with nothing between them. An empty
      // comment adds no sub-block, since the loop never runs for it.
      out.insert(out.end(), comment.begin() + static_cast<std::ptrdiff_t>(pos),
                 comment.begin() + static_cast<std::ptrdiff_t>(pos + n));
    }
  }
  out.push_back(gif::kBlockTerminator);
}

Status WriteFailed(const ByteWriter& out, TImgProgress& progress) {
  // Progress is aborted on write errors. Cancellation through Stopped returns without aborting.
  progress.Abort();
  return MakeError(ErrorCode::Io, "GIF: " + WriteErrorText(out));
}

Status Stopped() { return MakeError(ErrorCode::Cancelled, "GIF: writing was stopped"); }

}  // namespace

Status WriteGifStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                      TImgProgress& progress) {
  progress.Report(0);
  if (progress.Aborted()) return Stopped();
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (bitmap.IsEmpty() || width <= 0 || height <= 0)
    return MakeError(ErrorCode::Internal, "GIF: no image to write");
  if (width > kMaxSide || height > kMaxSide)
    return MakeError(ErrorCode::Unsupported, "GIF: image of " + std::to_string(width) + " x " +
                                                 std::to_string(height) +
                                                 " pixels, at most 65535 per side");

  // Depths outside 1..8 are clamped, and the table then has 2^bits entries.
  int bits = std::clamp(params.BitsPerSample, 1, 8);
  const TImgBitmap* alpha = MatchingAlpha(bitmap);
  const bool hasAlpha = alpha != nullptr;
  // One bit leaves no entry for transparency beside black and white.
  if (hasAlpha && bits == 1) bits = 2;

  // The image the indices come from.
  BilevelImage bilevel;
  TImgBitmap widened;
  const TImgBitmap* working = &bitmap;
  // A 1-bit table is indexed from the form BilevelImage prepares. A 1-bit source written at a
  // higher depth is first widened to 24-bit RGB for the quantiser.
  if (bits == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "GIF: no memory");
    working = &bilevel.Image();
  } else if (bitmap.PixelFormat() == pf1g) {
    if (!widened.Assign(bitmap) || !widened.ConvertToPixelFormat(pf24RGB))
      return MakeError(ErrorCode::OutOfMemory, "GIF: no memory");
    working = &widened;
  }

  const int tableSize = 1 << bits;
  int colours = tableSize;
  int reservedIndex = -1;
  if (hasAlpha) {
    // With alpha, the last entry is held back. For example, bits 4 gives 16 entries: 15 for
    // colours and index 15 for transparency. GIF_Transparent is also set in the caller's record.
    --colours;
    reservedIndex = tableSize - 1;
    params.GIF_Transparent = true;
  }

  IndexedImage image;
  image.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  image.table.assign(static_cast<std::size_t>(tableSize), TRGB{});
  // Only the 1-bit path reaches pf1g here, because other depths were widened above.
  if (working->PixelFormat() == pf1g) {
    IndexBilevel(*working, image);
  } else if (!IndexColour(*working, colours, image)) {
    return MakeError(ErrorCode::OutOfMemory, "GIF: no memory");
  }
  if (reservedIndex >= 0) {
    MarkTransparent(*alpha, reservedIndex, image);
    image.table[static_cast<std::size_t>(reservedIndex)] = TRGB{};
  }
  progress.Report(30);
  if (progress.Aborted()) return Stopped();

  // Background and transparent colours are mapped only after indexing, since the quantiser's table
  // is needed to find them.
  const int background = IndexOfColour(image, params.GIF_Background);
  const int transparent =
      reservedIndex >= 0 ? reservedIndex : IndexOfColour(image, params.GIF_TranspColor);

  std::vector<std::uint8_t> head;
  head.reserve(64 + 3 * static_cast<std::size_t>(tableSize));
  std::string signature = params.GIF_Version;
  // The signature is exactly six bytes: a longer version string is cut, and a shorter one is
  // padded with spaces.
  signature.resize(6, ' ');
  head.insert(head.end(), signature.begin(), signature.end());
  PutU16(head, width);
  PutU16(head, height);
  // This is the packed field: table present, with colour resolution and table size both stored as
  // bits-1. A size field n means 2^(n+1) entries, so bits 8 stores 7 for 256 entries.
  head.push_back(static_cast<std::uint8_t>(gif::kGlobalTableFlag | ((bits - 1) << 4) | (bits - 1)));
  head.push_back(static_cast<std::uint8_t>(background));
  head.push_back(0);  // pixel aspect ratio: not given
  for (const TRGB& c : image.table) {
    head.push_back(c.r);
    head.push_back(c.g);
    head.push_back(c.b);
  }
  head.push_back(gif::kExtensionIntroducer);
  head.push_back(gif::kGraphicControlLabel);
  head.push_back(gif::kGraphicControlSize);
  // The disposal method goes in bits 2 to 4, and the transparent-colour flag in bit 0.
  head.push_back(
      static_cast<std::uint8_t>(((params.GIF_Disposal & 7) << 2) | (params.GIF_Transparent ? 1 : 0)));
  PutU16(head, params.GIF_DelayTime);
  head.push_back(static_cast<std::uint8_t>(transparent));
  head.push_back(gif::kBlockTerminator);
  head.push_back(gif::kImageSeparator);
  PutU16(head, params.GIF_XPos);
  PutU16(head, params.GIF_YPos);
  PutU16(head, width);
  PutU16(head, height);
  // There is no local colour table, so the image uses the global one and only the interlace flag
  // can be set.
  head.push_back(params.GIF_Interlaced ? gif::kInterlacedFlag : 0);
  // Header, table and descriptor go out in one write, before the pixel data is compressed directly
  // to the writer.
  if (!out.Write(head.data(), head.size())) return WriteFailed(out, progress);
  progress.Report(70);
  if (progress.Aborted()) return Stopped();

  if (!GifLzwCompress(out, height, width, bits, image.indices.data(), params.GIF_Interlaced))
    return WriteFailed(out, progress);

  std::vector<std::uint8_t> tail;
  // The comment extension follows the image data, and the trailer byte ends the file.
  AppendComments(tail, params.GIF_Comments);
  tail.push_back(gif::kTrailer);
  if (!out.Write(tail.data(), tail.size())) return WriteFailed(out, progress);
  progress.Report(100);
  return Ok();
}

}  // namespace rasterra
