/*
 * Encodes a bitmap as a JPEG through libjpeg. WriteJpegStream checks the size and brings the
 * bitmap to pf24RGB, plus a pfCMYK copy for colour spaces 3 and 4. It then builds the marker list
 * with MarkersToWrite and fills a CompressJob for Compress to run. Compressed bytes pass through
 * the Destination callbacks into the ByteWriter, one 64 KiB buffer at a time. A library error
 * leaves through ErrorExit by longjmp back into Compress, with its text kept in ErrorState. Both
 * library errors and write failures set the shared progress abort flag, and WriteJpegStream turns
 * the outcome into a Status.
 */
#include "imaging/writers/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/formats/jpeg_format.h"
#include "imaging/writers/jpeg_metadata.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

namespace {

constexpr std::size_t kDestinationBufferSize = 65536;
// Large ICC profiles are split into APP2 chunks of at most this many profile bytes each.
constexpr std::size_t kIccChunkSize = 32000;
// Used for either axis when the record's DpiX or DpiY is 0.
constexpr int kFallbackDpi = 300;
constexpr int kAdobeMarker = 0xEE;  // APP14; the library writes its own

// ---- Marker list -------------------------------------------------------------

bool StartsWith(const std::vector<std::uint8_t>& data, const char* prefix, std::size_t length) {
  return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

bool IsIccChunk(const TImgJpegMarker& m) {
  return m.marker == kJpegMarkerAPP2 && StartsWith(m.data, kJpegIccSignature, sizeof kJpegIccSignature);
}

bool IsExif(const TImgJpegMarker& m) {
  return m.marker == kJpegMarkerAPP1 && StartsWith(m.data, kJpegExifSignature, sizeof kJpegExifSignature);
}

bool IsJfif(const TImgJpegMarker& m) {
  // The length 5 takes in the literal's terminating null byte.
  return m.marker == kJpegMarkerAPP0 && StartsWith(m.data, "JFIF", 5);
}

// The markers to write, in order: the profile as ICC chunks in place of any
// APP2 markers, sorted by code, the Exif block first among the APP1 markers.
std::vector<TImgJpegMarker> MarkersToWrite(const TImgIOParams& params) {
  std::vector<TImgJpegMarker> markers = params.JPEG_MarkerList;
  AddMetadataMarkers(params, markers);
  if (!params.IccProfile.empty()) {
    // With a profile in the record, every APP2 marker from the list is dropped, ICC chunks or not.
    std::erase_if(markers, [](const TImgJpegMarker& m) { return m.marker == kJpegMarkerAPP2; });
    const std::size_t size = params.IccProfile.size();
    // For example, a 70000-byte profile gives (70000 + 31999) / 32000 = 3 chunks, of 32000, 32000
    // and 6000 bytes.
    const std::size_t count = (size + kIccChunkSize - 1) / kIccChunkSize;
    // The chunk count must fit one byte. A profile over 255 × 32000 = 8160000 bytes gives 256
    // chunks, so no chunk is written at all, and the APP2 markers are already gone.
    for (std::size_t i = 0; i < count && count <= 255; ++i) {
      TImgJpegMarker chunk;
      chunk.marker = kJpegMarkerAPP2;
      chunk.data.assign(kJpegIccSignature, kJpegIccSignature + sizeof kJpegIccSignature);
      // Each chunk carries its 1-based sequence number, then the total count.
      chunk.data.push_back(static_cast<std::uint8_t>(i + 1));
      chunk.data.push_back(static_cast<std::uint8_t>(count));
      const auto from = params.IccProfile.begin() + static_cast<std::ptrdiff_t>(i * kIccChunkSize);
      chunk.data.insert(chunk.data.end(), from, from + static_cast<std::ptrdiff_t>(std::min(kIccChunkSize, size - i * kIccChunkSize)));
      markers.push_back(std::move(chunk));
    }
  }
  // The sort is stable, so markers of one code keep their list order; only ICC chunks are further
  // ordered, by their byte at position 12.
  std::stable_sort(markers.begin(), markers.end(), [](const TImgJpegMarker& a, const TImgJpegMarker& b) {
    if (a.marker != b.marker) return a.marker < b.marker;
    if (IsIccChunk(a) && IsIccChunk(b) && a.data.size() > 12 && b.data.size() > 12) return a.data[12] < b.data[12];
    return false;
  });
  auto firstApp1 = std::find_if(markers.begin(), markers.end(),
                                [](const TImgJpegMarker& m) { return m.marker == kJpegMarkerAPP1; });
  auto firstExif = std::find_if(markers.begin(), markers.end(), IsExif);
  // The swap puts the first Exif marker in the first APP1 slot, and the APP1 marker it displaces
  // takes the Exif marker's old place. For example, [XMP, Exif] becomes [Exif, XMP].
  if (firstApp1 != markers.end() && firstExif != markers.end()) std::iter_swap(firstApp1, firstExif);
  return markers;
}

// ---- libjpeg glue --------------------------------------------------------------

struct ErrorState {
  // This must stay the first member: ErrorExit casts cinfo->err back to ErrorState*.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::uint8_t* abortFlag;
};

struct Destination {
  // This must stay the first member: the destination callbacks cast cinfo->dest back to
  // Destination*.
  jpeg_destination_mgr manager;
  ByteWriter* out;
  std::uint8_t* buffer;
  std::uint8_t* abortFlag;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, state->message);
  *state->abortFlag = 1;
  // The abort flag is set before the jump so that the writer's progress state also shows the
  // failure.
  std::longjmp(state->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kDestinationBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // A failed write is only recorded in the abort flag. Returning TRUE tells libjpeg that the
  // buffer was emptied, so compression goes on.
  if (!dest->out->Write(dest->buffer, kDestinationBufferSize)) *dest->abortFlag = 1;
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kDestinationBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // Writes out what the library filled since the last flush.
  const std::size_t used = kDestinationBufferSize - dest->manager.free_in_buffer;
  if (used > 0 && !dest->out->Write(dest->buffer, used)) *dest->abortFlag = 1;
}

/// Everything one compression needs, prepared before the library runs.
struct CompressJob {
  const TImgBitmap* image;  // pf24RGB, or pfCMYK for 4-component input
  int colorSpace;           // JPEG_ColorSpace
  int quality;
  int dctMethod;
  int chromaSubsampling;
  bool optimalHuffman;
  int smoothing;
  bool progressive;
  unsigned dpiX;
  unsigned dpiY;
  const TImgJpegMarker* markers;
  std::size_t markerCount;
  TImgProgress* progress;
  Destination* destination;
  ErrorState* error;
};

J_COLOR_SPACE OutputColorSpace(int colorSpace) {
  switch (colorSpace) {
    case 1: return JCS_GRAYSCALE;
    case 2: return JCS_YCbCr;
    case 3: return JCS_CMYK;
    case 4: return JCS_YCCK;
    default: return JCS_RGB;
  }
}

J_DCT_METHOD DctMethod(int method) {
  switch (method) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// Runs the compressor. Kept free of objects with destructors: a library error
// returns here through longjmp. False when the library raised an error.
bool Compress(const CompressJob& job) {
  jpeg_compress_struct cinfo;
  // The struct is zeroed, then the error manager is installed before any other library call, so
  // that even jpeg_create_compress reports errors through ErrorExit.
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&job.error->manager);
  job.error->manager.error_exit = ErrorExit;
  job.error->manager.emit_message = IgnoreMessage;
  job.error->manager.output_message = IgnoreOutput;
  // Control returns here with a nonzero value when ErrorExit jumps; destroying the struct releases
  // what the library allocated.
  if (setjmp(job.error->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  job.destination->manager.init_destination = InitDestination;
  job.destination->manager.empty_output_buffer = EmptyOutputBuffer;
  job.destination->manager.term_destination = TermDestination;
  cinfo.dest = &job.destination->manager;

  const bool cmykInput = job.colorSpace == 3 || job.colorSpace == 4;
  cinfo.image_width = static_cast<JDIMENSION>(job.image->Width());
  cinfo.image_height = static_cast<JDIMENSION>(job.image->Height());
  cinfo.input_components = cmykInput ? 4 : 3;
  // Blue-green-red rows go to the library as they are stored.
  cinfo.in_color_space = cmykInput ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  // This must follow jpeg_set_defaults, which picks an output colour space from in_color_space.
  jpeg_set_colorspace(&cinfo, OutputColorSpace(job.colorSpace));
  cinfo.density_unit = kJfifUnitDotsPerInch;
  // Density already limits the values to 1..65535, so they fit in UINT16.
  cinfo.X_density = static_cast<UINT16>(job.dpiX);
  cinfo.Y_density = static_cast<UINT16>(job.dpiY);
  cinfo.dct_method = DctMethod(job.dctMethod);
  cinfo.optimize_coding = job.optimalHuffman ? TRUE : FALSE;
  cinfo.smoothing_factor = job.smoothing;
  // TRUE forces baseline quantization tables, whose entries are limited to 8 bits.
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  if (job.colorSpace == 2) {
    // The rows give luma sampling factors: choice 0 is 2×1, 1 is 2×2 and 2 is 1×1, with both
    // chroma components at 1×1. Any other value falls back to 2×2.
    static const int kLumaSampling[3][2] = {{2, 1}, {2, 2}, {1, 1}};
    const int choice = job.chromaSubsampling >= 0 && job.chromaSubsampling <= 2 ? job.chromaSubsampling : 1;
    cinfo.comp_info[0].h_samp_factor = kLumaSampling[choice][0];
    cinfo.comp_info[0].v_samp_factor = kLumaSampling[choice][1];
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (job.colorSpace == 3) cinfo.write_JFIF_header = TRUE;
  if (job.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);

  for (std::size_t i = 0; i < job.markerCount; ++i) {
    const TImgJpegMarker& m = job.markers[i];
    // APP14 markers are skipped, and so are JFIF APP0 markers whenever the library writes its own
    // header, so neither appears twice.
    if (m.marker == kAdobeMarker || (cinfo.write_JFIF_header && IsJfif(m))) continue;
    jpeg_write_marker(&cinfo, m.marker, m.data.data(), static_cast<unsigned>(m.data.size()));
  }

  const int height = job.image->Height();
  int lastPercent = -1;
  // The loop also ends once the abort flag is set, for example after a failed write.
  while (cinfo.next_scanline < cinfo.image_height && !job.progress->Aborted()) {
    JSAMPROW row = job.image->ScanLine(static_cast<int>(cinfo.next_scanline));
    const JDIMENSION written = jpeg_write_scanlines(&cinfo, &row, 1);
    // For example, 250 of 1000 rows written gives 25; a value is reported only when it changes.
    const int percent = static_cast<int>(static_cast<std::int64_t>(cinfo.next_scanline) * 100 / height);
    if (percent != lastPercent) job.progress->Report(percent);
    lastPercent = percent;
    // A call that writes nothing ends the loop instead of spinning.
    if (written == 0) break;
  }
  // On abort the trailer is not written, and term_destination, which flushes the last buffer, is
  // not called.
  if (!job.progress->Aborted()) jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The result is true even when aborted, so the caller tells cancellation and write failure apart
  // by itself.
  return true;
}

// For example, 0 gives 300, -5 gives 1 and 100000 gives 65535.
unsigned Density(int dpi) { return dpi == 0 ? kFallbackDpi : static_cast<unsigned>(std::clamp(dpi, 1, 0xFFFF)); }

}  // namespace

Status WriteJpegStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress) {
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    progress.Abort();
    return MakeError(ErrorCode::Internal, "JPEG: no image to write");
  }
  if (bitmap.Width() > JPEG_MAX_DIMENSION || bitmap.Height() > JPEG_MAX_DIMENSION)
    return MakeError(ErrorCode::LimitExceeded, "JPEG: " + std::to_string(bitmap.Width()) + " x " +
                                                   std::to_string(bitmap.Height()) + " exceeds the " +
                                                   std::to_string(JPEG_MAX_DIMENSION) + " pixels per side JPEG holds");
  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = Rgb24Image(bitmap, rgbCopy);
  if (!rgb) return MakeError(ErrorCode::OutOfMemory, "JPEG: no memory for a 24-bit copy");
  const bool cmykInput = params.JPEG_ColorSpace == 3 || params.JPEG_ColorSpace == 4;
  TImgBitmap cmyk;
  if (cmykInput && (!cmyk.Assign(*rgb) || !cmyk.ConvertToPixelFormat(pfCMYK)))
    return MakeError(ErrorCode::OutOfMemory, "JPEG: no memory for the CMYK copy");

  // The job holds only a pointer into this vector, so the vector must outlive Compress.
  const std::vector<TImgJpegMarker> markers = MarkersToWrite(params);
  std::vector<std::uint8_t> buffer(kDestinationBufferSize);
  ErrorState error{};
  // The error manager, the destination and the progress share one abort flag.
  error.abortFlag = progress.AbortFlag;
  Destination destination{};
  destination.out = &out;
  destination.buffer = buffer.data();
  destination.abortFlag = progress.AbortFlag;

  CompressJob job{};
  job.image = cmykInput ? &cmyk : rgb;
  job.colorSpace = params.JPEG_ColorSpace;
  job.quality = std::clamp(params.JPEG_Quality, 0, 100);
  job.dctMethod = params.JPEG_DCTMethod;
  job.chromaSubsampling = params.JPEG_ChromaSubsampling;
  job.optimalHuffman = params.JPEG_OptimalHuffman;
  job.smoothing = std::clamp(params.JPEG_Smooth, 0, 100);
  job.progressive = params.JPEG_Progressive;
  job.dpiX = Density(params.DpiX);
  job.dpiY = Density(params.DpiY);
  job.markers = markers.data();
  job.markerCount = markers.size();
  job.progress = &progress;
  job.destination = &destination;
  job.error = &error;

  // A library error is reported as Corrupt, with the message libjpeg formatted.
  if (!Compress(job)) return MakeError(ErrorCode::Corrupt, std::string("JPEG: ") + error.message);
  // A write failure is checked before cancellation, so it is reported as Io even though it also
  // set the abort flag.
  if (out.Failed()) {
    progress.Abort();
    return MakeError(ErrorCode::Io, "JPEG: " + WriteErrorText(out));
  }
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, "JPEG: writing was stopped");
  return Ok();
}

}  // namespace rasterra
