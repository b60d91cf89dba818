// HEIF and HEIC through libheif: the primary image with its rotation,
// mirroring and cropping applied, converted to 8-bit RGB (10- and 12-bit
// sources are scaled down) with alpha where the image has it.
#include "imaging/readers/heif_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/image_limits.h"
#include "imaging/readers/heif_metadata.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "HEIF";

// Each deleter calls the matching libheif release, so every early return frees the context,
// handle, image and options that exist at that point.
struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

ErrorCode HeifErrorCode(const heif_error& error) {
  // The security-limit subcode is checked before the main code, so any limit hit reports
  // LimitExceeded.
  if (error.subcode == heif_suberror_Security_limit_exceeded) return ErrorCode::LimitExceeded;
  switch (error.code) {
    case heif_error_Invalid_input:
      // Invalid input that ends too early is Truncated. Any other invalid input is Corrupt.
      return error.subcode == heif_suberror_End_of_data ? ErrorCode::Truncated : ErrorCode::Corrupt;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
    case heif_error_Decoder_plugin_error: return ErrorCode::Unsupported;
    case heif_error_Memory_allocation_error: return ErrorCode::OutOfMemory;
    default: return ErrorCode::Corrupt;
  }
}

Error HeifError(TImgProgress& progress, const std::string& what, const heif_error& error) {
  std::string message = std::string(kFormat) + ": " + what;
  // libheif's message is appended only when it is present and not empty.
  if (error.message && *error.message) message += std::string(" (") + error.message + ")";
  return FailRead(progress, HeifErrorCode(error), message);
}

// The codec a file's main brand names.
const char* CodecOfBrand(const std::uint8_t* data, std::size_t size) {
  // The main brand is bytes 8 to 11, following the 4-byte box size and the "ftyp" type. A short
  // buffer or an unknown brand gives an empty name.
  if (size < 12) return "";
  const char* brand = reinterpret_cast<const char*>(data + 8);
  for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})
    if (std::memcmp(brand, hevc, 4) == 0) return "HEVC";
  if (std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0) return "AV1";
  return "";
}

// The widest and tallest image libheif may make: the side of a square of
// `maxPixels` pixels (no limit: the largest side a bitmap takes).
int MaximumSide(std::uint64_t maxPixels) {
  if (maxPixels == 0) return kMaxImageSide;
  // The square root in double is only an estimate, and the two loops correct it to the exact
  // integer root. For 10,000,000 that is 3162, since 3162² = 9,998,244 and 3163² = 10,004,569.
  std::uint64_t side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(maxPixels)));
  while (side * side > maxPixels) --side;
  while ((side + 1) * (side + 1) <= maxPixels) ++side;
  return static_cast<int>(std::clamp<std::uint64_t>(side, 1, kMaxImageSide));
}

// libheif's plugins are loaded once for the process, not once per file.
void InitialiseLibheif() {
  // A function-local static is initialised once even with concurrent callers, so heif_init runs a
  // single time.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

}  // namespace

Status ReadHeifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                      const ReadOptions& options) {
  InitialiseLibheif();
  const std::uint8_t* data = in.Data();
  const std::size_t size = in.Size();
  // The length check also gives CodecOfBrand the 12 bytes it reads.
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0)
    return FailRead(progress, ErrorCode::BadSignature, std::string(kFormat) + ": no ftyp box at the start");
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot create the decoder");
  // libheif refuses wider or taller images before it allocates their planes.
  // A grid or overlay declares its canvas apart from the size checked below,
  // so the side limit alone bounds that canvas: a square of the pixel limit.
  heif_context_set_maximum_image_size_limit(context.get(), MaximumSide(options.maxPixels));
  // Without a copy, libheif reads from the reader's buffer, which has to outlive the context. It
  // does here, since the context is freed when this function returns.
  heif_error error = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
  if (error.code != heif_error_Ok) return HeifError(progress, "cannot read the file structure", error);
  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
  if (error.code != heif_error_Ok) return HeifError(progress, "no primary image", error);
  // Declared after the context, the handle is destroyed before it. The image, declared later
  // still, is destroyed first.
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  params.Width = width;
  params.Height = height;
  // A bit depth libheif cannot report counts as 8.
  params.BitsPerSample = lumaBits > 0 ? lumaBits : 8;
  params.SamplesPerPixel = 3 + (alpha ? 1 : 0);
  params.ImageCount = heif_context_get_number_of_top_level_images(context.get());
  params.ColorMap.clear();
  params.CodecName = CodecOfBrand(data, size);
  // Only raw ICC profiles, of type prof or rICC, are copied. A profile larger than the file is not
  // read, and a failed read leaves no profile.
  if (heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_prof ||
      heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_rICC) {
    const std::size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (profileSize > 0 && profileSize <= size) {
      params.IccProfile.resize(profileSize);
      if (heif_image_handle_get_raw_color_profile(handle.get(), params.IccProfile.data()).code != heif_error_Ok)
        params.IccProfile.clear();
    }
  }
  ReadHeifMetadata(handle.get(), size, params);
  // A parameters-only read stops before the pixel limit check and the decode.
  if (options.paramsOnly) return Ok();

  // Negative sizes count as zero in the pixel total.
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, width, height,
                                                 static_cast<std::uint64_t>(std::max(width, 0)) *
                                                     static_cast<std::uint64_t>(std::max(height, 0)),
                                                 ceiling::kEntropyCodedPixels, size},
                                   options.maxPixels, progress));
  std::unique_ptr<heif_decoding_options, OptionsDeleter> decoding(heif_decoding_options_alloc());
  if (!decoding) return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot create the decoder");
  // The decoded image must have 8-bit samples, which is checked after decoding.
  decoding->convert_hdr_to_8bit = 1;
  decoding->strict_decoding = 1;
  heif_image* rawImage = nullptr;
  error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, decoding.get());
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  if (error.code != heif_error_Ok || !image) return HeifError(progress, "cannot decode the image", error);
  const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int bytesPerPixel = alpha ? 4 : 3;
  // The bitmap is sized from the handle and each row reads width × bytesPerPixel bytes, so the
  // decoded size, stride and bit depth must match before any copy.
  if (!pixels || decodedWidth != width || decodedHeight != height || stride < width * bytesPerPixel ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
    return FailRead(progress, ErrorCode::Corrupt, std::string(kFormat) + ": the decoded image does not match its header");

  Status allocated = AllocateReaderRaster(bitmap, width, height, pf24RGB, alpha, kFormat);
  if (!allocated) {
    // This path does not go through FailRead, so progress is aborted here before the failure is
    // passed on.
    progress.Abort();
    return allocated;
  }
  progress.Begin(height);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride, which can be larger than the packed row width.
    const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (alpha)
      StoreRgbaRow(src, width, bitmap.ScanLine(y), AlphaRow(bitmap, y));
    else
      StoreRgbRow(src, width, bitmap.ScanLine(y));
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace rasterra
