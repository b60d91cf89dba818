// Camera raw files through LibRaw (DNG, CR2, CR3, NEF, ARW, RAF, ORF, RW2,
// PEF, SRW and the other files it identifies, headerless ones by their size):
// developed with the camera's white balance to 8-bit sRGB, turned as the
// camera held it; or, when asked and large enough, the embedded preview.
//
// LibRaw parses a great deal of camera-specific structure and has crashed on
// damaged files, so it runs in a child process: a file it cannot survive
// fails alone, with a message, and the batch goes on. The child sends back
// the picture's rows and what the parameter record needs; this process turns
// the rows into the bitmap.
#include "imaging/readers/raw_reader.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/child_process.h"
#include "imaging/image_limits.h"
#include "imaging/readers/jpeg_reader.h"
#include "imaging/readers/reader_raster.h"
#include "imaging/readers/reader_support.h"
#include "imaging/readers/upright_walk.h"

namespace rasterra {

namespace {

constexpr const char* kFormat = "Camera RAW";
// libraw_init's flags: LibRaw's default error callbacks print to standard
// error, so both are off (the constants' names differ between LibRaw releases).
constexpr unsigned kNoErrorCallbacks = 1u | (1u << 1);
// LibRaw's own ceiling on what one file may allocate, in megabytes.
constexpr unsigned kMaxRawMemoryMb = 2048;
// Far beyond what developing the largest camera file takes; a child still
// running then is looping on a damaged file.
constexpr std::chrono::minutes kDecodeTimeLimit{5};
constexpr std::chrono::seconds kIdentifyTimeLimit{30};

struct LibRawDeleter {
  void operator()(libraw_data_t* d) const { libraw_close(d); }
};
struct ProcessedDeleter {
  void operator()(libraw_processed_image_t* p) const { libraw_dcraw_clear_mem(p); }
};
using LibRaw = std::unique_ptr<libraw_data_t, LibRawDeleter>;
using Processed = std::unique_ptr<libraw_processed_image_t, ProcessedDeleter>;

// What the child sends back: this header, then the message, the camera's
// and the codec's names, then the picture: rows of three bytes a pixel,
// red first or (`bgr`) blue first, still to be turned by `flip`.
struct AnswerHeader {
  static constexpr std::uint32_t kMagic = 0x31574152;  // "RAW1"
  std::uint32_t magic = kMagic;
  std::uint8_t opened = 0;  // LibRaw identified the file: the fields below are its
  std::int32_t failed = 0;
  std::int32_t errorCode = 0;
  std::int32_t width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, imageCount = 1;
  std::int32_t pictureWidth = 0, pictureHeight = 0, flip = 0;
  std::uint8_t previewUsed = 0, bgr = 0;
  std::uint32_t messageSize = 0, cameraSize = 0, codecSize = 0;
  std::uint64_t pictureSize = 0;
};

// ---- The child's side: everything that touches LibRaw ----

// The picture a child has made: LibRaw's image, or the decoded preview.
struct ChildPicture {
  Processed processed;
  TImgBitmap preview;
  const std::uint8_t* Row(int y) const {
    return processed ? processed->data + std::size_t{3} * processed->width * static_cast<std::size_t>(y)
                     : preview.ScanLine(y);
  }
  bool Empty() const { return !processed && preview.IsEmpty(); }
};

LibRaw OpenLibRaw(const std::uint8_t* data, std::size_t size, int& code) {
  LibRaw raw(libraw_init(kNoErrorCallbacks));
  if (!raw) {
    code = LIBRAW_UNSUFFICIENT_MEMORY;
    return raw;
  }
  raw->params.use_camera_wb = 1;
  raw->params.output_color = 1;  // sRGB
  raw->params.output_bps = 8;
  raw->params.max_raw_memory_mb = kMaxRawMemoryMb;
  // LibRaw reads through its own stream over these bytes and never writes them.
  code = libraw_open_buffer(raw.get(), const_cast<std::uint8_t*>(data), size);
  return raw;
}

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

Error RawError(const std::string& what, int code) {
  return MakeError(LibRawErrorCode(code), std::string(kFormat) + ": " + what + " (" + libraw_strerror(code) + ")");
}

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

bool IsRgbBitmap(const libraw_processed_image_t& image) {
  return image.type == LIBRAW_IMAGE_BITMAP && image.bits == 8 && image.colors == 3 &&
         std::uint64_t{image.width} * image.height * 3 <= image.data_size;
}

void TakeProcessed(Processed image, AnswerHeader& head, ChildPicture& picture) {
  head.pictureWidth = image->width;
  head.pictureHeight = image->height;
  picture.processed = std::move(image);
}

// The embedded preview, when it is at least as large as wanted either way
// round; false when it is smaller, missing or cannot be decoded, so the
// raw data is developed instead. The preview is stored as the sensor lies
// and is turned as the developed image would be.
bool TakePreview(libraw_data_t& raw, const ReadOptions& options, AnswerHeader& head, ChildPicture& picture) {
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
  head.flip = raw.sizes.flip;
  if (thumb->type == LIBRAW_IMAGE_JPEG) {
    ByteReader jpeg(thumb->data, thumb->data_size);
    TImgIOParams jpegParams;
    ReadOptions jpegOptions;
    jpegOptions.maxPixels = options.maxPixels;
    TImgProgress jpegProgress;
    if (!ReadJpegStream(jpeg, picture.preview, jpegParams, jpegProgress, jpegOptions) || picture.preview.IsEmpty() ||
        !picture.preview.ConvertToPixelFormat(pf24RGB))
      return false;
    head.pictureWidth = picture.preview.Width();
    head.pictureHeight = picture.preview.Height();
    head.bgr = 1;
    return true;
  }
  if (!IsRgbBitmap(*thumb)) return false;
  TakeProcessed(std::move(thumb), head, picture);
  return true;
}

Status Develop(libraw_data_t& raw, AnswerHeader& head, ChildPicture& picture) {
  int code = libraw_unpack(&raw);
  if (code != LIBRAW_SUCCESS) return RawError("cannot unpack the raw data", code);
  code = libraw_dcraw_process(&raw);
  if (code != LIBRAW_SUCCESS) return RawError("cannot develop the raw data", code);
  Processed image(libraw_dcraw_make_mem_image(&raw, &code));
  if (!image || code != LIBRAW_SUCCESS) return RawError("cannot make the developed image", code);
  if (!IsRgbBitmap(*image))
    return MakeError(ErrorCode::Internal, std::string(kFormat) + ": the developed image is not 8-bit RGB");
  // LibRaw has turned the image already.
  head.flip = 0;
  TakeProcessed(std::move(image), head, picture);
  return Ok();
}

Status DecodeInChild(const std::uint8_t* data, std::size_t size, const ReadOptions& options, AnswerHeader& head,
                     std::string& camera, std::string& codec, ChildPicture& picture) {
  int code = LIBRAW_SUCCESS;
  LibRaw raw = OpenLibRaw(data, size, code);
  if (code != LIBRAW_SUCCESS) {
    // LibRaw fails to identify short files with an I/O error; either way the
    // file is none it reads.
    const ErrorCode why = code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_TOO_BIG ? LibRawErrorCode(code)
                                                                                          : ErrorCode::Unsupported;
    return MakeError(why, std::string(kFormat) + ": not a camera raw file LibRaw reads (" + libraw_strerror(code) + ")");
  }
  head.opened = 1;
  const TImgSize size2d = DevelopedSize(*raw);
  head.width = size2d.width;
  head.height = size2d.height;
  head.bitsPerSample = BitsOfMaximum(raw->color.maximum);
  head.samplesPerPixel = raw->idata.colors > 0 ? raw->idata.colors : 3;
  head.imageCount = static_cast<std::int32_t>(std::max(1u, raw->idata.raw_count));
  camera = std::string(raw->idata.make) + (raw->idata.make[0] ? " " : "") + raw->idata.model;
  libraw_decoder_info_t decoder{};
  codec = libraw_get_decoder_info(raw.get(), &decoder) == LIBRAW_SUCCESS && decoder.decoder_name
              ? decoder.decoder_name
              : "";
  if (options.paramsOnly) return Ok();

  // The raw data takes two bytes a sample before LibRaw's working image of
  // four samples a pixel; both stay within the pixel limit's measure.
  const std::int64_t rawWidth = raw->sizes.raw_width, rawHeight = raw->sizes.raw_height;
  TImgProgress progress;
  RASTERRA_TRY(CheckDeclaredImage(DeclaredImage{kFormat, size2d.width, size2d.height,
                                                 static_cast<std::uint64_t>(std::max<std::int64_t>(rawWidth, 1)) *
                                                     static_cast<std::uint64_t>(std::max<std::int64_t>(rawHeight, 1)),
                                                 ceiling::kEntropyCodedPixels, size},
                                   options.maxPixels, progress));
  if (options.maxPixels != 0 && std::uint64_t(rawWidth) * std::uint64_t(rawHeight) > options.maxPixels)
    return MakeError(ErrorCode::LimitExceeded, std::string(kFormat) + ": the raw data of " + std::to_string(rawWidth) +
                                                   " x " + std::to_string(rawHeight) + " pixels exceeds the limit of " +
                                                   std::to_string(options.maxPixels) + " pixels");
  if (options.rawPreviewWanted && TakePreview(*raw, options, head, picture)) {
    head.previewUsed = 1;
    return Ok();
  }
  return Develop(*raw, head, picture);
}

bool PutString(ChildAnswer& out, const std::string& text) { return out.Put(text.data(), text.size()); }

// Decodes in the child and sends the answer; false only when it cannot be sent.
bool AnswerRaw(const std::uint8_t* data, std::size_t size, const ReadOptions& options, ChildAnswer& out) {
  AnswerHeader head;
  std::string camera, codec, message;
  ChildPicture picture;
  Status status;
  try {
    status = DecodeInChild(data, size, options, head, camera, codec, picture);
  } catch (const std::bad_alloc&) {
    status = MakeError(ErrorCode::OutOfMemory, std::string(kFormat) + ": out of memory");
  }
  if (!status) {
    head.failed = 1;
    head.errorCode = static_cast<std::int32_t>(status.error().code);
    message = status.error().message;
    picture.processed.reset();
    picture.preview.Clear();
  }
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(std::max(head.pictureWidth, 0));
  const int rows = picture.Empty() ? 0 : std::max(head.pictureHeight, 0);
  head.messageSize = static_cast<std::uint32_t>(message.size());
  head.cameraSize = static_cast<std::uint32_t>(camera.size());
  head.codecSize = static_cast<std::uint32_t>(codec.size());
  head.pictureSize = rowBytes * static_cast<std::size_t>(rows);
  bool sent = out.Put(&head, sizeof head) && PutString(out, message) && PutString(out, camera) && PutString(out, codec);
  for (int y = 0; sent && y < rows; ++y) sent = out.Put(picture.Row(y), rowBytes);
  return sent;
}

// ---- This process's side ----

// The EXIF orientation of a LibRaw flip code: its bits are a mirror left to
// right (1), top to bottom (2) and a transposition done first (4).
int OrientationOfFlip(int flip) {
  constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// Fills the bitmap from the child's rows, turned and mirrored by LibRaw's
// flip code.
Status StoreTurned(const AnswerHeader& head, const std::uint8_t* rows, TImgBitmap& bitmap, TImgProgress& progress) {
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(head.pictureWidth);
  const int red = head.bgr ? 2 : 0, blue = 2 - red;
  const UprightWalk walk =
      UprightWalkOf(rows, stride, head.pictureWidth, head.pictureHeight, 3, OrientationOfFlip(head.flip));
  const int outWidth = walk.width, outHeight = walk.height;
  Status allocated = AllocateReaderRaster(bitmap, outWidth, outHeight, pf24RGB, false, kFormat);
  if (!allocated) {
    progress.Abort();
    return allocated;
  }
  progress.Begin(outHeight);
  for (int y = 0; y < outHeight; ++y) {
    const std::uint8_t* first = walk.origin + walk.stepY * y;
    std::uint8_t* dst = bitmap.ScanLine(y);
    // An offset, not a pointer: after the last column it may point before the rows.
    std::ptrdiff_t at = 0;
    for (int x = 0; x < outWidth; ++x, dst += 3, at += walk.stepX) {
      const std::uint8_t* src = first + at;
      dst[0] = src[blue];
      dst[1] = src[1];
      dst[2] = src[red];
    }
    RASTERRA_TRY(ReaderRowDone(progress, kFormat));
  }
  return Ok();
}

Error ChildFailed(TImgProgress& progress, const ChildOutcome& outcome) {
  switch (outcome.end) {
    case ChildOutcome::End::Cancelled: return ReadCancelled(kFormat);
    case ChildOutcome::End::TimedOut:
      return FailRead(progress, ErrorCode::Corrupt,
                      std::string(kFormat) + ": LibRaw was still decoding after " +
                          std::to_string(kDecodeTimeLimit.count()) + " minutes; the file may be damaged");
    case ChildOutcome::End::NotStarted:
      return FailRead(progress, ErrorCode::Io, std::string(kFormat) + ": " + outcome.why);
    default:
      return FailRead(progress, ErrorCode::Corrupt,
                      std::string(kFormat) + ": LibRaw failed on this file (its process " + outcome.why +
                          "); the file may be damaged");
  }
}

Status TakeAnswer(const MappedFile& answer, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                  const ReadOptions& options) {
  AnswerHeader head;
  const Error garbled = MakeError(ErrorCode::Internal, std::string(kFormat) + ": the decoding process's answer is garbled");
  if (answer.Size() < sizeof head) return FailRead(progress, garbled.code, garbled.message);
  std::memcpy(&head, answer.Data(), sizeof head);
  const std::uint64_t pictureBytes = std::uint64_t{3} * static_cast<std::uint32_t>(std::max(head.pictureWidth, 0)) *
                                     static_cast<std::uint32_t>(std::max(head.pictureHeight, 0));
  const std::uint64_t textBytes = std::uint64_t{head.messageSize} + head.cameraSize + head.codecSize;
  if (head.magic != AnswerHeader::kMagic || textBytes + head.pictureSize != answer.Size() - sizeof head ||
      (head.pictureSize != 0 && head.pictureSize != pictureBytes) || head.errorCode < 0 ||
      head.errorCode > static_cast<std::int32_t>(ErrorCode::Internal))
    return FailRead(progress, garbled.code, garbled.message);
  const char* text = reinterpret_cast<const char*>(answer.Data() + sizeof head);
  if (head.opened) {
    params.Width = head.width;
    params.Height = head.height;
    params.BitsPerSample = head.bitsPerSample;
    params.SamplesPerPixel = head.samplesPerPixel;
    params.ColorMap.clear();
    params.ImageCount = head.imageCount;
    params.RAW_Camera.assign(text + head.messageSize, head.cameraSize);
    params.CodecName.assign(text + head.messageSize + head.cameraSize, head.codecSize);
    params.RAW_PreviewUsed = false;
  }
  if (head.failed) return FailRead(progress, static_cast<ErrorCode>(head.errorCode), std::string(text, head.messageSize));
  if (options.paramsOnly) return Ok();
  if (head.pictureSize == 0) return FailRead(progress, garbled.code, garbled.message);
  RASTERRA_TRY(StoreTurned(head, answer.Data() + sizeof head + textBytes, bitmap, progress));
  if (head.previewUsed) {
    params.RAW_PreviewUsed = true;
    params.Width = bitmap.Width();
    params.Height = bitmap.Height();
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
  }
  return Ok();
}

}  // namespace

Status ReadRawStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options) {
  ChildOutcome outcome = RunInChildProcess(
      [&](ChildAnswer& out) { return AnswerRaw(in.Data(), in.Size(), options, out); },
      [&] { return progress.Aborted(); }, kDecodeTimeLimit);
  if (outcome.end != ChildOutcome::End::Answered) return ChildFailed(progress, outcome);
  try {
    return TakeAnswer(outcome.answer, bitmap, params, progress, options);
  } catch (const std::bad_alloc&) {
    return FailRead(progress, ErrorCode::OutOfMemory, std::string(kFormat) + ": out of memory");
  }
}

bool LibRawIdentifies(const std::uint8_t* data, std::size_t size) {
  const auto identifies = [&](ChildAnswer&) {
    int code = LIBRAW_SUCCESS;
    LibRaw raw = OpenLibRaw(data, size, code);
    return code == LIBRAW_SUCCESS && raw->sizes.width > 0 && raw->sizes.height > 0;
  };
  return RunInChildProcess(identifies, nullptr, kIdentifyTimeLimit).end == ChildOutcome::End::Answered;
}

}  // namespace rasterra
