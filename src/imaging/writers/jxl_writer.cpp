/*
 * Encodes a bitmap as JPEG XL with libjxl. WriteJxlStream packs the bitmap into top-down 8-bit RGB
 * or RGBA with PackRgba and creates an encoder and a thread runner sized by RowCoreShare. It sets
 * the basic info, colour encoding, metadata boxes and frame options in that order, then hands over
 * the whole frame and closes the input. Finally it pulls the code stream out in 64 KiB chunks
 * until libjxl reports success. Most failures go through `fail`, which aborts the progress before
 * returning an error.
 */
#include "imaging/writers/jxl_writer.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core_share.h"
#include "imaging/writers/jxl_metadata.h"
#include "imaging/writers/packed_rgba.h"

namespace rasterra {

namespace {

constexpr int kMaxSide = 1 << 20;
constexpr double kSmallestDistance = 0.1;
constexpr double kLargestDistance = 25.0;
constexpr std::size_t kOutputChunk = std::size_t{1} << 16;

struct EncoderDeleter {
  void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

const char* EncoderErrorText(JxlEncoderError error) {
  switch (error) {
    case JXL_ENC_ERR_OOM: return "out of memory";
    case JXL_ENC_ERR_JBRD: return "cannot reconstruct the JPEG";
    case JXL_ENC_ERR_BAD_INPUT: return "the encoder refused the image";
    case JXL_ENC_ERR_NOT_SUPPORTED: return "not supported by the encoder";
    case JXL_ENC_ERR_API_USAGE: return "the encoder was called wrongly";
    default: return "encoder error";
  }
}

}  // namespace

double JxlDistanceOfQuality(int quality) {
  const int q = std::clamp(quality, 0, 100);
  // For example, quality 90 gives 0.1 + 10 × 0.09 = 1.0, and 100 gives 0.1. Quality 30 gives 6.4
  // on both branches, so the curve is continuous. Below that it climbs steeply: quality 0 gives
  // 6.24 + 2.5^6 / 6.25 ≈ 45.3.
  if (q >= 30) return kSmallestDistance + (100 - q) * 0.09;
  return 6.24 + std::pow(2.5, (30 - q) / 5.0) / 6.25;
}

Status WriteJxlStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  auto packed = PackRgba(bitmap, "JPEG XL", kMaxSide);
  if (!packed) {
    progress.Abort();
    return packed.error();
  }
  auto fail = [&](ErrorCode code, const std::string& what) -> Status {
    progress.Abort();
    return MakeError(code, "JPEG XL: " + what);
  };
  std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
  std::unique_ptr<void, RunnerDeleter> runner(
      JxlThreadParallelRunnerCreate(nullptr, static_cast<std::size_t>(RowCoreShare())));
  if (!encoder || !runner) return fail(ErrorCode::OutOfMemory, "no memory for the encoder");
  JxlEncoder* enc = encoder.get();
  // Encoder failures are reported as Internal, with the name of the step and libjxl's own error
  // text.
  auto failed = [&](const char* step) { return fail(ErrorCode::Internal, std::string(step) + ": " +
                                                                           EncoderErrorText(JxlEncoderGetError(enc))); };
  if (JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
    return failed("threads");

  const bool lossless = params.JXL_Lossless;
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(packed->width);
  info.ysize = static_cast<std::uint32_t>(packed->height);
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  if (packed->HasAlpha()) {
    info.alpha_bits = 8;
    info.num_extra_channels = 1;
  }
  // Lossless coding keeps the samples in their own colour space.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  // An image kept as stored keeps its orientation where JPEG XL viewers look
  // for it, in the code stream, as well as in its EXIF block.
  if (params.EXIF_Orientation >= 2 && params.EXIF_Orientation <= 8)
    info.orientation = static_cast<JxlOrientation>(params.EXIF_Orientation);
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return failed("image header");
  if (SetJxlColour(enc, params) != JXL_ENC_SUCCESS) return failed("colour encoding");
  if (AddJxlMetadataBoxes(enc, params) != JXL_ENC_SUCCESS) return failed("metadata");

  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (!frame) return failed("frame settings");
  // Lossless coding uses distance 0. A lossy distance is clamped to 0.1..25, so for example 40
  // becomes 25.
  const double distance = lossless ? 0.0 : std::clamp(params.JXL_Distance, kSmallestDistance, kLargestDistance);
  // Effort is clamped to 1..9 before it is passed to libjxl.
  if (JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, std::clamp(params.JXL_Effort, 1, 9)) !=
          JXL_ENC_SUCCESS ||
      JxlEncoderSetFrameLossless(frame, lossless ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS ||
      JxlEncoderSetFrameDistance(frame, static_cast<float>(distance)) != JXL_ENC_SUCCESS)
    return failed("encoder settings");

  // An alignment of 0 means rows follow one another with no padding, which matches the packed
  // stride of width × channels.
  const JxlPixelFormat format{static_cast<std::uint32_t>(packed->channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(frame, &format, packed->pixels.data(), packed->pixels.size()) != JXL_ENC_SUCCESS)
    return failed("image");
  JxlEncoderCloseInput(enc);
  packed->pixels = {};
  progress.Report(10);

  std::vector<std::uint8_t> chunk(kOutputChunk);
  for (;;) {
    // Cancellation returns directly, without calling `fail` and so without aborting again.
    if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "JPEG XL: writing was stopped");
    std::uint8_t* next = chunk.data();
    std::size_t room = chunk.size();
    // NEED_MORE_OUTPUT keeps the loop going. `room` comes back reduced by the bytes libjxl placed
    // in the chunk.
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &room);
    if (status == JXL_ENC_ERROR) return failed("encoding");
    // Only the produced bytes, chunk.size() - room, are written; that may be none.
    if (!out.Write(chunk.data(), chunk.size() - room)) return fail(ErrorCode::Io, "write error");
    if (status == JXL_ENC_SUCCESS) break;
  }
  if (out.Failed()) return fail(ErrorCode::Io, "write error");
  progress.Report(100);
  return Ok();
}

}  // namespace rasterra
