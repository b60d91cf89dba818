#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metadata/metadata_policy.h"

namespace rasterra {

/// The written image as its carried metadata must describe it.
struct TImgWrittenImage {
  int width = 0;
  int height = 0;
  /// The orientation tag to write: 1 once the pixels were turned upright,
  /// else what the source stated; 0 leaves the tag as it is.
  int orientation = 0;
};

/// An EXIF block ("Exif\0\0" and a TIFF structure) made true for the written
/// image: orientation and pixel dimensions set, the thumbnail (which shows
/// the source, not the result) removed, GPS removed when asked, only the
/// copyright kept under KeepIcc. Empty when nothing is left or the block
/// cannot be parsed.
std::vector<std::uint8_t> RewriteExifBlock(const std::vector<std::uint8_t>& block, const TImgWrittenImage& image,
                                           const TImgMetadataPolicy& policy);

/// An XMP packet made true the same way; empty when nothing is left or the
/// packet cannot be parsed.
std::string RewriteXmpPacket(const std::string& packet, const TImgWrittenImage& image,
                             const TImgMetadataPolicy& policy);

/// An IPTC-NAA record: unchanged under Keep, only the copyright notice under
/// KeepIcc; empty when nothing is left or it cannot be parsed.
std::vector<std::uint8_t> RewriteIptcRecord(const std::vector<std::uint8_t>& record,
                                            const TImgMetadataPolicy& policy);

/// EXIF from a TIFF file's own directories as an EXIF block: the descriptive
/// tags of the first directory and the EXIF, GPS and interoperability
/// directories, without the tags that describe the file's own raster
/// (strips, sizes, compression). Empty when there is nothing to take.
std::vector<std::uint8_t> ExifBlockFromTiff(const std::uint8_t* data, std::size_t size);

/// One EXIF field as a TIFF directory entry, its value in little-endian order.
struct TImgExifEntry {
  enum Directory { Image, Photo, Gps } directory = Image;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;  // TIFF field type, 1..12
  std::uint32_t count = 0;
  std::vector<std::uint8_t> value;
};

/// The fields of an EXIF block that a TIFF writer puts into its own
/// directories: those of the first directory that describe the photo (not the
/// raster, resolution, description or orientation, which the writer states),
/// and those of the EXIF and GPS directories, without directory pointers.
std::vector<TImgExifEntry> ExifEntriesForTiff(const std::vector<std::uint8_t>& block);

}  // namespace rasterra
