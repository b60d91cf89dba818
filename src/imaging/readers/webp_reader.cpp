// WebP through libwebp: lossy (VP8), lossless (VP8L), either with alpha, and
// the first frame of an animation, composed on its canvas as a viewer shows it;
// with its colour profile, EXIF and XMP.
#include "imaging/readers/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"
#include "imaging/readers/webp_metadata.h"

namespace rasterra {

namespace {

// Every error message starts with this name, and it is passed to the raster and progress helpers
// as the reader's label.
constexpr const char* kFormat = "WebP";

// Lets a unique_ptr free the demuxer on every return path.
struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Builds the message as the format name, a colon and the text, so WebpError(code, "x") yields
// "WebP: x".
Error WebpError(ErrorCode code, const std::string& what) { return MakeError(code, std::string(kFormat) + ": " + what); }

// Codes not listed here are reported as "error " followed by their numeric value.
std::string VP8StatusText(VP8StatusCode code) {
  switch (code) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
    default: return "error " + std::to_string(static_cast<int>(code));
  }
}

// Only memory, unsupported-feature and short-data statuses keep their own code; invalid
// parameters, bitstream errors, suspension and user abort all become Corrupt.
ErrorCode VP8StatusError(VP8StatusCode code) {
  switch (code) {
    case VP8_STATUS_OUT_OF_MEMORY: return ErrorCode::OutOfMemory;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return ErrorCode::Unsupported;
    case VP8_STATUS_NOT_ENOUGH_DATA: return ErrorCode::Truncated;
    default: return ErrorCode::Corrupt;
  }
}

// Copies top-down RGBA rows into the bitmap, one progress step per row.
Status StoreRgba(const std::uint8_t* rgba, std::size_t stride, int width, int height, TImgBitmap& bitmap,
                 TImgProgress& progress) {
  // The progress count equals the row count, with one step per row; a failing step is returned at
  // once and the remaining rows stay unwritten.
  progress.Begin(height);
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through the stride, so a caller can pass either a packed buffer or the
    // animation canvas.
    StoreRgbaRow(rgba + static_cast<std::size_t>(y) * stride, width, bitmap.ScanLine(y), AlphaRow(bitmap, y));
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

Status DecodeStill(const std::uint8_t* data, std::size_t size, int width, int height, bool alpha,
                   TImgBitmap& bitmap, TImgProgress& progress) {
  // The buffer holds four bytes per pixel, so a width of 100 gives a 400-byte stride and 400 times
  // the height in total; CheckDeclaredImage has already bounded the pixel count.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> rgba;
  try {
    rgba.resize(stride * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return WebpError(ErrorCode::OutOfMemory, "cannot allocate the decoding buffer");
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return WebpError(ErrorCode::Internal, "libwebp version mismatch");
  config.output.colorspace = MODE_RGBA;
  // libwebp writes into the vector instead of allocating its own output; WebPFreeDecBuffer below
  // then releases nothing the vector owns.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba.data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = rgba.size();
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return WebpError(VP8StatusError(status), "cannot decode the image (" + VP8StatusText(status) + ")");
  // The bitmap is allocated only after the whole image has decoded, as 24-bit RGB plus an alpha
  // plane when the header reports alpha.
  RASTERRA_TRY(AllocateReaderRaster(bitmap, width, height, pf24RGB, alpha, kFormat));
  return StoreRgba(rgba.data(), stride, width, height, bitmap, progress);
}

Status DecodeFirstFrame(const std::uint8_t* data, std::size_t size, int width, int height, bool alpha,
                        TImgBitmap& bitmap, TImgProgress& progress) {
  WebPAnimDecoderOptions animOptions;
  if (!WebPAnimDecoderOptionsInit(&animOptions)) return WebpError(ErrorCode::Internal, "libwebp version mismatch");
  animOptions.color_mode = MODE_RGBA;
  // Decodes on the calling thread.
  animOptions.use_threads = 0;
  const WebPData webpData{data, size};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webpData, &animOptions));
  if (!decoder) return WebpError(ErrorCode::Corrupt, "cannot read the animation");
  WebPAnimInfo info;
  // StoreRgba reads width × height × 4 bytes from the canvas, so a canvas of another size is
  // rejected rather than read.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || static_cast<int>(info.canvas_width) != width ||
      static_cast<int>(info.canvas_height) != height)
    return WebpError(ErrorCode::Corrupt, "the animation's canvas does not match its header");
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  // The first call yields frame one already composed on the canvas; the canvas belongs to the
  // decoder, which is destroyed only after StoreRgba has returned.
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
    return WebpError(ErrorCode::Corrupt, "cannot decode the first frame");
  RASTERRA_TRY(AllocateReaderRaster(bitmap, width, height, pf24RGB, alpha, kFormat));
  return StoreRgba(canvas, static_cast<std::size_t>(width) * 4, width, height, bitmap, progress);
}

}  // namespace

Status ReadWebpStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                      const ReadOptions& options) {
  const std::uint8_t* data = in.Data();
  const std::size_t size = in.Size();
  // The 12 bytes are "RIFF", a four-byte chunk size and "WEBP".
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
    return FailRead(progress, ErrorCode::BadSignature, std::string(kFormat) + ": no RIFF WEBP header");
  WebPBitstreamFeatures features;
  const VP8StatusCode featureStatus = WebPGetFeatures(data, size, &features);
  if (featureStatus != VP8_STATUS_OK)
    return FailRead(progress, VP8StatusError(featureStatus),
                    std::string(kFormat) + ": cannot read the header (" + VP8StatusText(featureStatus) + ")");

  int frames = 1;
  // In libwebp the format field is 1 for lossy, 2 for lossless and 0 for mixed or undefined, which
  // is what an animated file's header reports.
  int format = features.format;
  if (features.has_animation) {
    // The demuxer checks the whole chunk layout; a cut or damaged file fails here.
    const WebPData webpData{data, size};
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webpData));
    if (!demux) return FailRead(progress, ErrorCode::Corrupt, std::string(kFormat) + ": damaged animation chunks");
    // The frame count comes from the demuxer, so it is only known for animations; stills keep 1.
    frames = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
    if (frames < 1) return FailRead(progress, ErrorCode::Corrupt, std::string(kFormat) + ": the animation has no frame");
    // The container names no codec; the first frame's bitstream does.
    WebPIterator frame;
    // If the first frame cannot be examined, the header's format stays, which names the codec
    // "VP8/VP8L".
    if (WebPDemuxGetFrame(demux.get(), 1, &frame)) {
      WebPBitstreamFeatures first;
      if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &first) == VP8_STATUS_OK) format = first.format;
      WebPDemuxReleaseIterator(&frame);
    }
  }
  // All parameters and metadata are filled before the paramsOnly return, so a parameter-only read
  // gets the size, frame count, codec and profiles without decoding.
  params.Width = features.width;
  params.Height = features.height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = features.has_alpha ? 4 : 3;
  params.ImageCount = frames;
  // The output is always RGB or RGBA, so any colour map left from an earlier read is dropped.
  params.ColorMap.clear();
  params.CodecName = format == 2 ? "VP8L" : format == 1 ? "VP8" : "VP8/VP8L";
  ReadWebpMetadata(data, size, params);
  if (options.paramsOnly) return Ok();

  // A WebP canvas is at most 16384 x 16384; the decoding buffer holds four
  // bytes a pixel beside the bitmap.
  RASTERRA_TRY(CheckDeclaredImage(
      DeclaredImage{kFormat, features.width, features.height,
                    static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height),
                    ceiling::kEntropyCodedPixels, size},
      options.maxPixels, progress));
  // Animated files yield their composed first frame; all other files are decoded as a single still
  // image.
  Status status = features.has_animation
                      ? DecodeFirstFrame(data, size, features.width, features.height, features.has_alpha, bitmap, progress)
                      : DecodeStill(data, size, features.width, features.height, features.has_alpha, bitmap, progress);
  // Every failure except cancellation aborts the progress before the status is returned.
  if (!status && status.error().code != ErrorCode::Cancelled) progress.Abort();
  return status;
}

}  // namespace rasterra
