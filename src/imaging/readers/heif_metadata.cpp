/*
 * Pulls the EXIF block and the XMP packet of a HEIF image out through libheif and stores them in
 * the parameter record. FirstBlock lists the metadata blocks of one type and narrows them by
 * content type when one is given. It returns the first block that is not empty, is no larger than
 * the file and is fetched without error. ReadHeifMetadata passes the EXIF item through
 * ExifBlockOfOffsetItem and stores the XMP bytes as they are.
 */
#include "imaging/readers/heif_metadata.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/readers/exif_block.h"

namespace rasterra {

namespace {

// The first metadata block of a type (or, for "mime", of a content type),
// as stored; empty when there is none or it is larger than the file.
std::vector<std::uint8_t> FirstBlock(const heif_image_handle* handle, const char* type, const char* contentType,
                                     std::size_t fileSize) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return {};
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  // libheif may list fewer IDs than it counted, so the loop is bounded by the number listed.
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (int i = 0; i < listed; ++i) {
    if (contentType) {
      const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
      if (!content || std::strcmp(content, contentType) != 0) continue;
    }
    const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
    // Bounding the size by the file's length keeps a bad size field from forcing an allocation
    // larger than the data it came from.
    if (size == 0 || size > fileSize) continue;
    std::vector<std::uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok) return block;
  }
  return {};
}

}  // namespace

void ReadHeifMetadata(const heif_image_handle* handle, std::size_t fileSize, TImgIOParams& params) {
  const std::vector<std::uint8_t> item = FirstBlock(handle, "Exif", nullptr, fileSize);
  // An empty conversion result leaves ExifData and the orientation as they were.
  if (std::vector<std::uint8_t> exif = ExifBlockOfOffsetItem(item.data(), item.size()); !exif.empty()) {
    params.ExifData = std::move(exif);
    // The orientation is set only when an EXIF block is stored.
    params.EXIF_Orientation = 1;
  }
  const std::vector<std::uint8_t> xmp = FirstBlock(handle, "mime", "application/rdf+xml", fileSize);
  // The XMP packet is copied byte for byte, with no parsing.
  if (!xmp.empty()) params.XmpData.assign(xmp.begin(), xmp.end());
}

}  // namespace rasterra
