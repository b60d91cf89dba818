#include "imaging/writers/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/bilevel_image.h"
#include "imaging/writers/indexed_rows.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

constexpr std::size_t kSinkBufferSize = 65536;
constexpr int kMaxLevel = 9;
constexpr int kTransparentEntry = 0;

// ---- Output ----------------------------------------------------------------------

/// Collects libpng's small writes and hands them to the stream in 64 KiB pieces.
struct Sink {
  ByteWriter* out;
  std::uint8_t* buffer;
  std::size_t used;
  std::uint8_t* abortFlag;

  void Flush() {
    if (used > 0 && !out->Write(buffer, used)) *abortFlag = 1;
    used = 0;
  }
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->used + length > kSinkBufferSize) sink->Flush();
  if (length >= kSinkBufferSize) {
    if (!sink->out->Write(data, length)) *sink->abortFlag = 1;
    return;
  }
  std::memcpy(sink->buffer + sink->used, data, length);
  sink->used += length;
}

void FlushData(png_structp) {}

struct ErrorState {
  char message[256];
};

void ErrorExit(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// ---- Settings --------------------------------------------------------------------

/// Everything one encoding needs, prepared before the library runs.
struct EncodeJob {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colorType;
  bool interlaced;
  bool bgr;
  png_uint_32 xPixelsPerMetre;
  png_uint_32 yPixelsPerMetre;
  int filterMask;
  int compressionLevel;
  png_color_16 background;
  const png_color* palette;
  int paletteSize;
  const png_byte* transparency;
  int transparencyCount;
  const png_text* texts;
  int textCount;
  /// Returns the bytes of image row y (top = 0) as the library takes them.
  const std::function<const png_byte*(int)>* row;
  TImgProgress* progress;
  Sink* sink;
  ErrorState* error;
};

int FilterMask(int filter) {
  switch (filter) {
    case 1: return PNG_FILTER_SUB;
    case 2: return PNG_FILTER_PAETH;
    case 3: return PNG_FILTER_UP;
    case 4: return PNG_FILTER_AVG;
    case 5: return PNG_ALL_FILTERS;
    default: return PNG_FILTER_NONE;
  }
}

png_uint_32 PixelsPerMetre(int dpi) {
  return dpi <= 0 ? 0 : static_cast<png_uint_32>(std::nearbyint(dpi * 100.0 / 2.54));
}

int Luminance(TRGB c) {
  const GreyWeights w = ProcessGreyWeights();
  return (w.red * c.r + w.green * c.g + w.blue * c.b) / 100;
}

bool IsValidGreyDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Runs libpng. Kept free of objects with destructors: a library error returns
// here through longjmp. False when the library raised an error.
bool Encode(const EncodeJob& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job.error, ErrorExit, IgnoreWarning);
  if (!png) {
    std::snprintf(job.error->message, sizeof job.error->message, "cannot create the write structure");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(job.error->message, sizeof job.error->message, "cannot create the info structure");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, job.sink, WriteData, FlushData);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, job.width, job.height, job.bitDepth, job.colorType,
               job.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (job.paletteSize > 0) png_set_PLTE(png, info, job.palette, job.paletteSize);
  if (job.transparencyCount > 0) png_set_tRNS(png, info, job.transparency, job.transparencyCount, nullptr);
  png_set_pHYs(png, info, job.xPixelsPerMetre, job.yPixelsPerMetre, PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, job.filterMask);
  png_set_bKGD(png, info, &job.background);
  png_set_compression_level(png, job.compressionLevel);
  if (job.bgr) png_set_bgr(png);
  if (job.textCount > 0) png_set_text(png, info, job.texts, job.textCount);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);

  const std::int64_t total = static_cast<std::int64_t>(passes) * job.height;
  std::int64_t count = 0;
  for (int pass = 0; pass < passes && !job.progress->Aborted(); ++pass) {
    for (png_uint_32 y = 0; y < job.height; ++y) {
      if (job.progress->Aborted()) break;
      png_bytep row = const_cast<png_bytep>((*job.row)(static_cast<int>(y)));
      png_write_rows(png, &row, 1);
      job.progress->Report(static_cast<int>(++count * 100 / total));
    }
  }
  if (!job.progress->Aborted()) png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status WritePngStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    progress.Abort();
    return MakeError(ErrorCode::Internal, "PNG: no image to write");
  }
  if (params.SamplesPerPixel == 1 && !IsValidGreyDepth(params.BitsPerSample)) params.BitsPerSample = 8;
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const int bits = params.BitsPerSample;
  const TImgBitmap* alpha = TranslucentAlpha(bitmap);

  EncodeJob job{};
  job.width = static_cast<png_uint_32>(width);
  job.height = static_cast<png_uint_32>(height);
  job.interlaced = params.PNG_Interlaced;
  job.xPixelsPerMetre = PixelsPerMetre(params.DpiX);
  job.yPixelsPerMetre = PixelsPerMetre(params.DpiY);
  job.filterMask = FilterMask(params.PNG_Filter);
  job.compressionLevel = std::clamp(params.PNG_Compression, 0, kMaxLevel);
  const TRGB bg = params.PNG_Background;

  BilevelImage bilevel;
  IndexedRows indexed;
  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = nullptr;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4 + 8);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  std::function<const png_byte*(int)> rowOf;

  if (params.SamplesPerPixel == 1 && bits == 1) {
    if (!bilevel.Prepare(bitmap)) return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for a 1-bit copy");
    job.bitDepth = 1;
    job.colorType = PNG_COLOR_TYPE_GRAY;
    job.background.gray = Luminance(bg) >= 128 ? 1 : 0;
    rowOf = [&](int y) { return bilevel.Image().ScanLine(y); };
  } else if (params.SamplesPerPixel == 1) {
    // Entry 0 is kept for transparent pixels; the quantiser gets the rest.
    const int colours = alpha ? std::min(1 << bits, 255) : std::min(1 << bits, 256);
    if (!indexed.Prepare(bitmap, colours))
      return MakeError(ErrorCode::OutOfMemory, "PNG: no memory for the colour-mapped copy");
    if (!alpha && indexed.IsGray()) {
      job.colorType = PNG_COLOR_TYPE_GRAY;
      job.bitDepth = bits;
      const int shift = bits < 8 ? 8 - bits : 0;
      job.background.gray = static_cast<png_uint_16>(bits == 16 ? Luminance(bg) * 257 : Luminance(bg) >> shift);
      const TImgBitmap& source = indexed.Source();
      rowOf = [&, shift](int y) -> const png_byte* {
        const std::uint8_t* in = source.ScanLine(y);
        std::uint8_t* grey = indices.data();
        switch (source.PixelFormat()) {
          case pf8g: grey = const_cast<std::uint8_t*>(in); break;
          case pf8p:
            for (int x = 0; x < width; ++x) grey[x] = source.Palette()[in[x]].r;
            break;
          default:  // pf24RGB with red = green = blue
            for (int x = 0; x < width; ++x) grey[x] = in[3 * x + 2];
        }
        if (bits == 8) return grey;
        if (bits == 16) {
          for (int x = 0; x < width; ++x) {
            row[2 * x] = grey[x];
            row[2 * x + 1] = 0;
          }
          return row.data();
        }
        for (int x = 0; x < width; ++x) indices[x] = static_cast<std::uint8_t>(grey[x] >> shift);
        PackIndices(indices.data(), width, bits, row.data());
        return row.data();
      };
    } else {
      job.colorType = PNG_COLOR_TYPE_PALETTE;
      job.bitDepth = alpha ? 8 : std::min(bits, 8);
      if (alpha) palette.push_back(png_color{bg.r, bg.g, bg.b});
      for (int i = 0; i < colours && palette.size() < 256; ++i) {
        const TRGB& c = indexed.Palette()[i];
        palette.push_back(png_color{c.r, c.g, c.b});
      }
      // With transparency, entry 0 holds the background colour itself.
      job.background.index = static_cast<png_byte>(alpha ? kTransparentEntry : indexed.Index(bg));
      const int depth = job.bitDepth;
      rowOf = [&, depth](int y) -> const png_byte* {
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
    job.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    job.bgr = true;
    job.background.red = bg.r;
    job.background.green = bg.g;
    job.background.blue = bg.b;
    if (alpha) {
      rowOf = [&](int y) -> const png_byte* {
        PackRowWithAlpha(rgb->ScanLine(y), alpha->ScanLine(y), width, row.data());
        return row.data();
      };
    } else {
      rowOf = [&](int y) { return rgb->ScanLine(y); };
    }
  }
  job.palette = palette.data();
  job.paletteSize = static_cast<int>(palette.size());
  const png_byte transparent[1] = {0};
  if (alpha && job.colorType == PNG_COLOR_TYPE_PALETTE) {
    job.transparency = transparent;
    job.transparencyCount = 1;
  }

  const std::size_t textCount = std::min(params.PNG_TextKeys.size(), params.PNG_TextValues.size());
  std::vector<png_text> texts(textCount);
  for (std::size_t i = 0; i < textCount; ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<png_charp>(params.PNG_TextKeys[i].c_str());
    texts[i].text = const_cast<png_charp>(params.PNG_TextValues[i].c_str());
    texts[i].text_length = params.PNG_TextValues[i].size();
  }
  job.texts = texts.data();
  job.textCount = static_cast<int>(textCount);

  std::vector<std::uint8_t> buffer(kSinkBufferSize);
  Sink sink{&out, buffer.data(), 0, progress.AbortFlag};
  ErrorState error{};
  job.row = &rowOf;
  job.progress = &progress;
  job.sink = &sink;
  job.error = &error;

  const bool encoded = Encode(job);
  sink.Flush();
  if (!encoded) {
    progress.Abort();
    return MakeError(ErrorCode::Corrupt, std::string("PNG: Error on creating PNG: ") + error.message);
  }
  if (out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "PNG: " + WriteErrorText(out));
  }
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "PNG: writing was stopped");
  return Ok();
}

}  // namespace rasterra
