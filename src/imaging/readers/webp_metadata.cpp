#include "imaging/readers/webp_metadata.h"

#include <webp/demux.h>

#include <memory>

#include "imaging/readers/exif_block.h"

namespace rasterra {

namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The first chunk of a kind, or nothing. The demuxer has checked that every
// chunk lies inside the file.
WebPData FirstChunk(const WebPDemuxer* demux, const char fourcc[4]) {
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) return WebPData{nullptr, 0};
  const WebPData bytes = chunk.chunk;
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

}  // namespace

void ReadWebpMetadata(const std::uint8_t* data, std::size_t size, TImgIOParams& params) {
  const WebPData file{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&file));
  if (!demux) return;
  // Chunks are taken whether or not the VP8X header flags them, as viewers do.
  if (const WebPData icc = FirstChunk(demux.get(), "ICCP"); icc.size > 0)
    params.IccProfile.assign(icc.bytes, icc.bytes + icc.size);
  if (const WebPData exif = FirstChunk(demux.get(), "EXIF"); exif.size > 0)
    TakeExifBlock(ExifBlockOfPayload(exif.bytes, exif.size), params);
  if (const WebPData xmp = FirstChunk(demux.get(), "XMP "); xmp.size > 0)
    params.XmpData.assign(reinterpret_cast<const char*>(xmp.bytes), xmp.size);
}

}  // namespace rasterra
