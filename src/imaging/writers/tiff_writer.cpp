// Baseline little-endian TIFF with one directory, written after the strips.
#include "imaging/writers/tiff_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/formats/tiff_format.h"
#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/ccitt.h"
#include "imaging/writers/encoded_output.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/jpeg_writer.h"
#include "imaging/writers/tiff_deflate.h"
#include "imaging/writers/tiff_directory.h"
#include "imaging/writers/tiff_exif.h"
#include "imaging/writers/tiff_lzw.h"
#include "imaging/writers/tiff_packbits.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// Raw strip data per strip when the count is chosen automatically.
constexpr std::uint64_t kStripTargetBytes = 512 * 1024;

// What one row of the file holds.
enum class RowKind {
  Bilevel,     // packed bits of a pf1g image
  Indexed,     // palette indices at `bits` bits per pixel
  Grey,        // grey levels at `bits` bits per pixel
  Grey16,      // the 16-bit samples of a pf16g image
  Rgb,         // red, green, blue (and alpha) bytes
  Cmyk,        // ink bytes of a pfCMYK image
  Lab,         // CIE L*a*b* with signed a* and b*
  Rgb48,       // 16-bit red, green, blue
};

// The requested depth after the adjustments that keep it writable.
struct Depth {
  // All four fields start as the parameters' BitsPerSample, SamplesPerPixel, TIFF_Photometric and
  // TIFF_Compression, and Prepare stores them back there once its rules have adjusted them.
  int bps;
  int spp;
  int pi;  // requested photometric (0 white is zero ... 7 CIE L*a*b*)
  int c;   // requested compression code of the parameters
};

// The file layout Prepare derives from the adjusted depth and the working image. RowBytes,
// ProduceRow, MakeEncoder and both tag writers read it, and nothing changes it after Prepare
// returns.
struct Plan {
  RowKind kind = RowKind::Rgb;
  // Bits per stored value for Indexed and Grey rows, one of 1, 2, 4, 8 or 16 from IndexBitsFor; it
  // sets both the packed row width and the ColorMap size.
  int indexBits = 8;
  bool alpha = false;
  std::uint16_t compression = tiff::kCompressionNone;
  bool twoDimensional = false;  // Group 3 with 2-D coding
  // Set by CompressionTag for any fax coding; it turns on the bit inversion in ProduceRow, the
  // WhiteIsZero photometric and the fill-order tags.
  bool ccitt = false;
  // Horizontal differencing, applied by ProduceRow and announced by the Predictor tag.
  bool predictor = false;
  std::uint16_t photometric = tiff::kRgb;
  // One entry per sample, written as the BitsPerSample tag; its length matches samples.
  std::vector<std::uint16_t> bitsPerSample;
  std::uint16_t samples = 3;
};

// A depth counts as bilevel with one 1-bit sample and photometric 0 or 1; a palette request (3) at
// that depth does not.
bool IsBilevel(const Depth& d) { return d.bps == 1 && d.spp == 1 && (d.pi == 0 || d.pi == 1); }

// Rounds a depth up to a size that PackIndices and the ColorMap handle: 3 gives 4, 5 to 7 give 8,
// 16 stays 16, and any other value above 8 falls to 8.
int IndexBitsFor(int bps) {
  if (bps <= 1) return 1;
  if (bps <= 2) return 2;
  if (bps <= 4) return 4;
  if (bps == 16) return 16;
  return 8;
}

// Maps the parameter's compression code to the Compression tag value. Codes 1 to 4 count only for
// a bilevel working image, where they also set plan.ccitt: 1 gives the RLE coding, 2 and 3 give
// T4, 4 gives T6, and code 3 alone marks two-dimensional Group 3. Codes 9 and 10 both give
// Deflate, and unknown codes give none.
std::uint16_t CompressionTag(int c, bool bilevelImage, Plan& plan) {
  switch (c) {
    case 1:
    case 2:
    case 3:
    case 4:
      if (!bilevelImage) return tiff::kCompressionNone;
      plan.ccitt = true;
      plan.twoDimensional = c == 3;
      return c == 1 ? tiff::kCompressionCcittRle
                    : c == 4 ? tiff::kCompressionCcittT6 : tiff::kCompressionCcittT4;
    case 5:
      return tiff::kCompressionLzw;
    case 6:
      return tiff::kCompressionOldJpeg;
    case 7:
      return tiff::kCompressionJpeg;
    case 8:
      return tiff::kCompressionPackBits;
    case 9:
    case 10:
      return tiff::kCompressionDeflate;
    default:
      return tiff::kCompressionNone;
  }
}

// Both 0 and 1 map to BlackIsZero, which the bilevel fax path in Prepare later replaces with
// WhiteIsZero. Any value not listed, 2 included, gives RGB.
std::uint16_t PhotometricTag(int pi) {
  switch (pi) {
    case 0:
    case 1:
      return tiff::kBlackIsZero;
    case 3:
      return tiff::kPalette;
    case 5:
      return tiff::kSeparated;
    case 6:
      return tiff::kYCbCr;
    case 7:
      return tiff::kCieLab;
    default:
      return tiff::kRgb;
  }
}

// Everything one call needs: the working image, the palette source and the plan.
class TiffWriteJob {
 public:
  // The directory shares the output writer, which it aligns and writes to itself.
  TiffWriteJob(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress)
      : m_out(out), m_bitmap(bitmap), m_params(params), m_progress(progress), m_dir(out) {}

  Status Run();

 private:
  Status Prepare();
  Status WriteStrips();
  Status WriteJpegStrip(bool oldStyle);
  void ProduceRow(int y, std::uint8_t* row);
  const std::uint8_t* GreyLevels(int y);
  std::size_t RowBytes() const;
  std::unique_ptr<TiffStripEncoder> MakeEncoder(EncodedOutput& output);
  void AddTagsBeforeStrips();
  void AddTagsAfterStrips();
  Status WriteFailed();

  ByteWriter& m_out;
  TImgBitmap& m_bitmap;
  TImgIOParams& m_params;
  TImgProgress& m_progress;
  TiffDirectory m_dir;

  // The image the rows are read from: the caller's bitmap, the bilevel helper's image, m_copy or
  // what Rgb24Image returns. Prepare may repoint it several times, and only its final value is
  // used.
  const TImgBitmap* m_work = nullptr;
  BilevelImage m_bilevel;
  // An owned working copy for the pf1g, CMYK, Lab and 24-bit conversions; the CMYK and Lab step
  // converts it in place when m_work already points at it.
  TImgBitmap m_copy;
  IndexedRows m_indexed;
  // True once the quantiser has run; only then may rows be Indexed or Grey.
  bool m_haveIndexed = false;
  // The alpha plane written as a fourth sample; it is null when the RGB rows carry no alpha.
  const TImgBitmap* m_alpha = nullptr;
  Plan m_plan;
  // A per-row buffer, sized to the width plus 4 by WriteStrips, that GreyLevels fills and the
  // quantiser's Row is given.
  std::vector<std::uint8_t> m_scratch;
  // The JPEG colour space passed to the JPEG writer; after Prepare it is 1, 2 or 0.
  int m_jpegColourSpace = 0;
};

// Every write error goes through here, so the progress object is aborted and the message carries
// the writer's own error text.
Status TiffWriteJob::WriteFailed() {
  m_progress.Abort();
  return MakeError(ErrorCode::Io, "TIFF: " + WriteErrorText(m_out));
}

// Adjusts the requested depth in a fixed order, chooses the working image and fills m_plan. Later
// rules see the results of earlier ones, so reordering them changes what is written. The adjusted
// values are copied back into the parameters, so the caller sees what the file holds.
Status TiffWriteJob::Prepare() {
  const TImgPixelFormat format = m_bitmap.PixelFormat();
  const bool hasAlpha = m_bitmap.HasAlphaChannel();
  Depth d{m_params.BitsPerSample, m_params.SamplesPerPixel, m_params.TIFF_Photometric,
          m_params.TIFF_Compression};
  auto noMemory = [] { return MakeError(ErrorCode::OutOfMemory, "TIFF: no memory for a working copy"); };

  // 1-2: photometric and samples from the bitmap's format.
  if (format == pf1g && d.pi == 2 && d.spp == 1 && d.bps == 1) d.pi = 1;
  // A 24-bit image asked for as one 1-bit sample becomes photometric 1, which IsBilevel then
  // accepts, so the image is reduced to a bilevel one.
  if (format == pf24RGB && d.spp == 1 && d.bps == 1) d.pi = 1;
  // An 8-bit request with one or two samples becomes a one-sample palette for the quantiser when
  // there is no alpha. With alpha it becomes four 8-bit samples and compression 0.
  if (format == pf24RGB && d.spp <= 2 && d.bps == 8) {
    if (!hasAlpha) {
      d.pi = 3;
      d.spp = 1;
    } else {
      d.pi = 2;
      d.spp = 4;
      d.bps = 8;
      d.c = 0;
    }
  }

  // 3: the working image.
  m_work = &m_bitmap;
  // A bilevel depth makes the bilevel helper's 1-bit image the working image. A pf1g bitmap with
  // any other depth is widened to a pf24RGB copy, so later steps read byte rows.
  if (IsBilevel(d)) {
    if (!m_bilevel.Prepare(m_bitmap)) return noMemory();
    m_work = &m_bilevel.Image();
  } else if (format == pf1g) {
    if (!m_copy.Assign(m_bitmap) || !m_copy.ConvertToPixelFormat(pf24RGB)) return noMemory();
    m_work = &m_copy;
  }

  // Fax codings need a bilevel image; anything else is stored as plain RGB.
  const bool faxAsked = d.c >= 1 && d.c <= 4;
  // A fax code whose working image did not end up pf1g falls back to uncompressed 8-bit
  // three-sample RGB.
  if (faxAsked && m_work->PixelFormat() != pf1g) {
    d.c = 0;
    d.pi = 2;
    d.spp = 3;
    d.bps = 8;
  }

  // 4: palette or grey through the quantiser.
  if (d.spp == 1 && (d.bps < 9 || d.bps == 16) && (d.bps > 1 || d.pi == 3) &&
      m_work->PixelFormat() != pf1g) {
    // The palette size is 2 to the depth, capped at 256: 4 bits ask for 16 colours, 8 and 16 bits
    // for 256, and a 1-bit palette request for 2.
    const int colours = std::min(1 << std::min(d.bps, 8), 256);
    if (!m_indexed.Prepare(*m_work, colours)) return noMemory();
    m_haveIndexed = true;
    // The quantiser's verdict decides between grey and palette. A palette keeps only compression
    // codes 5, 8 and 9 and cannot be 16-bit, so other codes fall to 0 and 16 bits fall to 8.
    if (m_indexed.IsGray()) {
      d.pi = 1;
    } else {
      d.pi = 3;
      if (d.c != 5 && d.c != 8 && d.c != 9) d.c = 0;
      if (d.bps == 16) d.bps = 8;
    }
  }
  // 5-9.
  if (d.pi == 3 && d.spp > 1) d.pi = 2;
  // A 48-bit working image is always written as three 16-bit RGB samples.
  if (m_work->PixelFormat() == pfRGB48) {
    d.spp = 3;
    d.bps = 16;
    d.pi = 2;
  }
  // Other multi-sample depths above 8 bits become 8-bit three-sample RGB.
  if (d.bps > 8 && d.spp != 1) {
    d.spp = 3;
    d.bps = 8;
    d.pi = 2;
  }
  // Grey with three 8-bit samples becomes RGB, and the next rule turns RGB with one 1-bit sample
  // into grey.
  if ((d.pi == 0 || d.pi == 1) && d.bps == 8 && d.spp == 3) d.pi = 2;
  if (d.pi == 2 && d.spp == 1 && d.bps == 1) d.pi = 1;
  // YCbCr (6) survives only with compression 7, since only the JPEG path writes YCbCr data.
  if (d.pi == 6 && d.c != 7) d.pi = 2;
  // RGB keeps at most three samples here; whether an alpha sample is added is decided from the
  // bitmap further down.
  if (d.pi == 2 && d.spp > 3) d.spp = 3;
  // A CMYK working image is always written as four 8-bit samples with photometric 5, whatever was
  // requested.
  if (m_work->PixelFormat() == pfCMYK) {
    d.spp = 4;
    d.bps = 8;
    d.pi = 5;
  }
  m_params.BitsPerSample = d.bps;
  m_params.SamplesPerPixel = d.spp;
  m_params.TIFF_Photometric = d.pi;
  m_params.TIFF_Compression = d.c;

  // The row layout that follows from the normalised depth.
  Plan& p = m_plan;
  const TImgPixelFormat work = m_work->PixelFormat();
  // CompressionTag also sets p.ccitt and p.twoDimensional, which the bilevel branch below reads.
  p.compression = CompressionTag(d.c, work == pf1g, p);
  p.photometric = PhotometricTag(d.pi);
  if (work == pf1g) {
    p.kind = RowKind::Bilevel;
    p.bitsPerSample = {1};
    p.samples = 1;
    // Fax data is stored WhiteIsZero, and ProduceRow inverts each byte of these rows to match.
    if (p.ccitt) p.photometric = tiff::kWhiteIsZero;
  } else if (work == pfCMYK) {
    p.kind = RowKind::Cmyk;
  } else if (work == pfRGB48) {
    p.kind = RowKind::Rgb48;
  } else if (m_haveIndexed && (d.pi == 3 || d.pi == 1 || d.pi == 0) && d.spp == 1) {
    p.kind = d.pi == 3 ? RowKind::Indexed : work == pf16g && d.bps == 16 ? RowKind::Grey16 : RowKind::Grey;
    p.indexBits = IndexBitsFor(d.bps);
    p.bitsPerSample = {static_cast<std::uint16_t>(p.indexBits)};
    p.samples = 1;
  } else if (d.pi == 5 || d.pi == 7) {
    const TImgPixelFormat target = d.pi == 5 ? pfCMYK : pfCIELab;
    if (m_work != &m_copy && !m_copy.Assign(*m_work)) return noMemory();
    m_copy.RemoveAlphaChannel();
    if (!m_copy.ConvertToPixelFormat(target)) return noMemory();
    m_work = &m_copy;
    p.kind = d.pi == 5 ? RowKind::Cmyk : RowKind::Lab;
  } else {
    p.kind = RowKind::Rgb;
  }

  if (p.kind == RowKind::Cmyk) {
    p.photometric = tiff::kSeparated;
    p.bitsPerSample = {8, 8, 8, 8};
    p.samples = 4;
  } else if (p.kind == RowKind::Lab) {
    p.photometric = tiff::kCieLab;
    p.bitsPerSample = {8, 8, 8};
    p.samples = 3;
  } else if (p.kind == RowKind::Rgb48) {
    p.photometric = tiff::kRgb;
    p.bitsPerSample = {16, 16, 16};
    p.samples = 3;
  } else if (p.kind == RowKind::Rgb) {
    // RGB rows are read as 24-bit pixels, so other formats are converted first, with m_copy handed
    // to Rgb24Image.
    if (m_work->PixelFormat() != pf24RGB) {
      const TImgBitmap* rgb = Rgb24Image(*m_work, m_copy);
      if (!rgb) return noMemory();
      m_work = rgb;
    }
    // YCbCr is kept only on the JPEG path; every other RGB layout is tagged RGB.
    if (p.photometric != tiff::kYCbCr) p.photometric = tiff::kRgb;
    // Alpha is stored only for uncompressed, LZW and PackBits strips, and only when
    // TranslucentAlpha returns a plane for the original bitmap; the rows then carry four 8-bit
    // samples.
    const bool alphaCodec = p.compression == tiff::kCompressionNone ||
                            p.compression == tiff::kCompressionLzw ||
                            p.compression == tiff::kCompressionPackBits;
    m_alpha = alphaCodec ? TranslucentAlpha(m_bitmap) : nullptr;
    p.alpha = m_alpha != nullptr;
    p.samples = p.alpha ? 4 : 3;
    p.bitsPerSample.assign(p.samples, 8);
  }
  // The predictor is used only for LZW on three-sample RGB rows, the one case ProduceRow
  // differences.
  p.predictor = p.compression == tiff::kCompressionLzw && p.kind == RowKind::Rgb && !p.alpha;

  if (p.compression == tiff::kCompressionJpeg || p.compression == tiff::kCompressionOldJpeg) {
    // JPEG strips hold the whole image as RGB, grey or YCbCr; the photometric
    // value names what the JPEG data holds so that readers convert it right.
    m_jpegColourSpace = m_params.TIFF_JPEGColorSpace;
    // Colour space 1 gives one grey sample tagged BlackIsZero and 2 gives YCbCr; any other value
    // is forced to 0 and tagged RGB.
    if (m_jpegColourSpace == 1) {
      p.kind = RowKind::Rgb;
      p.photometric = tiff::kBlackIsZero;
      p.samples = 1;
      p.bitsPerSample = {8};
    } else {
      if (m_jpegColourSpace != 2) m_jpegColourSpace = 0;
      p.photometric = m_jpegColourSpace == 2 ? tiff::kYCbCr : tiff::kRgb;
      p.samples = 3;
      p.bitsPerSample = {8, 8, 8};
    }
    p.alpha = false;
    p.predictor = false;
    // The JPEG writer is given the 24-bit image.
    if (m_work->PixelFormat() != pf24RGB) {
      const TImgBitmap* rgb = Rgb24Image(*m_work, m_copy);
      if (!rgb) return noMemory();
      m_work = rgb;
    }
  }
  return Ok();
}

// Gives the bytes in one output row for the plan's kind. A width of 10 gives 2 bytes bilevel or 40
// bytes RGB with alpha, and 5 pixels at 4 index bits give (20 + 7) / 8 = 3.
std::size_t TiffWriteJob::RowBytes() const {
  const std::size_t w = static_cast<std::size_t>(m_work->Width());
  switch (m_plan.kind) {
    case RowKind::Bilevel:
      return (w + 7) / 8;
    case RowKind::Indexed:
    case RowKind::Grey:
      return (w * static_cast<std::size_t>(m_plan.indexBits) + 7) / 8;
    case RowKind::Grey16:
      return 2 * w;
    case RowKind::Rgb:
      return w * m_plan.samples;
    case RowKind::Cmyk:
      return 4 * w;
    case RowKind::Lab:
      return 3 * w;
    case RowKind::Rgb48:
      return 6 * w;
  }
  return 0;
}

// Fills `row` with the file bytes of row y, reading the working image (or, for grey, the
// quantiser's source). The result is RowBytes long and goes straight to the strip encoder.
void TiffWriteJob::ProduceRow(int y, std::uint8_t* row) {
  const int w = m_work->Width();
  const std::uint8_t* src = m_work->ScanLine(y);
  const std::size_t rowBytes = RowBytes();
  switch (m_plan.kind) {
    case RowKind::Bilevel:
      if (m_plan.ccitt) {
        // Bits are inverted for WhiteIsZero; other bilevel rows are copied unchanged.
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~src[i]);
      } else {
        std::memcpy(row, src, rowBytes);
      }
      break;
    case RowKind::Indexed:
    case RowKind::Grey: {
      // Grey levels come from GreyLevels and palette indices from the quantiser, and both work in
      // m_scratch.
      const std::uint8_t* indices = m_plan.kind == RowKind::Grey ? GreyLevels(y) : m_indexed.Row(y, m_scratch.data());
      if (m_plan.indexBits == 8) {
        std::memcpy(row, indices, static_cast<std::size_t>(w));
      } else if (m_plan.indexBits == 16) {
        for (int x = 0; x < w; ++x) {
          // 16-bit grey widens each 8-bit level by 257 and stores it low byte first: 0x12 becomes
          // 0x1212 and 0xFF becomes 0xFFFF.
          const unsigned v = indices[x] * 257u;
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
      } else {
        // At 1, 2 and 4 bits, PackIndices packs several values into each byte.
        PackIndices(indices, w, m_plan.indexBits, row);
      }
      break;
    }
    case RowKind::Grey16:
    case RowKind::Rgb48:
      // 16-bit rows are copied as the scanline holds them.
      std::memcpy(row, src, rowBytes);
      break;
    case RowKind::Cmyk:
      // Each ink byte is stored as 255 minus the bitmap's value.
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~src[i]);
      break;
    case RowKind::Lab:
      for (int x = 0; x < w; ++x) {
        row[3 * x] = src[3 * x];
        // a* and b* have their top bit flipped, turning values offset by 128 into signed bytes:
        // 0x90 becomes 0x10 (+16) and 0x70 becomes 0xF0 (-16). L* is copied.
        row[3 * x + 1] = static_cast<std::uint8_t>(src[3 * x + 1] ^ 0x80);
        row[3 * x + 2] = static_cast<std::uint8_t>(src[3 * x + 2] ^ 0x80);
      }
      break;
    case RowKind::Rgb:
      if (m_plan.alpha) {
        // PackRowWithAlpha builds four samples per pixel from the colour row and the alpha row.
        PackRowWithAlpha<true>(src, m_alpha->ScanLine(y), w, row);
      } else {
        std::uint8_t* out = row;
        for (int x = 0; x < w; ++x, src += 3, out += 3) {
          // Each three-byte pixel is written in reverse byte order.
          out[0] = src[2];
          out[1] = src[1];
          out[2] = src[0];
        }
        // Differencing runs from the end of the row backwards, so each byte still subtracts the
        // unmodified same sample of the pixel to its left, modulo 256. Red 10 then 15 is stored as
        // 10 then 5, and the first pixel is left untouched.
        if (m_plan.predictor)
          for (std::size_t i = rowBytes; i-- > 3;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - 3]);
      }
      break;
  }
}

// Grey levels of row `y` scaled to the output depth: the level of n = 2^bits
// steps is trunc(grey * n / 256), 16-bit output widening 8-bit levels later.
const std::uint8_t* TiffWriteJob::GreyLevels(int y) {
  // Reads the image the quantiser was prepared from, not m_work, and writes into m_scratch.
  const TImgBitmap& source = m_indexed.Source();
  const int w = source.Width();
  const std::uint8_t* src = source.ScanLine(y);
  std::uint8_t* levels = m_scratch.data();
  switch (source.PixelFormat()) {
    case pf8g:
      std::memcpy(levels, src, static_cast<std::size_t>(w));
      break;
    case pf8p: {
      const std::vector<TRGB>& palette = source.Palette();
      // A palette pixel's grey is its entry's red component; an index past the palette gives 0.
      for (int x = 0; x < w; ++x) levels[x] = src[x] < palette.size() ? palette[src[x]].r : 0;
      break;
    }
    default:
      // Other formats are read as three-byte pixels, taking the third byte of each.
      for (int x = 0; x < w; ++x) levels[x] = src[3 * x + 2];
      break;
  }
  // Depths below 8 keep the top bits: at 4 bits the shift is 4, and 200 becomes 12, which is
  // trunc(200 * 16 / 256).
  if (m_plan.indexBits < 8) {
    const int shift = 8 - m_plan.indexBits;
    for (int x = 0; x < w; ++x) levels[x] = static_cast<std::uint8_t>(levels[x] >> shift);
  }
  return levels;
}

// Picks the strip encoder for the plan's compression, and every encoder writes through the shared
// EncodedOutput. JPEG never reaches here because Run sends it to WriteJpegStrip, and uncompressed
// data uses the raw encoder.
std::unique_ptr<TiffStripEncoder> TiffWriteJob::MakeEncoder(EncodedOutput& output) {
  const std::size_t rowBytes = RowBytes();
  switch (m_plan.compression) {
    case tiff::kCompressionLzw:
      return std::make_unique<TiffLzwEncoder>(output, rowBytes);
    case tiff::kCompressionPackBits:
      return std::make_unique<TiffPackBitsEncoder>(output, rowBytes);
    case tiff::kCompressionDeflate:
      return std::make_unique<TiffDeflateEncoder>(output, rowBytes, m_params.TIFF_DeflateLevel);
    case tiff::kCompressionCcittRle:
    case tiff::kCompressionCcittT4:
    case tiff::kCompressionCcittT6: {
      // CCITT encoders get the pixel width rather than the row bytes. T4 takes one- or
      // two-dimensional coding from the plan, and fill order 2 is passed as a flag.
      const CcittMode mode = m_plan.compression == tiff::kCompressionCcittRle ? CcittMode::ModifiedHuffman
                             : m_plan.compression == tiff::kCompressionCcittT6 ? CcittMode::Group4
                             : m_plan.twoDimensional ? CcittMode::Group3TwoD
                                                     : CcittMode::Group3OneD;
      return std::make_unique<CcittEncoder>(output, m_work->Width(), mode,
                                            m_params.TIFF_FillOrder == 2);
    }
    default:
      return std::make_unique<TiffRawEncoder>(output, rowBytes);
  }
}

// These tags are added before any strip is written; the strip tags themselves come from
// WriteStrips or WriteJpegStrip.
void TiffWriteJob::AddTagsBeforeStrips() {
  TiffDirectory& dir = m_dir;
  if (!m_params.TIFF_ImageDescription.empty())
    dir.AddAscii(tiff::kImageDescription, m_params.TIFF_ImageDescription);
  // Negative resolutions are written as 0, and the unit is always inches.
  dir.AddRational(tiff::kXResolution, static_cast<std::uint32_t>(std::max(m_params.DpiX, 0)), 1);
  dir.AddRational(tiff::kYResolution, static_cast<std::uint32_t>(std::max(m_params.DpiY, 0)), 1);
  dir.AddShort(tiff::kResolutionUnit, tiff::kResolutionUnitInch);
  dir.AddLong(tiff::kImageWidth, static_cast<std::uint32_t>(m_work->Width()));
  dir.AddLong(tiff::kImageLength, static_cast<std::uint32_t>(m_work->Height()));
  dir.AddShorts(tiff::kBitsPerSample, m_plan.bitsPerSample);
  dir.AddShort(tiff::kCompression, m_plan.compression);
  dir.AddShort(tiff::kPhotometricInterpretation, m_plan.photometric);
  if (!m_params.TIFF_DocumentName.empty()) dir.AddAscii(tiff::kDocumentName, m_params.TIFF_DocumentName);
  if (m_plan.ccitt) {
    // The fill order is 2 only when the parameter is exactly 2 and 1 otherwise, matching the flag
    // given to the CCITT encoder.
    dir.AddShort(tiff::kFillOrder, static_cast<std::uint16_t>(m_params.TIFF_FillOrder == 2 ? 2 : 1));
    dir.AddShort(tiff::kPlanarConfiguration, 1);
    dir.AddShort(tiff::kCleanFaxData, 0);
  }
}

void TiffWriteJob::AddTagsAfterStrips() {
  TiffDirectory& dir = m_dir;
  dir.AddShort(tiff::kSamplesPerPixel, m_plan.samples);
  if (m_plan.alpha) dir.AddShort(tiff::kExtraSamples, tiff::kExtraSampleUnassociatedAlpha);
  if (m_plan.predictor) dir.AddShort(tiff::kPredictor, tiff::kPredictorHorizontal);
  if (!m_params.TIFF_PageName.empty()) dir.AddAscii(tiff::kPageName, m_params.TIFF_PageName);
  // A zero position leaves the tag out; a negative one is written as 0.
  if (m_params.TIFF_XPos != 0)
    dir.AddRational(tiff::kXPosition, static_cast<std::uint32_t>(std::max(m_params.TIFF_XPos, 0)), 1);
  if (m_params.TIFF_YPos != 0)
    dir.AddRational(tiff::kYPosition, static_cast<std::uint32_t>(std::max(m_params.TIFF_YPos, 0)), 1);
  // T4 records two-dimensional coding in T4Options, and both option tags are written with either
  // fax coding.
  if (m_plan.compression == tiff::kCompressionCcittT4) {
    dir.AddLong(tiff::kT4Options, m_plan.twoDimensional ? tiff::kT4TwoDimensional : 0);
    dir.AddLong(tiff::kT6Options, 0);
  } else if (m_plan.compression == tiff::kCompressionCcittT6) {
    dir.AddLong(tiff::kT4Options, 0);
    dir.AddLong(tiff::kT6Options, 0);
  }
  dir.AddLong(tiff::kNewSubfileType, static_cast<std::uint32_t>(m_params.TIFF_NewSubfileType));
  // PageNumber is written when either value is non-negative, with a negative member becoming 0:
  // page 2 of an unknown count gives {2, 0}.
  if (m_params.TIFF_PageNumber >= 0 || m_params.TIFF_PageCount >= 0)
    dir.AddShorts(tiff::kPageNumber,
                  {static_cast<std::uint16_t>(std::max(m_params.TIFF_PageNumber, 0)),
                   static_cast<std::uint16_t>(std::max(m_params.TIFF_PageCount, 0))});
  if (!m_params.IptcData.empty()) {
    // IPTC is declared as LONGs: the byte length rounded up to whole LONGs.
    std::vector<std::uint8_t> iptc = m_params.IptcData;
    // For example, 10 bytes are zero-padded to 12 and copied into 3 LONGs.
    iptc.resize((iptc.size() + 3) / 4 * 4, 0);
    std::vector<std::uint32_t> longs(iptc.size() / 4);
    std::memcpy(longs.data(), iptc.data(), iptc.size());
    dir.AddLongs(tiff::kIptc, longs);
  }
  // The orientation the pixels still need; 1 (upright) is the default.
  if (m_params.EXIF_Orientation >= 2 && m_params.EXIF_Orientation <= 8)
    dir.AddShort(tiff::kOrientation, static_cast<std::uint16_t>(m_params.EXIF_Orientation));
  (void)AddExifDirectories(m_out, dir, m_params.ExifData);
  if (!m_params.XmpData.empty())
    dir.AddBytes(tiff::kXmp, tiff::kByte, reinterpret_cast<const std::uint8_t*>(m_params.XmpData.data()),
                 m_params.XmpData.size());
  if (!m_params.IccProfile.empty())
    dir.AddBytes(tiff::kIccProfile, tiff::kUndefined, m_params.IccProfile.data(),
                 m_params.IccProfile.size());
  // Palette files carry a ColorMap of 2^indexBits entries per channel, all reds, then greens, then
  // blues, each 8-bit component times 257. At 4 bits that is 48 values, and entries past the
  // palette stay 0.
  if (m_plan.kind == RowKind::Indexed && m_plan.photometric == tiff::kPalette) {
    const std::vector<TRGB>& palette = m_indexed.Palette();
    const std::size_t n = std::size_t{1} << std::min(m_plan.indexBits, 8);
    std::vector<std::uint16_t> map(3 * n, 0);
    for (std::size_t i = 0; i < n && i < palette.size(); ++i) {
      map[i] = static_cast<std::uint16_t>(palette[i].r * 257);
      map[n + i] = static_cast<std::uint16_t>(palette[i].g * 257);
      map[2 * n + i] = static_cast<std::uint16_t>(palette[i].b * 257);
    }
    dir.AddShorts(tiff::kColorMap, map);
  }
}

// Writes all strips through one encoder and records each strip's offset and byte count. Deflate
// puts the whole image in one strip. Otherwise the strip count is the parameter or about 512 KiB
// of raw rows per strip: height 1000 with RowLen 3000 gives 3000000 / 524288 = 5 strips of 200
// rows. A requested count of 3 for height 10 gives 3 rows per strip and so 4 strips.
Status TiffWriteJob::WriteStrips() {
  const int height = m_work->Height();
  const std::size_t rowBytes = RowBytes();
  const bool oneStrip = m_plan.compression == tiff::kCompressionDeflate;
  int rowsPerStrip = height;
  if (!oneStrip) {
    std::uint64_t count = m_params.TIFF_StripCount > 0
                              ? static_cast<std::uint64_t>(m_params.TIFF_StripCount)
                              : std::max<std::uint64_t>(
                                    static_cast<std::uint64_t>(height) * m_work->RowLen() / kStripTargetBytes, 1);
    // rowsPerStrip is at least 1, so asking for more strips than rows gives one row each.
    rowsPerStrip = static_cast<int>(std::max<std::uint64_t>(static_cast<std::uint64_t>(height) / count, 1));
  }
  const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;

  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint8_t> row(rowBytes + 4, 0);
  m_scratch.assign(static_cast<std::size_t>(m_work->Width()) + 4, 0);
  EncodedOutput output(m_out);
  std::unique_ptr<TiffStripEncoder> encoder = MakeEncoder(output);
  int y = 0;
  for (int s = 0; s < strips; ++s) {
    // Each strip starts on an even offset.
    if (!m_dir.AlignToEven()) return WriteFailed();
    const std::uint64_t start = m_out.Tell();
    encoder->BeginStrip();
    const int end = std::min(height, y + rowsPerStrip);
    for (; y < end; ++y) {
      // Progress is the share of rows done, so row 250 of 1000 reports 25.
      m_progress.Report(static_cast<int>(static_cast<std::int64_t>(y) * 100 / height));
      ProduceRow(y, row.data());
      encoder->EncodeRow(row.data());
      // A stop request flushes what was encoded and returns before the strip tags and the
      // directory are added.
      if (m_progress.Aborted()) {
        output.Flush();
        return MakeError(ErrorCode::Cancelled, "TIFF: writing was stopped");
      }
    }
    encoder->EndStrip();
    // EndStrip and the flush must both come before Tell, so the byte count covers the whole strip.
    if (!output.Flush()) return WriteFailed();
    // Only the Deflate encoder reports its own failure, and it is checked once per strip.
    if (auto* deflate = dynamic_cast<TiffDeflateEncoder*>(encoder.get()); deflate && !deflate->Ok())
      return MakeError(ErrorCode::Internal, "TIFF: zlib failed to compress a strip");
    const std::uint64_t stop = m_out.Tell();
    // Strip offsets and counts are 32-bit, so the file must end below 4 GiB.
    if (stop > 0xFFFFFFFFu) return MakeError(ErrorCode::LimitExceeded, "TIFF: file above 4 GiB");
    offsets.push_back(static_cast<std::uint32_t>(start));
    counts.push_back(static_cast<std::uint32_t>(stop - start));
  }
  m_dir.AddLong(tiff::kRowsPerStrip, static_cast<std::uint32_t>(rowsPerStrip));
  m_dir.AddLongs(tiff::kStripOffsets, offsets);
  m_dir.AddLongs(tiff::kStripByteCounts, counts);
  return Ok();
}

// Encodes the whole working image in memory with the JPEG writer and stores it as one strip.
// New-style JPEG points the strip at the full stream. Old-style records the stream in the
// interchange tags and points the strip at the first FF DA marker, with its byte count running to
// the end.
Status TiffWriteJob::WriteJpegStrip(bool oldStyle) {
  TImgIOParams jpegParams;
  jpegParams.JPEG_Quality = m_params.TIFF_JPEGQuality;
  jpegParams.JPEG_ColorSpace = m_jpegColourSpace;
  jpegParams.JPEG_ChromaSubsampling = 1;  // 2 x 2, as the YCbCrSubSampling tag says
  jpegParams.DpiX = m_params.DpiX;
  jpegParams.DpiY = m_params.DpiY;
  MemoryByteWriter jpeg;
  TImgProgress jpegProgress;
  // The inner writer shares the caller's callback and abort flag, so a stop request reaches it.
  jpegProgress.Callback = m_progress.Callback;
  jpegProgress.AbortFlag = m_progress.AbortFlag;
  TImgBitmap& source = const_cast<TImgBitmap&>(*m_work);
  Status status = WriteJpegStream(jpeg, source, jpegParams, jpegProgress);
  if (!status) return status;
  const std::vector<std::uint8_t>& bytes = jpeg.Bytes();
  if (!m_dir.AlignToEven()) return WriteFailed();
  const std::uint64_t start = m_out.Tell();
  // The size limit is checked before any JPEG byte is written.
  if (start + bytes.size() > 0xFFFFFFFFu) return MakeError(ErrorCode::LimitExceeded, "TIFF: file above 4 GiB");
  if (!m_out.Write(bytes.data(), bytes.size())) return WriteFailed();
  std::uint64_t stripStart = start;
  if (oldStyle) {
    // The strip starts at the first start-of-scan marker of the whole file.
    std::size_t sos = 0;
    while (sos + 1 < bytes.size() && !(bytes[sos] == 0xFF && bytes[sos + 1] == 0xDA)) ++sos;
    // A stream without FF DA has no scan for the strip to point at.
    if (sos + 1 >= bytes.size()) return MakeError(ErrorCode::Internal, "TIFF: JPEG data without a scan");
    stripStart = start + sos;
    m_dir.AddLong(tiff::kJpegInterchangeFormat, static_cast<std::uint32_t>(start));
    m_dir.AddLong(tiff::kJpegInterchangeFormatLength, static_cast<std::uint32_t>(bytes.size()));
    m_dir.AddShort(tiff::kJpegProc, tiff::kJpegProcBaseline);
  }
  m_dir.AddLong(tiff::kRowsPerStrip, static_cast<std::uint32_t>(m_work->Height()));
  m_dir.AddLong(tiff::kStripOffsets, static_cast<std::uint32_t>(stripStart));
  m_dir.AddLong(tiff::kStripByteCounts, static_cast<std::uint32_t>(start + bytes.size() - stripStart));
  // YCbCr data declares 2 x 2 subsampling, matching the chroma setting above.
  if (m_plan.photometric == tiff::kYCbCr) m_dir.AddShorts(tiff::kYCbCrSubSampling, {2, 2});
  return Ok();
}

// Writes one TIFF in this order: it reserves the header, prepares, adds the first tags, writes the
// strips, adds the remaining tags and the directory, then goes back to fill in the header. An
// empty bitmap is rejected before anything is written.
Status TiffWriteJob::Run() {
  if (m_bitmap.IsEmpty() || m_bitmap.Width() <= 0 || m_bitmap.Height() <= 0)
    return MakeError(ErrorCode::Internal, "TIFF: no image to write");
  const std::uint64_t headerPos = m_out.Tell();
  // The header is reserved as zeros because the directory offset is known only after the directory
  // is written.
  if (!m_out.WriteZeros(tiff::kHeaderSize)) return WriteFailed();
  RASTERRA_TRY(Prepare());

  AddTagsBeforeStrips();
  if (m_plan.compression == tiff::kCompressionJpeg || m_plan.compression == tiff::kCompressionOldJpeg) {
    RASTERRA_TRY(WriteJpegStrip(m_plan.compression == tiff::kCompressionOldJpeg));
  } else {
    RASTERRA_TRY(WriteStrips());
  }
  AddTagsAfterStrips();

  std::uint32_t directory = 0;
  // A failed directory write is reported as a size limit when the writer itself has not failed but
  // is past 4 GiB, and as a write error otherwise.
  if (!m_dir.Ok() || !m_dir.Write(directory)) {
    if (!m_out.Failed() && m_out.Tell() > 0xFFFFFFFFu)
      return MakeError(ErrorCode::LimitExceeded, "TIFF: file above 4 GiB");
    return WriteFailed();
  }
  const std::uint64_t end = m_out.Tell();
  // The header holds the byte-order mark, the magic number and the directory offset, stored
  // little-endian.
  std::uint8_t header[tiff::kHeaderSize] = {tiff::kLittleEndianMark, tiff::kLittleEndianMark,
                                             static_cast<std::uint8_t>(tiff::kMagic), 0,
                                             static_cast<std::uint8_t>(directory),
                                             static_cast<std::uint8_t>(directory >> 8),
                                             static_cast<std::uint8_t>(directory >> 16),
                                             static_cast<std::uint8_t>(directory >> 24)};
  // Seeking back to the end afterwards leaves the writer positioned after the file.
  if (!m_out.Seek(headerPos) || !m_out.Write(header, sizeof header) || !m_out.Seek(end)) return WriteFailed();
  m_progress.Report(100);
  return Ok();
}

}  // namespace

// Each call builds one job, which holds all the state of the write.
Status WriteTiffStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                       TImgProgress& progress) {
  TiffWriteJob job(out, bitmap, params, progress);
  return job.Run();
}

}  // namespace rasterra
