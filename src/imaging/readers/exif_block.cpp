/*
 * Puts EXIF payloads from other containers into the form the record keeps, the JPEG signature
 * followed by the TIFF structure, and loads a parsed block into the record. ExifBlockOfOffsetItem
 * skips the item's leading offset and passes the rest to ExifBlockOfPayload. TakeExifBlock parses
 * that output with ParseExifResolution before storing it.
 */
#include "imaging/readers/exif_block.h"

#include <cstring>
#include <utility>

#include "imaging/formats/jpeg_format.h"
#include "imaging/readers/exif_resolution.h"

namespace rasterra {

namespace {

constexpr std::size_t kOffsetSize = 4;

}  // namespace

std::vector<std::uint8_t> ExifBlockOfPayload(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kPrefix = sizeof kJpegExifSignature;
  // A prefix already present is removed first, so the result carries it exactly once.
  if (size >= kPrefix && std::memcmp(data, kJpegExifSignature, kPrefix) == 0) {
    data += kPrefix;
    size -= kPrefix;
  }
  if (size == 0) return {};
  std::vector<std::uint8_t> block(kJpegExifSignature, kJpegExifSignature + kPrefix);
  block.insert(block.end(), data, data + size);
  return block;
}

std::vector<std::uint8_t> ExifBlockOfOffsetItem(const std::uint8_t* data, std::size_t size) {
  if (size <= kOffsetSize) return {};
  // An item of 20 bytes with offset 2 yields the payload from byte 6, 14 bytes long.
  const std::size_t offset = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                             (std::size_t{data[2]} << 8) | data[3];
  // The offset must leave at least one byte of payload.
  if (offset >= size - kOffsetSize) return {};
  return ExifBlockOfPayload(data + kOffsetSize + offset, size - kOffsetSize - offset);
}

bool TakeExifBlock(std::vector<std::uint8_t> block, TImgIOParams& params) {
  const std::optional<ExifResolution> fields = ParseExifResolution(block.data(), block.size());
  if (!fields) return false;
  // Only what the block holds replaces the record's values.
  if (fields->orientation >= 1 && fields->orientation <= 8) params.EXIF_Orientation = fields->orientation;
  if (fields->xResolution > 0.0) params.EXIF_XResolution = fields->xResolution;
  if (fields->yResolution > 0.0) params.EXIF_YResolution = fields->yResolution;
  if (fields->resolutionUnit != 0) params.EXIF_ResolutionUnit = fields->resolutionUnit;
  // The block is moved in only after it parses, so a failed call leaves ExifData as it was.
  params.ExifData = std::move(block);
  return true;
}

}  // namespace rasterra
