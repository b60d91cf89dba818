// JPEG XL through libjxl: bare code streams and the box container, grey or
// colour with or without alpha, at any bit depth, decoded to 8 bits with the
// stored orientation applied; of an animation the first displayed frame;
// with its colour profile, EXIF and XMP.
#include "imaging/readers/jxl_reader.h"

#include <jxl/decode.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/image_limits.h"
#include "imaging/readers/jxl_metadata.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "JPEG XL";

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderDeleter>;

Error JxlFail(TImgProgress& progress, ErrorCode code, const std::string& what) {
  return FailRead(progress, code, std::string(kFormat) + ": " + what);
}

// A decoder over the whole file that reports `events`. The input is left
// open: with all of the file given, a decoder that asks for more has met
// its end early, which a closed input would report as a plain error.
Result<Decoder> OpenDecoder(const std::uint8_t* data, std::size_t size, int events, TImgProgress& progress) {
  Decoder decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return JxlFail(progress, ErrorCode::OutOfMemory, "cannot create the decoder");
  if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS)
    return JxlFail(progress, ErrorCode::Internal, "cannot set up the decoder");
  return decoder;
}

// The error of a decoder status that is neither an event nor success.
Error StatusError(JxlDecoderStatus status, const char* stage, TImgProgress& progress) {
  if (status == JXL_DEC_NEED_MORE_INPUT)
    return JxlFail(progress, ErrorCode::Truncated, std::string("the file ends before the end of ") + stage);
  return JxlFail(progress, ErrorCode::Corrupt, std::string("cannot decode ") + stage);
}

// Frames an animation shows, counted from the frame headers without
// decoding any pixels.
Result<int> CountFrames(const std::uint8_t* data, std::size_t size, TImgProgress& progress) {
  Result<Decoder> decoder = OpenDecoder(data, size, JXL_DEC_FRAME, progress);
  if (!decoder) return decoder.error();
  int frames = 0;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder->get());
    if (status == JXL_DEC_FRAME) {
      ++frames;
    } else if (status == JXL_DEC_SUCCESS) {
      return frames;
    } else {
      return StatusError(status, "the frame headers", progress);
    }
  }
}

}  // namespace

Status ReadJxlStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  const std::uint8_t* data = in.Data();
  const std::size_t size = in.Size();
  const JxlSignature signature = JxlSignatureCheck(data, size);
  if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER)
    return JxlFail(progress, ErrorCode::BadSignature, "neither a code stream nor a container");

  const int events =
      options.paramsOnly ? JXL_DEC_BASIC_INFO : JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
  Result<Decoder> opened = OpenDecoder(data, size, events, progress);
  if (!opened) return opened.error();
  JxlDecoder* decoder = opened->get();

  JxlBasicInfo info{};
  // The size as shown: orientations 5 to 8 swap the stored sides.
  std::uint32_t width = 0, height = 0;
  JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<std::uint8_t> rgba;
  bool alpha = false;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS)
        return JxlFail(progress, ErrorCode::Corrupt, "cannot read the image header");
      alpha = info.alpha_bits > 0;
      const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
      width = transposed ? info.ysize : info.xsize;
      height = transposed ? info.xsize : info.ysize;
      params.Width = static_cast<int>(std::min<std::uint32_t>(width, 0x7FFFFFFF));
      params.Height = static_cast<int>(std::min<std::uint32_t>(height, 0x7FFFFFFF));
      params.BitsPerSample = static_cast<int>(info.bits_per_sample);
      params.SamplesPerPixel = static_cast<int>(info.num_color_channels) + (alpha ? 1 : 0);
      params.ColorMap.clear();
      params.CodecName = "JPEG XL";
      params.ImageCount = 1;
      if (info.have_animation) {
        Result<int> frames = CountFrames(data, size, progress);
        if (!frames) return frames.error();
        params.ImageCount = *frames;
      }
      ReadJxlMetadata(data, size, params);
      if (options.paramsOnly) return Ok();
      // Nothing is allocated for the pixels before this check.
      RASTERRA_TRY(CheckDeclaredImage(
          DeclaredImage{kFormat, width, height,
                        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                        ceiling::kEntropyCodedPixels, size},
          options.maxPixels, progress));
      if (progress.Aborted()) return ReadCancelled(kFormat);
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      ChooseJxlOutputColour(decoder);
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t bytes = 0;
      if (JxlDecoderImageOutBufferSize(decoder, &format, &bytes) != JXL_DEC_SUCCESS ||
          bytes != static_cast<std::size_t>(width) * height * 4)
        return JxlFail(progress, ErrorCode::Corrupt, "the image buffer does not match the header");
      try {
        rgba.resize(bytes);
      } catch (const std::bad_alloc&) {
        return JxlFail(progress, ErrorCode::OutOfMemory, "cannot allocate the decoding buffer");
      }
      if (JxlDecoderSetImageOutBuffer(decoder, &format, rgba.data(), rgba.size()) != JXL_DEC_SUCCESS)
        return JxlFail(progress, ErrorCode::Internal, "cannot set the image buffer");
    } else if (status == JXL_DEC_FULL_IMAGE) {
      break;  // the first displayed frame is all that is read
    } else if (status == JXL_DEC_SUCCESS) {
      return JxlFail(progress, ErrorCode::Corrupt, "the file holds no image");
    } else {
      return StatusError(status, rgba.empty() ? "the image header" : "the image", progress);
    }
  }

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  Status allocated = AllocateReaderRaster(bitmap, w, h, pf24RGB, alpha, kFormat);
  if (!allocated) {
    progress.Abort();
    return allocated;
  }
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  progress.Begin(h);
  for (int y = 0; y < h; ++y) {
    StoreRgbaRow(rgba.data() + static_cast<std::size_t>(y) * stride, w, bitmap.ScanLine(y), AlphaRow(bitmap, y));
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

}  // namespace rasterra
