/*
 * Takes the Exif block, ICC profile and XMP packet from the record and turns them into PNG chunk
 * data, dropping any of them that reaches the chunk size limit. The Exif block must start with the
 * JPEG Exif signature, which is removed. The profile is kept only for RGB or grey colour spaces
 * and is stored zlib-compressed. When the chunks are written, the profile is emitted only if it
 * matches the image's grey or colour type, while Exif and XMP are written whenever they are
 * present.
 */
#include "imaging/writers/png_metadata.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "imaging/color/icc_profile.h"
#include "imaging/formats/jpeg_format.h"

namespace rasterra {

namespace {

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
constexpr char kProfileName[] = "ICC profile";
// This bit is set for RGB, RGBA and palette types and clear for grey types.
constexpr std::uint8_t kColourBit = 2;  // of the PNG colour type
// A chunk's length is a 31-bit number.
constexpr std::size_t kMaxChunkData = 0x7FFFFFFF - 1024;

// Returns an empty vector when the data is too large for uLong or compression fails. An empty
// profile means no iCCP chunk is written.
std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& data) {
  // Keeps compressBound, which adds to the size, within uLong.
  if (data.size() > std::numeric_limits<uLong>::max() / 2) return {};
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

}  // namespace

PngMetadataChunks PngMetadataOf(const TImgIOParams& params) {
  PngMetadataChunks chunks;
  constexpr std::size_t kPrefix = sizeof kJpegExifSignature;
  const std::vector<std::uint8_t>& block = params.ExifData;
  // The block must be longer than the signature, so a block holding only the signature gives no
  // Exif.
  if (block.size() > kPrefix && block.size() < kMaxChunkData &&
      std::memcmp(block.data(), kJpegExifSignature, kPrefix) == 0)
    chunks.exif.assign(block.begin() + static_cast<std::ptrdiff_t>(kPrefix), block.end());
  const TImgProfileSpace space = ProfileSpaceOf(params.IccProfile);
  if ((space == TImgProfileSpace::Rgb || space == TImgProfileSpace::Grey) && params.IccProfile.size() < kMaxChunkData) {
    chunks.profile = Compressed(params.IccProfile);
    chunks.greyProfile = space == TImgProfileSpace::Grey;
  }
  // XMP is copied as given. Empty or oversized XMP gives no chunk.
  if (params.XmpData.size() < kMaxChunkData) chunks.xmp = params.XmpData;
  return chunks;
}

void WriteProfileChunk(PngChunkWriter& chunks, const PngMetadataChunks& metadata, int colorType) {
  const bool greyImage = (colorType & kColourBit) == 0;
  if (metadata.profile.empty() || greyImage != metadata.greyProfile) return;
  // The chunk data is the profile name, its null terminator, compression method 0, then the
  // compressed profile.
  chunks.Chunk("iCCP", PngChunkData().Text(kProfileName).U8(0).U8(0).Bytes(metadata.profile.data(),
                                                                            metadata.profile.size()).Get());
}

void WriteMetadataChunks(PngChunkWriter& chunks, const PngMetadataChunks& metadata) {
  if (!metadata.exif.empty()) chunks.Chunk("eXIf", metadata.exif);
  if (!metadata.xmp.empty()) {
    // Keyword, no compression (flag and method 0), empty language and
    // translated keyword, then the text.
    chunks.Chunk("iTXt", PngChunkData()
                             .Text(kXmpKeyword)
                             .U8(0)
                             .U8(0)
                             .U8(0)
                             .U8(0)
                             .U8(0)
                             .Text(metadata.xmp)
                             .Get());
  }
}

}  // namespace rasterra
