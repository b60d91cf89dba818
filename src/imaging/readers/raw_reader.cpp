// Camera raw files through LibRaw (DNG, CR2, CR3, NEF, ARW, RAF, ORF, RW2,
// PEF, SRW and the other files it identifies, headerless ones by their size):
// developed with the camera's white balance to 8-bit sRGB, turned as the
// camera held it; or, when asked and large enough, the embedded preview.
#include "imaging/readers/raw_reader.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/image_limits.h"
#include "imaging/readers/jpeg_reader.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "Camera RAW";
// libraw_init's flags: LibRaw's default error callbacks print to standard
// error, so both are off (the constants' names differ between LibRaw releases).
constexpr unsigned kNoErrorCallbacks = 1u | (1u << 1);
// LibRaw's own ceiling on what one file may allocate, in megabytes.
constexpr unsigned kMaxRawMemoryMb = 2048;

struct LibRawDeleter {
  void operator()(libraw_data_t* d) const { libraw_close(d); }
};
struct ProcessedDeleter {
  void operator()(libraw_processed_image_t* p) const { libraw_dcraw_clear_mem(p); }
};
using Processed = std::unique_ptr<libraw_processed_image_t, ProcessedDeleter>;

ErrorCode LibRawErrorCode(int code) {
  switch (code) {
    case LIBRAW_FILE_UNSUPPORTED: return ErrorCode::Unsupported;
    case LIBRAW_UNSUFFICIENT_MEMORY: return ErrorCode::OutOfMemory;
    case LIBRAW_TOO_BIG: return ErrorCode::LimitExceeded;
    case LIBRAW_CANCELLED_BY_CALLBACK: return ErrorCode::Cancelled;
    case LIBRAW_IO_ERROR: return ErrorCode::Truncated;
    default: return ErrorCode::Corrupt;
  }
}

Error RawFail(TImgProgress& progress, const std::string& what, int code) {
  return FailRead(progress, LibRawErrorCode(code), std::string(kFormat) + ": " + what + " (" + libraw_strerror(code) + ")");
}

// Stops LibRaw between its steps once the abort flag is set.
int OnProgress(void* data, LibRaw_progress, int, int) { return static_cast<TImgProgress*>(data)->Aborted() ? 1 : 0; }

// The developed image's size: LibRaw turns it by its flip code, where
// bit 2 swaps the sides.
TImgSize DevelopedSize(const libraw_data_t& raw) {
  const int w = raw.sizes.iwidth ? raw.sizes.width : 0, h = raw.sizes.height;
  return (raw.sizes.flip & 4) ? TImgSize{h, w} : TImgSize{w, h};
}

int BitsOfMaximum(unsigned maximum) {
  int bits = 0;
  while (bits < 32 && (maximum >> bits) != 0) ++bits;
  return bits;
}

// Fills the bitmap from a width x height source turned by LibRaw's flip code
// (3: half turn, 5: quarter turn counter-clockwise, 6: clockwise);
// `pixelAt(x, y)` gives a source pixel's red, green and blue bytes in
// `order` (0, 1, 2 for red-green-blue; 2, 1, 0 for blue-green-red).
template <typename PixelAt>
Status StoreTurned(int width, int height, int flip, const int (&order)[3], PixelAt pixelAt, TImgBitmap& bitmap,
                   TImgProgress& progress) {
  const bool swap = (flip & 4) != 0;
  const int outWidth = swap ? height : width, outHeight = swap ? width : height;
  Status allocated = AllocateReaderRaster(bitmap, outWidth, outHeight, pf24RGB, false, kFormat);
  if (!allocated) {
    progress.Abort();
    return allocated;
  }
  progress.Begin(outHeight);
  for (int y = 0; y < outHeight; ++y) {
    std::uint8_t* dst = bitmap.ScanLine(y);
    for (int x = 0; x < outWidth; ++x, dst += 3) {
      int sx = x, sy = y;
      switch (flip) {
        case 3: sx = width - 1 - x, sy = height - 1 - y; break;
        case 5: sx = width - 1 - y, sy = x; break;
        case 6: sx = y, sy = height - 1 - x; break;
        default: break;
      }
      const std::uint8_t* src = pixelAt(sx, sy);
      dst[0] = src[order[2]];
      dst[1] = src[order[1]];
      dst[2] = src[order[0]];
    }
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

constexpr int kRgbOrder[3] = {0, 1, 2};
constexpr int kBgrOrder[3] = {2, 1, 0};

// A top-down 8-bit RGB raster as LibRaw hands it out.
Status StoreProcessed(const libraw_processed_image_t& image, int flip, TImgBitmap& bitmap, TImgProgress& progress) {
  const std::size_t stride = std::size_t{image.width} * 3;
  return StoreTurned(
      image.width, image.height, flip, kRgbOrder,
      [&](int x, int y) { return image.data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3; },
      bitmap, progress);
}

// The embedded preview, when it is at least as large as wanted either way
// round; nothing when it is smaller, missing or cannot be decoded, so the
// raw data is developed instead.
bool ReadPreview(libraw_data_t& raw, const ReadOptions& options, TImgBitmap& bitmap, TImgProgress& progress) {
  const TImgSize full = DevelopedSize(raw);
  const TImgSize wanted = options.rawPreviewWanted(full.width, full.height);
  const int previewLong = std::max(raw.thumbnail.twidth, raw.thumbnail.theight);
  const int previewShort = std::min(raw.thumbnail.twidth, raw.thumbnail.theight);
  if (previewLong < std::max(wanted.width, wanted.height) || previewShort < std::min(wanted.width, wanted.height))
    return false;
  if (libraw_unpack_thumb(&raw) != LIBRAW_SUCCESS) return false;
  int code = LIBRAW_SUCCESS;
  Processed thumb(libraw_dcraw_make_mem_thumb(&raw, &code));
  if (!thumb || code != LIBRAW_SUCCESS) return false;
  // The preview is stored as the sensor lies; it is turned as the developed
  // image would be.
  const int flip = raw.sizes.flip;
  if (thumb->type == LIBRAW_IMAGE_JPEG) {
    ByteReader jpeg(thumb->data, thumb->data_size);
    TImgBitmap preview;
    TImgIOParams jpegParams;
    ReadOptions jpegOptions;
    jpegOptions.maxPixels = options.maxPixels;
    TImgProgress jpegProgress;
    if (!ReadJpegStream(jpeg, preview, jpegParams, jpegProgress, jpegOptions) || preview.IsEmpty() ||
        !preview.ConvertToPixelFormat(pf24RGB))
      return false;
    return static_cast<bool>(StoreTurned(
        preview.Width(), preview.Height(), flip, kBgrOrder,
        [&](int x, int y) { return preview.ScanLine(y) + static_cast<std::size_t>(x) * 3; }, bitmap, progress));
  }
  if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->bits == 8 && thumb->colors == 3 &&
      std::uint64_t{thumb->width} * thumb->height * 3 <= thumb->data_size)
    return static_cast<bool>(StoreProcessed(*thumb, flip, bitmap, progress));
  return false;
}

Status Develop(libraw_data_t& raw, TImgBitmap& bitmap, TImgProgress& progress) {
  int code = libraw_unpack(&raw);
  if (code != LIBRAW_SUCCESS) return RawFail(progress, "cannot unpack the raw data", code);
  code = libraw_dcraw_process(&raw);
  if (code != LIBRAW_SUCCESS) return RawFail(progress, "cannot develop the raw data", code);
  Processed image(libraw_dcraw_make_mem_image(&raw, &code));
  if (!image || code != LIBRAW_SUCCESS) return RawFail(progress, "cannot make the developed image", code);
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || image->colors != 3 ||
      std::uint64_t{image->width} * image->height * 3 > image->data_size)
    return FailRead(progress, ErrorCode::Internal, std::string(kFormat) + ": the developed image is not 8-bit RGB");
  // LibRaw has turned the image already.
  return StoreProcessed(*image, 0, bitmap, progress);
}

Status ReadRaw(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
               const ReadOptions& options) {
  std::unique_ptr<libraw_data_t, LibRawDeleter> raw(libraw_init(kNoErrorCallbacks));
  if (!raw) return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot create the decoder");
  raw->params.use_camera_wb = 1;
  raw->params.output_color = 1;  // sRGB
  raw->params.output_bps = 8;
  raw->params.max_raw_memory_mb = kMaxRawMemoryMb;
  libraw_set_progress_handler(raw.get(), &OnProgress, &progress);
  // LibRaw reads through its own stream over these bytes and never writes them.
  int code = libraw_open_buffer(raw.get(), const_cast<std::uint8_t*>(in.Data()), in.Size());
  if (code != LIBRAW_SUCCESS) {
    // LibRaw fails to identify short files with an I/O error; either way the
    // file is none it reads.
    const ErrorCode why = code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_TOO_BIG ? LibRawErrorCode(code)
                                                                                          : ErrorCode::Unsupported;
    return FailRead(progress, why,
                    std::string(kFormat) + ": not a camera raw file LibRaw reads (" + libraw_strerror(code) + ")");
  }

  const TImgSize size = DevelopedSize(*raw);
  params.Width = size.width;
  params.Height = size.height;
  params.BitsPerSample = BitsOfMaximum(raw->color.maximum);
  params.SamplesPerPixel = raw->idata.colors > 0 ? raw->idata.colors : 3;
  params.ColorMap.clear();
  params.ImageCount = static_cast<int>(std::max(1u, raw->idata.raw_count));
  params.RAW_Camera = std::string(raw->idata.make) + (raw->idata.make[0] ? " " : "") + raw->idata.model;
  libraw_decoder_info_t decoder{};
  params.CodecName = libraw_get_decoder_info(raw.get(), &decoder) == LIBRAW_SUCCESS && decoder.decoder_name
                         ? decoder.decoder_name
                         : "";
  params.RAW_PreviewUsed = false;
  if (options.paramsOnly) return Ok();

  // The raw data takes two bytes a sample before LibRaw's working image of
  // four samples a pixel; both stay within the pixel limit's measure.
  const std::int64_t rawWidth = raw->sizes.raw_width, rawHeight = raw->sizes.raw_height;
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, size.width, size.height,
                                                 static_cast<std::uint64_t>(std::max<std::int64_t>(rawWidth, 1)) *
                                                     static_cast<std::uint64_t>(std::max<std::int64_t>(rawHeight, 1)),
                                                 ceiling::kEntropyCodedPixels, in.Size()},
                                   options.maxPixels, progress));
  if (options.maxPixels != 0 && std::uint64_t(rawWidth) * std::uint64_t(rawHeight) > options.maxPixels)
    return FailRead(progress, ErrorCode::LimitExceeded,
                    std::string(kFormat) + ": the raw data of " + std::to_string(rawWidth) + " x " +
                        std::to_string(rawHeight) + " pixels exceeds the limit of " +
                        std::to_string(options.maxPixels) + " pixels");
  if (options.rawPreviewWanted && ReadPreview(*raw, options, bitmap, progress)) {
    params.RAW_PreviewUsed = true;
    params.Width = bitmap.Width();
    params.Height = bitmap.Height();
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
    return Ok();
  }
  if (progress.Aborted()) return ReadCancelled(kFormat);
  return Develop(*raw, bitmap, progress);
}

}  // namespace

Status ReadRawStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  // LibRaw's C functions catch their own exceptions; an allocation in ours may still throw.
  try {
    return ReadRaw(in, bitmap, params, progress, options);
  } catch (const std::bad_alloc&) {
    return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": out of memory");
  }
}

bool LibRawIdentifies(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<libraw_data_t, LibRawDeleter> raw(libraw_init(kNoErrorCallbacks));
  if (!raw) return false;
  return libraw_open_buffer(raw.get(), const_cast<std::uint8_t*>(data), size) == LIBRAW_SUCCESS &&
         raw->sizes.width > 0 && raw->sizes.height > 0;
}

}  // namespace rasterra
