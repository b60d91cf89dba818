/*
 * Encodes a bitmap as one HEVC image in a HEIF container through libheif. WriteHeicStream checks
 * the encoder and size, gets a 24-bit RGB image, and packs it into an interleaved plane, adding an
 * alpha channel when a translucent one exists. It then sets the profile, encodes, attaches EXIF
 * and XMP to the encoded handle, and streams the container to the ByteWriter through WriteBytes.
 * Each libheif object is owned by a unique_ptr with a matching deleter, so every early return
 * releases what was made so far.
 */
#include "imaging/writers/heic_writer.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/writers/heic_metadata.h"
#include "imaging/writers/packed_rgba.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

// HEVC levels stop at 8192 x 4320 luma samples per picture; the encoder
// accepts larger pictures, but decoders refuse sides beyond 16384.
constexpr int kMaxSide = 16384;

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// The library's built-in encoders are ready once; later calls only count.
void InitialiseOnce() {
  // A function-local static runs heif_init once, even when the first calls are concurrent.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

struct WriteTarget {
  ByteWriter* out;
};

// This is libheif's writer callback. The ByteWriter reached through userdata reports success as a
// bool, which becomes a heif_error.
heif_error WriteBytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* target = static_cast<WriteTarget*>(userdata);
  if (target->out->Write(data, size)) return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
  return heif_error{heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write error"};
}

}  // namespace

bool HeicEncoderAvailable() {
  InitialiseOnce();
  return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

Status WriteHeicStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  // Failures abort the progress. The cancellation returns below do not.
  auto fail = [&](ErrorCode code, const std::string& what) -> Status {
    progress.Abort();
    return MakeError(code, "HEIC: " + what);
  };
  if (!HeicEncoderAvailable())
    return fail(ErrorCode::Unsupported, "this libheif has no HEVC encoder; choose another output format");
  if (Status size = CheckEncodableSize(bitmap, "HEIC", kMaxSide); !size) {
    progress.Abort();
    return size;
  }
  TImgBitmap rgbCopy;
  // rgbCopy is the storage Rgb24Image is given, and it stays alive for as long as rgb is used.
  const TImgBitmap* rgb = Rgb24Image(bitmap, rgbCopy);
  if (!rgb) return fail(ErrorCode::OutOfMemory, "no memory for a 24-bit copy");
  // The RGBA layout is used only when TranslucentAlpha returns a mask; otherwise no alpha is
  // written.
  const TImgBitmap* alpha = TranslucentAlpha(bitmap);
  const int width = rgb->Width();
  const int height = rgb->Height();
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) return fail(ErrorCode::OutOfMemory, "no memory for the context");
  heif_encoder* rawEncoder = nullptr;
  heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
  // The encoder is owned before the error is checked, so it is released on either path.
  std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
  if (error.code != heif_error_Ok || !encoder) return fail(ErrorCode::Unsupported, error.message);
  error = heif_encoder_set_lossy_quality(encoder.get(), std::clamp(params.HEIC_Quality, 0, 100));
  if (error.code != heif_error_Ok) return fail(ErrorCode::Internal, error.message);

  heif_image* rawImage = nullptr;
  const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  error = heif_image_create(width, height, heif_colorspace_RGB, chroma, &rawImage);
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  if (error.code != heif_error_Ok || !image) return fail(ErrorCode::OutOfMemory, error.message);
  error = heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
  if (error.code != heif_error_Ok) return fail(ErrorCode::OutOfMemory, error.message);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // Each row must hold width*3 bytes, or width*4 with alpha. The stride may be larger, so it is
  // passed on to the packing.
  if (!plane || stride < width * (alpha ? 4 : 3)) return fail(ErrorCode::Internal, "no pixel plane");
  PackTopDownRgba(*rgb, alpha, plane, static_cast<std::size_t>(stride));
  // The profile has to be on the image before encoding, while EXIF and XMP go on the handle
  // afterwards.
  error = SetHeicProfile(image.get(), params);
  if (error.code != heif_error_Ok) return fail(ErrorCode::Internal, error.message);
  progress.Report(10);
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "HEIC: writing was stopped");

  heif_image_handle* rawHandle = nullptr;
  error = heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle);
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  if (error.code != heif_error_Ok) return fail(ErrorCode::Internal, std::string("encoding failed: ") + error.message);
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "HEIC: writing was stopped");
  error = AddHeicMetadata(context.get(), handle.get(), params);
  if (error.code != heif_error_Ok) return fail(ErrorCode::Internal, error.message);

  WriteTarget target{&out};
  // The 1 is the writer API version this struct is filled for.
  heif_writer writer{1, WriteBytes};
  error = heif_context_write(context.get(), &writer, &target);
  // A failure the ByteWriter records in Failed also fails the call, even when libheif reports
  // success.
  if (error.code != heif_error_Ok || out.Failed()) return fail(ErrorCode::Io, "write error");
  progress.Report(100);
  return Ok();
}

}  // namespace rasterra
