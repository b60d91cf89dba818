// AVIF through libavif: the primary image (the first frame of a sequence) at
// any bit depth and chroma subsampling, converted to 8-bit RGB with alpha and
// turned as its rotation and mirroring say; with its profile, EXIF and XMP.
#include "imaging/readers/avif_reader.h"

#include <avif/avif.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/avif_metadata.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"
#include "imaging/readers/upright_walk.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "AVIF";

// Lets unique_ptr destroy the decoder on every return path below.
struct DecoderDeleter {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

// Frees the RGB pixels libavif allocated, whatever path leaves the read.
struct RgbPixels {
  avifRGBImage image{};
  ~RgbPixels() { avifRGBImageFreePixels(&image); }
};

// Any libavif result not listed here is reported as Corrupt.
ErrorCode AvifErrorCode(avifResult result) {
  switch (result) {
    case AVIF_RESULT_TRUNCATED_DATA: return ErrorCode::Truncated;
    case AVIF_RESULT_OUT_OF_MEMORY: return ErrorCode::OutOfMemory;
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
    case AVIF_RESULT_NOT_IMPLEMENTED: return ErrorCode::Unsupported;
    case AVIF_RESULT_INVALID_FTYP: return ErrorCode::BadSignature;
    default: return ErrorCode::Corrupt;
  }
}

// The message reads "AVIF: what (result text: decoder detail)". The detail is added only when
// libavif left a non-empty diagnostic.
Error AvifError(TImgProgress& progress, const std::string& what, avifResult result, const avifDecoder& decoder) {
  std::string message = std::string(kFormat) + ": " + what + " (" + avifResultToString(result);
  if (decoder.diag.error[0]) message += ": " + std::string(decoder.diag.error);
  return FailRead(progress, AvifErrorCode(result), message + ")");
}

}  // namespace

Status ReadAvifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                      const ReadOptions& options) {
  // An ISO-BMFF file starts with a 4-byte box size and then the type, so "ftyp" must sit at bytes
  // 4 to 7.
  if (in.Size() < 12 || std::memcmp(in.Data() + 4, "ftyp", 4) != 0)
    return FailRead(progress, ErrorCode::BadSignature, std::string(kFormat) + ": no ftyp box at the start");
  std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
  if (!decoder) return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot create the decoder");
  decoder->maxThreads = 1;
  // Caps the number of images the parser accepts in a sequence at 65536.
  decoder->imageCountLimit = 1u << 16;
  avifResult result = avifDecoderSetIOMemory(decoder.get(), in.Data(), in.Size());
  if (result != AVIF_RESULT_OK) return AvifError(progress, "cannot read the file", result, *decoder);
  result = avifDecoderParse(decoder.get());
  if (result != AVIF_RESULT_OK) return AvifError(progress, "cannot read the header", result, *decoder);

  const avifImage* image = decoder->image;
  const int orientation = AvifTransformOrientation(image);
  // EXIF orientations 5 to 8 involve a quarter turn, so the reported width and height swap. Each
  // is clamped to the int range.
  const bool transposed = orientation >= 5;
  params.Width = static_cast<int>(std::min<std::uint32_t>(transposed ? image->height : image->width, 0x7FFFFFFF));
  params.Height = static_cast<int>(std::min<std::uint32_t>(transposed ? image->width : image->height, 0x7FFFFFFF));
  params.BitsPerSample = static_cast<int>(image->depth);
  // YUV400 carries one grey sample and other layouts three, plus one for alpha.
  params.SamplesPerPixel = (image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3) + (decoder->alphaPresent ? 1 : 0);
  params.ImageCount = decoder->imageCount;
  params.ColorMap.clear();
  params.CodecName = "AV1";
  ReadAvifMetadata(image, params);
  // A parameters-only read stops after the header and metadata, before any pixel decoding.
  if (options.paramsOnly) return Ok();

  const std::int64_t width = image->width, height = image->height;
  // The limit check uses the stored, unturned size. The pixel product is taken in 64 bits.
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, width, height,
                                                 static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                                                 ceiling::kEntropyCodedPixels, in.Size()},
                                   options.maxPixels, progress));
  // The AV1 decoder, created by the first decode, refuses on its own what
  // the pixel limit refuses before it allocates its frame buffers (a coded
  // frame may declare another size than the container).
  if (options.maxPixels != 0 && options.maxPixels < decoder->imageSizeLimit)
    decoder->imageSizeLimit = static_cast<std::uint32_t>(options.maxPixels);
  // Decodes only the first frame.
  result = avifDecoderNextImage(decoder.get());
  if (result != AVIF_RESULT_OK) return AvifError(progress, "cannot decode the image", result, *decoder);
  image = decoder->image;
  // The row walk below relies on the header size, so a coded frame of another size is refused.
  if (static_cast<std::int64_t>(image->width) != width || static_cast<std::int64_t>(image->height) != height)
    return FailRead(progress, ErrorCode::Corrupt,
                    std::string(kFormat) + ": the coded image is " + std::to_string(image->width) + " x " +
                        std::to_string(image->height) + ", the header says " + std::to_string(width) + " x " +
                        std::to_string(height));

  // Alpha follows the decoded plane, not the header's alphaPresent.
  const bool alpha = image->alphaPlane != nullptr;
  RgbPixels rgb;
  avifRGBImageSetDefaults(&rgb.image, image);
  // Output is 8 bits per channel whatever the source depth.
  rgb.image.depth = 8;
  // Without alpha, three bytes a pixel: libavif then converts as avifdec
  // does (its libyuv path for four bytes treats an odd last column apart).
  rgb.image.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  avifRGBImageAllocatePixels(&rgb.image);
  if (!rgb.image.pixels) return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot allocate the RGB image");
  result = avifImageYUVToRGB(image, &rgb.image);
  if (result != AVIF_RESULT_OK) return AvifError(progress, "cannot convert the image to RGB", result, *decoder);

  const int bytesPerPixel = alpha ? 4 : 3;
  // The walk describes the upright image over the RGB buffer. Its width and height are already
  // swapped for orientations 5 to 8.
  const UprightWalk walk = UprightWalkOf(rgb.image.pixels, rgb.image.rowBytes, static_cast<int>(width),
                                         static_cast<int>(height), bytesPerPixel, orientation);
  std::vector<std::uint8_t> row;
  Status allocated = AllocateReaderRaster(bitmap, walk.width, walk.height, pf24RGB, alpha, kFormat);
  // A gather row is needed only when the image is turned. Orientation 1 reads the RGB buffer rows
  // directly.
  if (allocated && orientation != 1) {
    try {
      row.resize(static_cast<std::size_t>(walk.width) * bytesPerPixel);
    } catch (const std::bad_alloc&) {
      // Failure to allocate is turned into an OutOfMemory status rather than an exception.
      allocated = MakeError(ErrorCode::OutOfMemory, std::string(kFormat) + ": cannot allocate a row");
    }
  }
  if (!allocated) {
    // Raises the shared abort flag before returning the allocation error.
    progress.Abort();
    return allocated;
  }
  progress.Begin(walk.height);
  for (int y = 0; y < walk.height; ++y) {
    const std::uint8_t* src = rgb.image.pixels + static_cast<std::size_t>(y) * rgb.image.rowBytes;
    if (orientation != 1) {
      // Copies row y of the upright image from the turned buffer into the scratch row.
      GatherUprightRow(walk, y, bytesPerPixel, row.data());
      src = row.data();
    }
    if (alpha)
      StoreRgbaRow(src, walk.width, bitmap.ScanLine(y), AlphaRow(bitmap, y));
    else
      StoreRgbRow(src, walk.width, bitmap.ScanLine(y));
    // Reports the finished row and returns early with its error if it yields one.
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace rasterra
