// JPEG 2000 through OpenJPEG: JP2 files and raw code streams. Grey, grey with
// alpha, RGB (or sYCC) and RGB with alpha; every precision is scaled to 8
// bits and subsampled components are sampled up to the full grid.
#include "imaging/readers/jp2_reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/reader_raster.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "JPEG 2000";
// The first 12 bytes are compared with this to choose the JP2 file decoder; a match on
// kCodestreamSignature instead chooses the raw code-stream decoder.
constexpr std::uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
// Resolution boxes give grid points per metre; for example, 11811 per metre × 0.0254 rounds to 300
// dpi.
constexpr double kInchesPerMetre = 0.0254;

// This is the read cursor over the whole input buffer that OpenJPEG drives through the three
// callbacks below; pos stays within [0, size].
struct StreamSource {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// At the end of the data this returns (OPJ_SIZE_T)-1, which OpenJPEG treats as end of stream. For
// example, with size 100, pos 90 and n 32, it copies 10 bytes, and the next call returns -1.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<StreamSource*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  OPJ_SIZE_T take = std::min<OPJ_SIZE_T>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, take);
  s->pos += take;
  return take;
}

// A backward skip past the start fails with -1. A forward skip stops pos at size but still reports
// all n bytes as skipped.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<StreamSource*>(user);
  if (n < 0) {
    std::size_t back = static_cast<std::size_t>(-n);
    if (back > s->pos) return -1;
    s->pos -= back;
    return n;
  }
  s->pos = std::min<std::size_t>(s->size, s->pos + static_cast<std::size_t>(n));
  return n;
}

// Seeks are absolute; seeking to exactly size is allowed, and any position beyond it is refused.
OPJ_BOOL StreamSeek(OPJ_OFF_T pos, void* user) {
  auto* s = static_cast<StreamSource*>(user);
  if (pos < 0 || static_cast<std::uint64_t>(pos) > s->size) return OPJ_FALSE;
  s->pos = static_cast<std::size_t>(pos);
  return OPJ_TRUE;
}

// The error and warning handlers share this through their user pointer: they record the first
// error text for Jp2Error and the truncation flag checked after decoding.
struct Messages {
  std::string firstError;
  bool truncated = false;
};

// Only the first error is kept, with trailing newlines removed so that it reads cleanly inside the
// parentheses Jp2Error adds.
void OnError(const char* msg, void* user) {
  auto* m = static_cast<Messages*>(user);
  if (m->firstError.empty()) {
    m->firstError = msg;
    while (!m->firstError.empty() && m->firstError.back() == '\n') m->firstError.pop_back();
  }
}

// Warnings are silent, except that they are the only sign of a cut stream.
void OnWarning(const char* msg, void* user) {
  // The handler receives only text, so the decision rests on phrases in the message. Any warning
  // containing one of them marks the stream as truncated.
  std::string text(msg);
  if (text.find("too short") != std::string::npos || text.find("truncated") != std::string::npos ||
      text.find("Stream does not end") != std::string::npos)
    static_cast<Messages*>(user)->truncated = true;
}
void OnInfo(const char*, void*) {}

// These deleters let unique_ptr free the codec, the stream and the image on every return path.
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The result reads, for example, "JPEG 2000: cannot read the header (…)" when the library reported
// an error.
Error Jp2Error(ErrorCode code, const std::string& what, const Messages& m) {
  std::string message = std::string(kFormat) + ": " + what;
  if (!m.firstError.empty()) message += " (" + m.firstError + ")";
  return MakeError(code, message);
}

// Resolution from the JP2 header's capture (preferred) or display box.
void ReadResolutionBox(const std::uint8_t* d, std::size_t size, TImgIOParams& params) {
  // This walks sibling boxes in [p, p+n), each starting with a big-endian 32-bit length and a
  // 4-byte type. Length 1 means a 64-bit length follows, with a 16-byte header; length 0 means the
  // box runs to the end. A box shorter than its header or longer than the space left ends the
  // search.
  auto findBox = [](const std::uint8_t* p, std::size_t n, const char* type, std::size_t& bodyAt,
                    std::size_t& bodySize) {
    std::size_t at = 0;
    while (n - at >= 8) {
      std::uint64_t length = LoadU32BE(p + at);
      std::size_t header = 8;
      if (length == 1) {
        if (n - at < 16) return false;
        length = (std::uint64_t{LoadU32BE(p + at + 8)} << 32) | LoadU32BE(p + at + 12);
        header = 16;
      } else if (length == 0) {
        length = n - at;
      }
      if (length < header || length > n - at) return false;
      if (std::memcmp(p + at + 4, type, 4) == 0) {
        bodyAt = at + header;
        bodySize = static_cast<std::size_t>(length) - header;
        return true;
      }
      // Because length is at least 8 and never more than n - at, each step moves forward and at
      // never passes n.
      at += static_cast<std::size_t>(length);
    }
    return false;
  };
  // The search runs from jp2h at the top level, to res inside it, to resc, or resd if there is no
  // resc.
  std::size_t headerAt = 0, headerSize = 0, resAt = 0, resSize = 0, boxAt = 0, boxSize = 0;
  if (!findBox(d, size, "jp2h", headerAt, headerSize)) return;
  if (!findBox(d + headerAt, headerSize, "res ", resAt, resSize)) return;
  const std::uint8_t* res = d + headerAt + resAt;
  if (!findBox(res, resSize, "resc", boxAt, boxSize) && !findBox(res, resSize, "resd", boxAt, boxSize)) return;
  // The body holds the vertical numerator and denominator, then the horizontal pair (16 bits
  // each), then the vertical and horizontal signed exponents, which makes 10 bytes.
  if (boxSize < 10) return;
  const std::uint8_t* b = res + boxAt;
  // The dpi is num / den × 10^exponent × 0.0254. For example, num 118, den 1, exponent 2 gives
  // 11800 per metre, about 299.7, which rounds to 300. A zero term, or a result outside [1, 1e6],
  // gives 0 and leaves the record's value unchanged.
  auto toDpi = [](int num, int den, std::int8_t exponent) {
    if (num == 0 || den == 0) return 0;
    double dpi = static_cast<double>(num) / den * std::pow(10.0, exponent) * kInchesPerMetre;
    return dpi >= 1.0 && dpi <= 1e6 ? static_cast<int>(std::lround(dpi)) : 0;
  };
  int vertical = toDpi(LoadU16BE(b), LoadU16BE(b + 2), static_cast<std::int8_t>(b[8]));
  int horizontal = toDpi(LoadU16BE(b + 4), LoadU16BE(b + 6), static_cast<std::int8_t>(b[9]));
  if (horizontal) params.DpiX = horizontal;
  if (vertical) params.DpiY = vertical;
}

// The result is 0 for grey, 1 for sRGB and 2 for sYCC or eYCC; other spaces are judged by their
// component count.
int ColorSpaceCode(const opj_image_t& image) {
  switch (image.color_space) {
    case OPJ_CLRSPC_GRAY: return 0;
    case OPJ_CLRSPC_SRGB: return 1;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: return 2;
    default: return image.numcomps >= 3 ? 1 : 0;
  }
}

// One component prepared for sampling: scale table to 8 bits and the
// component column and row of every output column and row.
struct Plane {
  const OPJ_INT32* data = nullptr;
  OPJ_UINT32 width = 0;
  std::vector<std::uint32_t> columnOf;
  int shift = 0, offset = 0, maxValue = 0;
  bool upscale = false;

  // Signed samples are first moved up by the offset, then clamped to [0, maxValue]. For example,
  // with precision 12, 4095 >> 4 gives 255. With precision 4, 7 becomes (7×255+7)/15 = 119. With
  // signed 8-bit, -128 becomes 0.
  std::uint8_t Sample(std::size_t rowBase, int x) const {
    int v = data[rowBase + columnOf[static_cast<std::size_t>(x)]] + offset;
    v = std::clamp(v, 0, maxValue);
    return static_cast<std::uint8_t>(upscale ? (v * 255 + maxValue / 2) / maxValue : v >> shift);
  }
};

// The output position is mapped to the reference grid, divided by the subsampling step (0 counts
// as 1), moved to the component's origin and clamped. For example, with x 5, step 2 and origins 0,
// the index is 2. compSize must be nonzero, which ConvertImage checks first.
std::uint32_t ComponentIndex(std::uint32_t imageOrigin, std::uint32_t pos, std::uint32_t step, std::uint32_t compOrigin,
                             std::uint32_t compSize) {
  std::uint64_t grid = (std::uint64_t{imageOrigin} + pos) / std::max<std::uint32_t>(step, 1);
  std::uint64_t index = grid > compOrigin ? grid - compOrigin : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(index, compSize - 1));
}

Status ConvertImage(const opj_image_t& image, int width, int height, TImgBitmap& bitmap, TImgProgress& progress,
                    const Messages& m) {
  // One or two components give grey, and three or more give RGB. The component after the colour
  // channels is alpha when there are 2 or at least 4 components; any components after that are
  // ignored.
  const int channels = image.numcomps >= 3 ? 3 : 1;
  const bool alpha = image.numcomps == 2 || image.numcomps >= 4;
  const int used = channels + (alpha ? 1 : 0);
  std::vector<Plane> planes(static_cast<std::size_t>(used));
  for (int c = 0; c < used; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31)
      return Jp2Error(ErrorCode::Corrupt, "component " + std::to_string(c) + " has no samples", m);
    Plane& p = planes[static_cast<std::size_t>(c)];
    p.data = comp.data;
    p.width = comp.w;
    // Precision is capped at 30 so that the shifts stay within int. For example, precision 12
    // gives maxValue 4095, a signed offset of 2048 and a shift of 4.
    p.maxValue = static_cast<int>((std::uint64_t{1} << std::min<OPJ_UINT32>(comp.prec, 30)) - 1);
    p.offset = comp.sgnd ? (1 << (std::min<OPJ_UINT32>(comp.prec, 30) - 1)) : 0;
    p.shift = comp.prec > 8 ? static_cast<int>(std::min<OPJ_UINT32>(comp.prec, 30)) - 8 : 0;
    p.upscale = comp.prec < 8;
    // Column indices are worked out once per component, so the pixel loop only looks them up.
    p.columnOf.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
      p.columnOf[static_cast<std::size_t>(x)] = ComponentIndex(image.x0, static_cast<std::uint32_t>(x), comp.dx, comp.x0, comp.w);
  }
  const bool ycc = channels == 3 && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
  progress.Begin(height);
  for (int y = 0; y < height; ++y) {
    // Each component's row index, times its width, is recomputed for every output row, because
    // subsampled components repeat their rows.
    std::size_t rowBase[4] = {};
    for (int c = 0; c < used; ++c) {
      const opj_image_comp_t& comp = image.comps[c];
      rowBase[c] = std::size_t{ComponentIndex(image.y0, static_cast<std::uint32_t>(y), comp.dy, comp.y0, comp.h)} * comp.w;
    }
    std::uint8_t* dst = bitmap.ScanLine(y);
    // When AlphaRow yields null, the alpha samples are not written.
    std::uint8_t* alphaRow = AlphaRow(bitmap, y);
    for (int x = 0; x < width; ++x, dst += 3) {
      if (channels == 1) {
        dst[0] = dst[1] = dst[2] = planes[0].Sample(rowBase[0], x);
      } else {
        int r = planes[0].Sample(rowBase[0], x), g = planes[1].Sample(rowBase[1], x), b = planes[2].Sample(rowBase[2], x);
        if (ycc) {
          // Full-range YCbCr (ITU-T T.871) to RGB.
          int yv = r, cb = g - 128, cr = b - 128;
          r = std::clamp(static_cast<int>(std::lround(yv + 1.402 * cr)), 0, 255);
          g = std::clamp(static_cast<int>(std::lround(yv - 0.344136 * cb - 0.714136 * cr)), 0, 255);
          b = std::clamp(static_cast<int>(std::lround(yv + 1.772 * cb)), 0, 255);
        }
        // The bitmap stores each pixel as blue, green, red, so the channels are written in reverse
        // order.
        dst[0] = static_cast<std::uint8_t>(b);
        dst[1] = static_cast<std::uint8_t>(g);
        dst[2] = static_cast<std::uint8_t>(r);
      }
      if (alphaRow) alphaRow[x] = planes[static_cast<std::size_t>(channels)].Sample(rowBase[channels], x);
    }
    // Any failure that ReaderRowDone reports ends the conversion partway through the image.
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace

// The steps run in order: the signature picks the codec, the header fills the record, paramsOnly
// stops there, the limits are checked, the data is decoded and checked for truncation, and only
// then is the bitmap allocated and filled.
Status ReadJp2Stream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  const std::uint8_t* data = in.Data();
  const std::size_t size = in.Size();
  OPJ_CODEC_FORMAT codecFormat;
  if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
    codecFormat = OPJ_CODEC_JP2;
  else if (size >= sizeof kCodestreamSignature && std::memcmp(data, kCodestreamSignature, sizeof kCodestreamSignature) == 0)
    codecFormat = OPJ_CODEC_J2K;
  else
    return MakeError(ErrorCode::BadSignature, std::string(kFormat) + ": neither a JP2 file nor a code stream");

  Messages messages;
  // source and messages are declared before the stream and the codec, so they outlive the
  // callbacks that point to them.
  StreamSource source{data, size, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(codecFormat));
  if (!stream || !codec) return MakeError(ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot create the decoder");
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), &StreamRead);
  opj_stream_set_skip_function(stream.get(), &StreamSkip);
  opj_stream_set_seek_function(stream.get(), &StreamSeek);
  opj_set_error_handler(codec.get(), &OnError, &messages);
  opj_set_warning_handler(codec.get(), &OnWarning, &messages);
  opj_set_info_handler(codec.get(), &OnInfo, &messages);
  opj_dparameters_t decoderParams;
  opj_set_default_decoder_parameters(&decoderParams);
  if (!opj_setup_decoder(codec.get(), &decoderParams))
    return Jp2Error(ErrorCode::Internal, "cannot set up the decoder", messages);
  // A stream cut short fails instead of leaving the missing code blocks grey.
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);

  // If reading the header fails, rawImage is not yet owned by the unique_ptr, so it is destroyed
  // by hand before returning.
  opj_image_t* rawImage = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &rawImage)) {
    opj_image_destroy(rawImage);
    return Jp2Error(ErrorCode::Corrupt, "cannot read the header", messages);
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(rawImage);
  if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0)
    return Jp2Error(ErrorCode::Corrupt, "the header declares an empty image", messages);
  // The differences are taken in 64 bits. The record gets values capped at INT_MAX, while
  // CheckDeclaredImage gets the full sizes.
  const std::int64_t width = std::int64_t{image->x1} - image->x0, height = std::int64_t{image->y1} - image->y0;
  params.Width = static_cast<int>(std::min<std::int64_t>(width, 0x7FFFFFFF));
  params.Height = static_cast<int>(std::min<std::int64_t>(height, 0x7FFFFFFF));
  // Only the first component's precision is reported, even though other components may differ.
  params.BitsPerSample = static_cast<int>(image->comps[0].prec);
  params.SamplesPerPixel = static_cast<int>(image->numcomps);
  params.J2000_ColorSpace = ColorSpaceCode(*image);
  params.ColorMap.clear();
  if (codecFormat == OPJ_CODEC_JP2) ReadResolutionBox(data, size, params);
  // This returns before the CMYK refusal and the size limits, so such files still report their
  // parameters.
  if (options.paramsOnly) return Ok();

  if (image->color_space == OPJ_CLRSPC_CMYK)
    return MakeError(ErrorCode::Unsupported, std::string(kFormat) + ": CMYK images are not supported");
  // Before any decoding, the declared sample count (width × height × components) is checked
  // against the pixel limit and against the JPEG 2000 ceiling for this file size.
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, width, height,
                                                 static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                                     image->numcomps,
                                                 ceiling::kJpeg2000Samples, size},
                                   options.maxPixels, progress));
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, std::string(kFormat) + ": reading was stopped");
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return Jp2Error(ErrorCode::Corrupt, "cannot decode the code stream", messages);
  // A decode that succeeds but logged a truncation warning still fails.
  if (messages.truncated) return Jp2Error(ErrorCode::Truncated, "the code stream ends early", messages);

  // The bitmap is allocated only after a successful decode, as 24-bit colour with a separate alpha
  // plane when alpha is present.
  const bool alpha = image->numcomps == 2 || image->numcomps >= 4;
  RASTERRA_TRY(AllocateReaderRaster(bitmap, width, height, pf24RGB, alpha, kFormat));
  return ConvertImage(*image, static_cast<int>(width), static_cast<int>(height), bitmap, progress, messages);
}

}  // namespace rasterra
