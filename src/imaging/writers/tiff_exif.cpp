/*
 * Splits an EXIF block's entries by directory. Image-directory fields join the main directory,
 * while photo and GPS fields are each written first as a directory of their own, so their offsets
 * can be added to the main one as LONG pointers.
 */
#include "imaging/writers/tiff_exif.h"

#include "imaging/metadata/metadata_rewrite.h"

namespace rasterra {

namespace {

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kGpsIfdTag = 0x8825;

bool AddField(TiffDirectory& dir, const TImgExifEntry& e) {
  return dir.AddEntry(e.tag, static_cast<tiff::FieldType>(e.type), e.count, e.value.data(), e.value.size());
}

// Writes the entries of one sub-directory and returns its offset; 0 when there are none.
bool WriteSubDirectory(ByteWriter& out, const std::vector<TImgExifEntry>& entries, TImgExifEntry::Directory which,
                       std::uint32_t& offset) {
  offset = 0;
  TiffDirectory dir(out);
  bool any = false;
  for (const TImgExifEntry& e : entries)
    if (e.directory == which) any = AddField(dir, e) || any;
  if (!any) return dir.Ok();
  return dir.Write(offset);
}

}  // namespace

bool AddExifDirectories(ByteWriter& out, TiffDirectory& main, const std::vector<std::uint8_t>& exifBlock) {
  if (exifBlock.empty()) return true;
  const std::vector<TImgExifEntry> entries = ExifEntriesForTiff(exifBlock);
  for (const TImgExifEntry& e : entries)
    if (e.directory == TImgExifEntry::Image) AddField(main, e);
  std::uint32_t exifOffset = 0;
  std::uint32_t gpsOffset = 0;
  if (!WriteSubDirectory(out, entries, TImgExifEntry::Photo, exifOffset) ||
      !WriteSubDirectory(out, entries, TImgExifEntry::Gps, gpsOffset))
    return false;
  if (exifOffset != 0) main.AddLong(kExifIfdTag, exifOffset);
  if (gpsOffset != 0) main.AddLong(kGpsIfdTag, gpsOffset);
  return true;
}

}  // namespace rasterra
