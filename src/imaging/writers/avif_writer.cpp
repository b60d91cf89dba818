/*
 * Packs the bitmap into 8-bit RGB or RGBA and converts it into a libavif YUV image of 8 or 10
 * bits, with BT.709 primaries, sRGB transfer, BT.601 matrix and full range. It then encodes with
 * one fixed quantizer and copies the encoded bytes to the output. The image, encoder and output
 * buffer sit in RAII holders, so every early return frees them. Failures go through Failure, which
 * aborts the progress; a stop seen through Aborted() returns Cancelled.
 */
#include "imaging/writers/avif_writer.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/writers/avif_metadata.h"
#include "imaging/writers/packed_rgba.h"

namespace rasterra {

namespace {

// AV1 codes sides in 16 bits; the AVIF container gives no more room.
constexpr int kMaxSide = 65536;
constexpr int kLargestQuantizer = 63;

struct ImageDeleter {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct OutputGuard {
  avifRWData data = AVIF_DATA_EMPTY;
  ~OutputGuard() { avifRWDataFree(&data); }
};

// Marks the progress aborted and builds the message from libavif's text for the result, adding the
// encoder's diagnostic when one is given and non-empty.
Status Failure(TImgProgress& progress, ErrorCode code, const std::string& what, avifResult result,
               const avifDiagnostics* diag = nullptr) {
  progress.Abort();
  std::string message = "AVIF: " + what + ": " + avifResultToString(result);
  if (diag && diag->error[0] != '\0') message += " (" + std::string(diag->error) + ")";
  return MakeError(code, message);
}

}  // namespace

// Linear and rounded after clamping to 0..100: quality 100 gives 0, quality 0 gives 63, and
// quality 75 gives (25 * 63 + 50) / 100 = 16.
int AvifQuantizerOfQuality(int quality) {
  const int q = std::clamp(quality, 0, 100);
  return ((100 - q) * kLargestQuantizer + 50) / 100;
}

Status WriteAvifStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  auto packed = PackRgba(bitmap, "AVIF", kMaxSide);
  if (!packed) {
    progress.Abort();
    return packed.error();
  }
  // Any depth other than 10 gives 8 bits, and any chroma other than 444 gives 4:2:0.
  const int depth = params.AVIF_Depth == 10 ? 10 : 8;
  const avifPixelFormat yuv = params.AVIF_Chroma == 444 ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420;
  std::unique_ptr<avifImage, ImageDeleter> image(
      avifImageCreate(static_cast<std::uint32_t>(packed->width), static_cast<std::uint32_t>(packed->height),
                      static_cast<std::uint32_t>(depth), yuv));
  if (!image) return Failure(progress, ErrorCode::OutOfMemory, "no memory for the image", AVIF_RESULT_UNKNOWN_ERROR);
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->yuvRange = AVIF_RANGE_FULL;
  SetAvifMetadata(image.get(), params);

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = packed->HasAlpha() ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  // The packed source is 8 bits a sample, whatever the output depth.
  rgb.depth = 8;
  rgb.pixels = packed->pixels.data();
  rgb.rowBytes = static_cast<std::uint32_t>(packed->stride);
  if (avifResult r = avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK)
    return Failure(progress, ErrorCode::OutOfMemory, "cannot convert the pixels to YUV", r);
  // rgb.pixels points into these pixels, so they are dropped only after the conversion.
  packed->pixels = {};
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "AVIF: writing was stopped");
  progress.Report(10);

  std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
  if (!encoder) return Failure(progress, ErrorCode::OutOfMemory, "no memory for the encoder", AVIF_RESULT_UNKNOWN_ERROR);
  // One encoder thread: aom's output changes with its thread count, and a
  // file must come out the same whatever the jobs or cores of the run. Rows
  // side by side keep the cores busy; a second thread each would cost about
  // 6 % more work for no more speed.
  encoder->maxThreads = 1;
  encoder->speed = std::clamp(params.AVIF_Speed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  const int quantizer = AvifQuantizerOfQuality(params.AVIF_Quality);
  // Equal minimum and maximum fix the quantizer; alpha gets the same one.
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;

  OutputGuard output;
  if (avifResult r = avifEncoderWrite(encoder.get(), image.get(), &output.data); r != AVIF_RESULT_OK) {
    // A libavif built without an AV1 encoder reports no codec available, which maps to Unsupported
    // rather than Internal.
    const ErrorCode code = r == AVIF_RESULT_NO_CODEC_AVAILABLE ? ErrorCode::Unsupported : ErrorCode::Internal;
    return Failure(progress, code, "encoding failed", r, &encoder->diag);
  }
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "AVIF: writing was stopped");
  if (!out.Write(output.data.data, output.data.size) || out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "AVIF: write error");
  }
  progress.Report(100);
  return Ok();
}

}  // namespace rasterra
