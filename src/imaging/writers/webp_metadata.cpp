/*
 * Turns an already encoded WebP file into one that carries colour profile, EXIF and XMP chunks. It
 * reads the file back into a libwebp muxer, sets each non-empty chunk, assembles a new file and
 * writes it out. HasWebpMetadata decides whether a caller needs this path at all, and both
 * functions take the EXIF chunk from what ExifPayloadOf extracts.
 */
#include "imaging/writers/webp_metadata.h"

#include <webp/mux.h>

#include <memory>

#include "imaging/writers/exif_payload.h"

namespace rasterra {

namespace {

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Frees the assembled file on every way out.
struct AssembledFile {
  // WebPMuxAssemble allocates this buffer, and the destructor frees it even when writing it out
  // fails.
  WebPData data;
  AssembledFile() { WebPDataInit(&data); }
  ~AssembledFile() { WebPDataClear(&data); }
};

}  // namespace

bool HasWebpMetadata(const TImgIOParams& params) {
  return !params.IccProfile.empty() || ExifPayloadOf(params.ExifData).size > 0 || !params.XmpData.empty();
}

Status WriteWebpWithMetadata(ByteWriter& out, const std::vector<std::uint8_t>& encoded, const TImgIOParams& params) {
  const WebPData image{encoded.data(), encoded.size()};
  // Without copying: `encoded` outlives the muxer.
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
  if (!mux) return MakeError(ErrorCode::Internal, "WebP: the encoded image cannot be read back");
  auto add = [&](const char* fourcc, const std::uint8_t* bytes, std::size_t size) {
    // Empty chunks are skipped, so absent metadata adds nothing.
    if (size == 0) return true;
    const WebPData chunk{bytes, size};
    return WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) == WEBP_MUX_OK;
  };
  const ExifPayload exif = ExifPayloadOf(params.ExifData);
  if (!add("ICCP", params.IccProfile.data(), params.IccProfile.size()) || !add("EXIF", exif.data, exif.size) ||
      !add("XMP ", reinterpret_cast<const std::uint8_t*>(params.XmpData.data()), params.XmpData.size()))
    return MakeError(ErrorCode::OutOfMemory, "WebP: no memory for the metadata chunks");
  AssembledFile file;
  const WebPMuxError assembled = WebPMuxAssemble(mux.get(), &file.data);
  if (assembled != WEBP_MUX_OK)
    return MakeError(assembled == WEBP_MUX_MEMORY_ERROR ? ErrorCode::OutOfMemory : ErrorCode::Internal,
                     "WebP: cannot add the metadata chunks");
  if (!out.Write(file.data.bytes, file.data.size)) return MakeError(ErrorCode::Io, "WebP: write error");
  return Ok();
}

}  // namespace rasterra
