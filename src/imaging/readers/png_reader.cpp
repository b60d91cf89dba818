/*
 * Decodes a PNG held in memory into the bitmap through libpng and turns libpng's errors into
 * Status values. ReadPngStream creates the decoder with its own read, error and allocation hooks,
 * reads the header and metadata, and plans libpng transformations from the bit depth and colour
 * type. It then pulls rows into the bitmap, either directly or through a buffer whose rows are
 * split into colour and alpha or expanded through the palette. libpng reports errors by longjmp,
 * so each libpng call that can fail sits in a Try* helper with its own setjmp. PngSource holds the
 * error text and the truncation flag as plain data. Transformations must all be set before
 * png_read_update_info, and every row of every pass is read before png_read_end.
 */
#include "imaging/readers/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/image_limits.h"
#include "imaging/readers/png_metadata.h"

namespace rasterra {

namespace {

constexpr int kPngBitDepthMax = 16;
// Largest single block libpng may allocate. Its row buffers stay far below
// (a row of the widest image is 8 MiB); only a hostile chunk length, which
// libpng allocates before it reads the chunk, asks for more.
constexpr png_alloc_size_t kMaxLibpngAllocation = png_alloc_size_t{64} << 20;

// Where libpng pulls its bytes from and where its error text lands. Plain
// data: libpng's error path jumps over it.
struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  // Offset of the next unread byte; PngReadData never moves it past size.
  std::size_t pos;
  // Set when libpng asked for more bytes than remain, so LibraryError reports Truncated rather
  // than Corrupt.
  bool shortRead;
  // libpng's last error text, cut to fit by snprintf.
  char message[256];
};

// Read hook installed by png_set_read_fn. A request past the end raises a libpng error, which
// jumps out before the copy, so the copy never reads beyond the data.
void PngReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compared against the remaining byte count so that pos + length cannot overflow.
  if (length > source->size - source->pos) {
    source->shortRead = true;
    png_error(png, "unexpected end of file");
  }
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

// Stores the message and jumps back to the setjmp of the Try* helper that is running. libpng
// requires that this hook never returns.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof(source->message), "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Requests above kMaxLibpngAllocation get null, which libpng treats as an allocation failure.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  return size <= kMaxLibpngAllocation ? std::malloc(size) : nullptr;
}

void PngFree(png_structp, png_voidp block) { std::free(block); }

// Transformations asked of libpng, decided from the header before any is set.
struct PngTransforms {
  // True only when native pixels were asked for and the image is 8- or 16-bit grey or palette.
  // Indices and grey levels then stay as stored.
  bool native;
  bool paletteToRgb;
  bool expandGrey;
  bool strip16;
  bool pack;
  bool greyToRgb;
  bool bgr;
  bool trnsToAlpha;
  bool swap16;
};

// Each libpng call that can fail runs inside one of these small functions,
// whose setjmp catches libpng's error jump. No C++ object with a destructor
// lives in them.

bool TryReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool TryApplyTransforms(png_structp png, png_infop info, const PngTransforms* t, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The png_set_* calls only record requests. png_read_update_info applies them and rewrites info
  // to the output layout, so it has to come last.
  if (t->swap16) png_set_swap(png);
  if (t->paletteToRgb) png_set_palette_to_rgb(png);
  if (t->expandGrey) png_set_expand_gray_1_2_4_to_8(png);
  if (t->strip16) png_set_strip_16(png);
  if (t->pack) png_set_packing(png);
  if (t->greyToRgb) png_set_gray_to_rgb(png);
  if (t->bgr) png_set_bgr(png);
  // Alpha is asked for only when a tRNS chunk exists, so images without one keep three channels.
  if (t->trnsToAlpha && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool TryReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  // With interlacing, libpng writes only the current pass's pixels and leaves the rest of the row
  // as it was.
  png_read_row(png, row, nullptr);
  return true;
}

bool TryReadEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Passing no info struct checks the chunks after the image data but keeps none of their
  // contents.
  png_read_end(png, nullptr);
  return true;
}

// Owns libpng's structures so that every path destroys them.
struct PngDecoder {
  // Its address is registered as both the read and the error pointer, so the decoder must not move
  // while png exists. This is why copying is deleted.
  PngSource source{};
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngDecoder() = default;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }

  Error LibraryError() const {
    return MakeError(source.shortRead ? ErrorCode::Truncated : ErrorCode::Corrupt,
                     std::string("PNG: ") + source.message);
  }
};

// Every failure goes through here so the progress is aborted. The cancel path returns directly
// because its progress is already aborted.
Status Fail(TImgProgress& progress, Error error) {
  progress.Abort();
  return error;
}

// Pixels per metre to dots per inch, rounded half to even; 0 stays 0.
int PixelsPerMetreToDpi(png_uint_32 ppm) {
  // Example: 3780 ppm gives 960120, which is 96 remainder 120, so 96 dpi. 11811 ppm gives 299
  // remainder 9994, which rounds up to 300. The 64-bit product cannot overflow.
  std::uint64_t num = std::uint64_t{ppm} * 254;
  constexpr std::uint64_t kDen = 10000;
  std::uint64_t q = num / kDen;
  std::uint64_t r = num % kDen;
  if (2 * r > kDen || (2 * r == kDen && (q & 1))) ++q;
  return static_cast<int>(q);
}

// Samples per pixel as stored in the file, so grey and palette images count one before any
// expansion.
int SamplesOfColorType(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// A background sample scaled to 8 bits by the image's bit depth.
std::uint8_t BackgroundSample(png_uint_16 value, int bitDepth) {
  // 16-bit values keep their top byte. Shorter depths are clamped to the depth's maximum and
  // stretched, so a 4-bit value of 10 becomes 10 * 255 / 15 = 170.
  if (bitDepth >= kPngBitDepthMax) return static_cast<std::uint8_t>(value >> 8);
  unsigned max = (1u << bitDepth) - 1;
  return static_cast<std::uint8_t>(std::min<unsigned>(value, max) * 255 / max);
}

void ReadTextAndBackground(png_structp png, png_infop info, int bitDepth, int colorType,
                           TImgIOParams& params) {
  // Cleared first so the two lists describe only this file, with each key and its value at the
  // same position.
  params.PNG_TextKeys.clear();
  params.PNG_TextValues.clear();
  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png, info, &text, &count) > 0 && text != nullptr) {
    for (int i = 0; i < count; ++i) {
      params.PNG_TextKeys.emplace_back(text[i].key ? text[i].key : "");
      // International text counts its length in a field of its own.
      bool international = text[i].compression >= PNG_ITXT_COMPRESSION_NONE;
      std::size_t length = international ? text[i].itxt_length : text[i].text_length;
      // Built with an explicit length, so the value is exactly the counted text; a null text gives
      // an empty value.
      params.PNG_TextValues.emplace_back(text[i].text ? text[i].text : "",
                                         text[i].text ? length : 0);
    }
  }
  png_color_16p background = nullptr;
  if (png_get_bKGD(png, info, &background) && background != nullptr) {
    // 8-bit and smaller samples are stored in the low bits, so a plain shift
    // would turn every such background black.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp palette = nullptr;
      int entries = 0;
      // A background index outside the palette leaves PNG_Background unchanged.
      if (png_get_PLTE(png, info, &palette, &entries) && background->index < entries) {
        const png_color& c = palette[background->index];
        params.PNG_Background = TRGB{c.blue, c.green, c.red};
      }
    } else if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
      std::uint8_t grey = BackgroundSample(background->gray, bitDepth);
      params.PNG_Background = TRGB{grey, grey, grey};
    } else {
      params.PNG_Background = TRGB{BackgroundSample(background->blue, bitDepth),
                                   BackgroundSample(background->green, bitDepth),
                                   BackgroundSample(background->red, bitDepth)};
    }
  }
}

// Native output keeps samples as stored. Otherwise every image except 1-bit ones is widened to
// 8-bit BGR, with a fourth channel when the file has alpha or tRNS.
PngTransforms PlanTransforms(int bitDepth, int colorType, bool nativeAsked, bool viewStorage) {
  PngTransforms t{};
  const bool grey = colorType == PNG_COLOR_TYPE_GRAY;
  const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
  t.native = nativeAsked && (bitDepth == 8 || bitDepth == 16) && (grey || palette);
  if (t.native) {
    // View storage keeps no 16-bit grey: such rows come out stripped to 8 bits.
    if (bitDepth == 16) (viewStorage ? t.strip16 : t.swap16) = true;
    return t;
  }
  if (bitDepth == 1) return t;  // stays packed: bilevel grey or indices
  t.paletteToRgb = palette && bitDepth <= 8;
  t.expandGrey = grey && bitDepth < 8;
  t.strip16 = bitDepth == 16;
  // Spreads 2- and 4-bit samples to one byte each. 1-bit images have already returned.
  t.pack = bitDepth < 8;
  // Grey with alpha becomes BGR plus alpha, which is the four-channel case that ColourAndAlpha
  // splits.
  t.greyToRgb = grey || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  t.bgr = true;
  t.trnsToAlpha = true;
  return t;
}

// How decoded rows reach the bitmap.
enum class RowSink {
  Direct,          // libpng writes the bitmap row
  ColourAndAlpha,  // four channels: colour to the row, alpha to the alpha channel
  BilevelPalette,  // packed 1-bit indices through the colour map
};

// Splits four-byte BGRA pixels into a three-byte colour row and a one-byte alpha row; both must
// hold width pixels.
void SplitColourAndAlpha(const std::uint8_t* bgra, std::uint8_t* bgr, std::uint8_t* alpha,
                         int width) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    bgr[0] = bgra[0];
    bgr[1] = bgra[1];
    bgr[2] = bgra[2];
    alpha[x] = bgra[3];
  }
}

// Pixel x uses bit 7 - x % 8 of byte x / 8, so pixel 9 is bit 6 of byte 1. The bit's value picks
// colour 0 or 1.
void ExpandBilevelPalette(const std::uint8_t* bits, std::uint8_t* bgr, const TRGB colours[2],
                          int width) {
  for (int x = 0; x < width; ++x, bgr += 3) {
    const TRGB& c = colours[(bits[x >> 3] >> (7 - (x & 7))) & 1];
    bgr[0] = c.b;
    bgr[1] = c.g;
    bgr[2] = c.r;
  }
}

// Leaves rows that were never decoded zero instead of holding the raster's earlier contents.
void ZeroRowsFrom(TImgBitmap& bitmap, int first) {
  for (int y = first; y < bitmap.Height(); ++y) std::memset(bitmap.ScanLine(y), 0, bitmap.RowLen());
}

}  // namespace

// With options.paramsOnly it returns once params are filled from the header, before any size check
// or allocation.
Status ReadPngStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress, const ReadOptions& options) {
  // Declared first so its destructor frees libpng's structures on every return below.
  PngDecoder dec;
  dec.source.data = in.Current();
  dec.source.size = in.Remaining();
  dec.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &dec.source, PngError, PngWarning,
                                     nullptr, PngMalloc, PngFree);
  if (!dec.png)
    return Fail(progress, MakeError(ErrorCode::OutOfMemory, "PNG: cannot create the decoder"));
  dec.info = png_create_info_struct(dec.png);
  if (!dec.info)
    return Fail(progress, MakeError(ErrorCode::OutOfMemory, "PNG: cannot create the decoder"));
  png_set_read_fn(dec.png, &dec.source, PngReadData);
  // Sides above kMaxImageSide make png_read_info fail.
  png_set_user_limits(dec.png, kMaxImageSide, kMaxImageSide);
  png_structp png = dec.png;
  png_infop info = dec.info;

  if (!TryReadInfo(png, info)) return Fail(progress, dec.LibraryError());
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlaceType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlaceType, nullptr, nullptr);
  ReadTextAndBackground(png, info, bitDepth, colorType, params);
  ReadPngMetadata(png, info, params);

  PngTransforms transforms =
      PlanTransforms(bitDepth, colorType, params.NativePixelFormat, bitmap.ViewStorage());
  int passes = 1;
  if (!TryApplyTransforms(png, info, &transforms, &passes))
    return Fail(progress, dec.LibraryError());

  // The record describes the file as stored, so BitsPerSample and SamplesPerPixel ignore the
  // transformations.
  params.ImageCount = 1;
  params.Width = params.OriginalWidth = static_cast<int>(width);
  params.Height = params.OriginalHeight = static_cast<int>(height);
  params.BitsPerSample = bitDepth;
  params.SamplesPerPixel = SamplesOfColorType(colorType);
  int dpiX = PixelsPerMetreToDpi(png_get_x_pixels_per_meter(png, info));
  int dpiY = PixelsPerMetreToDpi(png_get_y_pixels_per_meter(png, info));
  // Without a pHYs chunk the rate is 0 ppm, which gives 0 dpi and is replaced by kDefaultDpi.
  params.DpiX = dpiX != 0 ? dpiX : kDefaultDpi;
  params.DpiY = dpiY != 0 ? dpiY : kDefaultDpi;
  params.ColorMap.clear();
  png_colorp palette = nullptr;
  int paletteEntries = 0;
  // Filled for every palette image, including those expanded to BGR.
  if (colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteEntries)) {
    for (int i = 0; i < paletteEntries; ++i)
      params.ColorMap.push_back(TRGB{palette[i].blue, palette[i].green, palette[i].red});
  }
  params.PNG_Interlaced = interlaceType != PNG_INTERLACE_NONE;

  if (options.paramsOnly) return Ok();

  // The image's filtered rows, before any transformation, come out of zlib.
  const std::uint64_t rawBytes =
      PackedBytes(width, height, static_cast<std::uint64_t>(bitDepth) * SamplesOfColorType(colorType));
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{"PNG", width, height, rawBytes, ceiling::kDeflate, dec.source.size},
                                  options.maxPixels, progress));

  // Choose the bitmap format and how rows reach it.
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // These three values describe libpng's output after png_read_update_info, not the file.
  const int channels = png_get_channels(png, info);
  const int outDepth = png_get_bit_depth(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  TImgPixelFormat format = pf24RGB;
  RowSink sink = RowSink::Direct;
  if (bitDepth == 1 && colorType != PNG_COLOR_TYPE_PALETTE) {
    format = pf1g;
  } else if (bitDepth == 1) {
    sink = RowSink::BilevelPalette;
  } else if (transforms.native && colorType == PNG_COLOR_TYPE_PALETTE) {
    format = pf8p;
  } else if (transforms.native) {
    format = outDepth == 16 ? pf16g : pf8g;
  } else if (channels == 4) {
    sink = RowSink::ColourAndAlpha;
  }
  const std::size_t expectedRowBytes =
      sink == RowSink::Direct           ? ComputeRowLen(w, BitsPerPixelOf(format), 8)
      : sink == RowSink::ColourAndAlpha ? static_cast<std::size_t>(w) * 4
                                        : (static_cast<std::size_t>(w) + 7) / 8;
  // If libpng's output does not match what the chosen sink writes, copying would misplace bytes,
  // so the read stops as Internal.
  if (rowBytes != expectedRowBytes || (sink == RowSink::ColourAndAlpha && outDepth != 8))
    return Fail(progress, MakeError(ErrorCode::Internal,
                                    "PNG: decoder rows of " + std::to_string(rowBytes) +
                                        " bytes, expected " + std::to_string(expectedRowBytes)));

  bitmap.RemoveAlphaChannel();
  // Interlaced passes fill rows piecemeal, so the raster starts out zero.
  bool allocated =
      passes > 1 ? bitmap.AllocateFilled(w, h, format, 0) : bitmap.Allocate(w, h, format);
  // A bitmap that did not take the requested format counts as a failed allocation too.
  if (!allocated || bitmap.PixelFormat() != format)
    return Fail(progress,
                MakeError(ErrorCode::OutOfMemory, "PNG: cannot allocate " + std::to_string(w) +
                                                      " x " + std::to_string(h) + " pixels"));
  TImgBitmap* alpha = nullptr;
  if (sink == RowSink::ColourAndAlpha) {
    alpha = &bitmap.AlphaChannel();
    if (alpha->IsEmpty())
      return Fail(progress,
                  MakeError(ErrorCode::OutOfMemory, "PNG: cannot allocate the alpha channel"));
  }
  if (format == pf8p) {
    // Padded to 256 entries so every 8-bit index has a colour.
    std::vector<TRGB> full = params.ColorMap;
    full.resize(256);
    bitmap.SetPalette(full);
    bitmap.IndexedColorCount = 1 << bitDepth;
  }
  TRGB bilevelColours[2] = {};
  // Colours missing from a short palette stay zero.
  for (int i = 0; i < 2 && i < params.ColorMapCount(); ++i) bilevelColours[i] = params.ColorMap[i];

  // Buffered rows: one row, or for interlaced files the whole image so that
  // each pass adds to what the earlier ones left.
  std::vector<std::uint8_t> buffer;
  // Other sinks need rowBytes per row, times h when interlaced. Example: RGBA at width 1000 and
  // height 500 with 7 passes needs 4000 * 500 bytes.
  if (sink != RowSink::Direct) {
    std::optional<std::size_t> bytes = CheckedMul(rowBytes, passes > 1 ? std::size_t(h) : 1);
    if (!bytes) return Fail(progress, MakeError(ErrorCode::Overflow, "PNG: row buffer too large"));
    buffer.assign(*bytes, 0);
  }

  // Progress counts every row of every pass, so an interlaced image reports 7 * h rows.
  progress.Begin(h * passes);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = bitmap.ScanLine(y);
      std::uint8_t* target = row;
      // Each interlaced row keeps its own buffer slot, so later passes add to what earlier ones
      // wrote.
      if (sink != RowSink::Direct) target = buffer.data() + (passes > 1 ? rowBytes * y : 0);
      if (!TryReadRow(png, target)) {
        // In a single pass, rows from y on were never written. An interlaced raster was allocated
        // zero-filled and keeps what its passes wrote.
        if (passes == 1) ZeroRowsFrom(bitmap, y);
        return Fail(progress, dec.LibraryError());
      }
      // Conversion runs after every pass, so each bitmap row holds the pixels decoded so far.
      if (sink == RowSink::ColourAndAlpha)
        SplitColourAndAlpha(target, row, alpha->ScanLine(y), w);
      else if (sink == RowSink::BilevelPalette)
        ExpandBilevelPalette(target, row, bilevelColours, w);
      progress.Row();
      if (progress.Aborted()) {
        // Row y is complete, so clearing starts after it.
        if (passes == 1) ZeroRowsFrom(bitmap, y + 1);
        return MakeError(ErrorCode::Cancelled, "PNG: reading was stopped");
      }
    }
  }
  if (!TryReadEnd(png)) return Fail(progress, dec.LibraryError());

  // Indexed pixels keep their indices; the transparency chunk becomes alpha.
  png_bytep trans = nullptr;
  int transCount = 0;
  // Only native palette output takes alpha here; expanded images already got tRNS as their fourth
  // channel.
  if (format == pf8p && png_get_tRNS(png, info, &trans, &transCount, nullptr) && trans) {
    TImgBitmap& mask = bitmap.AlphaChannel();
    if (mask.IsEmpty())
      return Fail(progress,
                  MakeError(ErrorCode::OutOfMemory, "PNG: cannot allocate the alpha channel"));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* indices = bitmap.ScanLine(y);
      std::uint8_t* a = mask.ScanLine(y);
      // Indices past the tRNS entries are opaque. Example: with one entry of 0, index 0 gets alpha
      // 0 and every other index gets 255.
      for (int x = 0; x < w; ++x) a[x] = indices[x] < transCount ? trans[indices[x]] : 255;
    }
  }
  return Ok();
}

}  // namespace rasterra
