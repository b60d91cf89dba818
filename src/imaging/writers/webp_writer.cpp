/*
 * Encodes a bitmap as WebP with libwebp. The rows are packed to RGB or RGBA, imported into a
 * WebPPicture, and encoded with callbacks that write the output and report progress. When the
 * parameters hold metadata, the encoder's output is collected in memory and handed to
 * WriteWebpWithMetadata; otherwise it goes straight to the writer. Failures abort the progress
 * object, except a stop request, which is returned as cancelled.
 */
#include "imaging/writers/webp_writer.h"

#include <webp/encode.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "imaging/writers/packed_rgba.h"
#include "imaging/writers/webp_metadata.h"

namespace rasterra {

namespace {

// The encoder's output goes straight to the file, or, when metadata chunks
// are to be added, into memory first.
struct EncodeState {
  ByteWriter* out;
  TImgProgress* progress;
  std::vector<std::uint8_t>* held;
};

// Writer callback: returning 1 lets the encoder continue and 0 makes it fail. An allocation
// failure becomes 0 instead of an exception thrown through the encoder.
int WriteChunk(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* state = static_cast<EncodeState*>(picture->custom_ptr);
  if (!state->held) return state->out->Write(data, size) ? 1 : 0;
  try {
    state->held->insert(state->held->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Returning 0 stops the encoder.
int ReportProgress(int percent, const WebPPicture* picture) {
  auto* state = static_cast<EncodeState*>(picture->custom_ptr);
  state->progress->Report(percent);
  return state->progress->Aborted() ? 0 : 1;
}

const char* EncodingErrorText(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "bad image dimensions";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the image's first partition is too large";
    case VP8_ENC_ERROR_BAD_WRITE: return "write error";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would exceed 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT: return "writing was stopped";
    default: return "encoder error";
  }
}

/// Frees the picture's buffers on every way out.
struct PictureGuard {
  WebPPicture* picture;
  ~PictureGuard() { WebPPictureFree(picture); }
};

}  // namespace

Status WriteWebpStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  // PackRgba receives WebP's dimension limit; on failure the progress is aborted and its error is
  // returned.
  auto packed = PackRgba(bitmap, "WebP", WEBP_MAX_DIMENSION);
  if (!packed) {
    progress.Abort();
    return packed.error();
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return MakeError(ErrorCode::Internal, "WebP: the library's version does not match");
  config.lossless = params.WEBP_Lossless ? 1 : 0;
  // Quality and method are clamped to libwebp's ranges, so quality 150 becomes 100 and method -1
  // becomes 0.
  config.quality = static_cast<float>(std::clamp(params.WEBP_Quality, 0, 100));
  config.method = std::clamp(params.WEBP_Method, 0, 6);
  // A lossless file keeps the colour under fully transparent pixels too.
  config.exact = config.lossless;
  if (!WebPValidateConfig(&config)) return MakeError(ErrorCode::Internal, "WebP: invalid encoder settings");

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return MakeError(ErrorCode::Internal, "WebP: the library's version does not match");
  PictureGuard guard{&picture};
  picture.width = packed->width;
  picture.height = packed->height;
  // Lossless coding works on ARGB; lossy coding on YUV made straight from the rows.
  picture.use_argb = config.lossless;
  const int stride = static_cast<int>(packed->stride);
  const int imported = packed->HasAlpha() ? WebPPictureImportRGBA(&picture, packed->pixels.data(), stride)
                                          : WebPPictureImportRGB(&picture, packed->pixels.data(), stride);
  if (!imported) {
    progress.Abort();
    return MakeError(ErrorCode::OutOfMemory, "WebP: no memory for the encoder's picture");
  }
  // After import the picture holds its own copy of the pixels, so the packed rows are released
  // before encoding.
  packed->pixels = {};

  std::vector<std::uint8_t> held;
  // Output is held in memory only when metadata chunks must be added.
  EncodeState state{&out, &progress, HasWebpMetadata(params) ? &held : nullptr};
  picture.writer = WriteChunk;
  picture.custom_ptr = &state;
  picture.progress_hook = ReportProgress;
  if (!WebPEncode(&config, &picture)) {
    // A stop request is reported as cancelled without aborting the progress again.
    if (picture.error_code == VP8_ENC_ERROR_USER_ABORT || progress.Aborted())
      return MakeError(ErrorCode::Cancelled, "WebP: writing was stopped");
    progress.Abort();
    const ErrorCode code = picture.error_code == VP8_ENC_ERROR_BAD_WRITE ? ErrorCode::Io : ErrorCode::Internal;
    return MakeError(code, std::string("WebP: ") + EncodingErrorText(picture.error_code));
  }
  if (state.held) {
    Status written = WriteWebpWithMetadata(out, held, params);
    if (!written) {
      progress.Abort();
      return written;
    }
  }
  // The writer's error state is checked after either path.
  if (out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "WebP: write error");
  }
  return Ok();
}

}  // namespace rasterra
