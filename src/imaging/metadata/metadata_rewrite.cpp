#include "imaging/metadata/metadata_rewrite.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/formats/jpeg_format.h"
#include "imaging/metadata/exiv2_session.h"

namespace rasterra {

namespace {

// Length of the signature that opens every EXIF block; the TIFF structure that exiv2 parses starts
// right after it.
constexpr std::size_t kExifPrefixSize = sizeof(kJpegExifSignature);

// Tags of a TIFF's first directory that describe the photo rather than the
// file's raster, so they may travel to another file.
constexpr std::uint16_t kDescriptiveImageTags[] = {
    0x010E,  // ImageDescription
    0x010F,  // Make
    0x0110,  // Model
    0x0112,  // Orientation
    0x011A,  // XResolution
    0x011B,  // YResolution
    0x0128,  // ResolutionUnit
    0x0131,  // Software
    0x0132,  // DateTime
    0x013B,  // Artist
    0x8298,  // Copyright
    0x8769,  // ExifTag (the EXIF directory)
    0x8825,  // GPSTag
};

// Linear search; the table is short and is only consulted once per datum while filtering.
bool IsDescriptiveImageTag(std::uint16_t tag) {
  return std::find(std::begin(kDescriptiveImageTags), std::end(kDescriptiveImageTags), tag) !=
         std::end(kDescriptiveImageTags);
}

// Groups of the first directory and its sub-directories that travel as they
// are; maker notes are dropped from TIFF sources, where their offsets point
// into the source file.
bool IsCarriedGroup(const std::string& group) {
  // These are exiv2 group names: the EXIF directory, the GPS directory and the interoperability
  // directory.
  return group == "Photo" || group == "GPSInfo" || group == "Iop";
}

// The prefix test (rfind at 0) catches every GPS field, and the first directory's GPS pointer goes
// too, so no pointer is left to a directory that was emptied.
bool IsGpsKey(const std::string& key) {
  return key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.GPSTag";
}

// Works on any exiv2 container with begin, end and an erase that returns the next iterator
// (ExifData, XmpData, IptcData).
template <class Data, class Keep>
void EraseUnless(Data& data, Keep keep) {
  // The iterator advances only when the datum is kept, because erase already returns the following
  // element; advancing after an erase would skip one.
  for (auto it = data.begin(); it != data.end();) {
    if (keep(*it))
      ++it;
    else
      it = data.erase(it);
  }
}

// Empty data, or an encoder that produced nothing, gives an empty vector rather than a bare
// signature with no TIFF structure behind it.
std::vector<std::uint8_t> EncodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  if (exif.empty()) return {};
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, order, exif);
  if (blob.empty()) return {};
  // Puts the signature back in front of the encoded TIFF structure, so the result has the same
  // shape as the blocks this file accepts.
  std::vector<std::uint8_t> block(kJpegExifSignature, kJpegExifSignature + kExifPrefixSize);
  block.insert(block.end(), blob.begin(), blob.end());
  return block;
}

// exiv2's parsers take a 32-bit length, and the callers cast the size down; a larger input would
// otherwise be silently cut.
bool FitsExiv2(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

std::vector<std::uint8_t> RewriteExifBlock(const std::vector<std::uint8_t>& block, const TImgWrittenImage& image,
                                           const TImgMetadataPolicy& policy) {
  // A block no longer than the signature has no TIFF payload, so it is rejected along with a wrong
  // signature or an oversize block.
  if (policy.mode == TImgMetadataMode::Strip || block.size() <= kExifPrefixSize || !FitsExiv2(block.size()) ||
      std::memcmp(block.data(), kJpegExifSignature, kExifPrefixSize) != 0)
    return {};
  // The lock lives until the function returns, so it also covers the encode and every return path
  // inside the try.
  auto lock = LockExiv2();
  try {
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
        exif, block.data() + kExifPrefixSize, static_cast<std::uint32_t>(block.size() - kExifPrefixSize));
    // The byte order found here is reused when encoding, so the rewritten block keeps the source's
    // endianness.
    if (order == Exiv2::invalidByteOrder) return {};
    if (policy.mode == TImgMetadataMode::KeepIcc) {
      EraseUnless(exif, [](const Exiv2::Exifdatum& d) { return d.key() == "Exif.Image.Copyright"; });
      return EncodeExif(exif, order);
    }
    // The thumbnail is removed before the GPS filter, so the filter does not also have to deal
    // with thumbnail data.
    Exiv2::ExifThumb(exif).erase();
    if (policy.stripGps) EraseUnless(exif, [](const Exiv2::Exifdatum& d) { return !IsGpsKey(d.key()); });
    // A first directory that states sizes describes the source's raster.
    for (const char* key : {"Exif.Image.ImageWidth", "Exif.Image.ImageLength"}) {
      auto it = exif.findKey(Exiv2::ExifKey(key));
      if (it != exif.end()) exif.erase(it);
    }
    // Orientation 0 leaves whatever the source stated; for example, 1 after the pixels were turned
    // upright overwrites a source value of 6.
    if (image.orientation > 0) exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(image.orientation);
    // operator[] creates the tags when they are missing, so the EXIF directory always states sizes
    // once both are known. This differs from the XMP rewrite, which only updates fields already
    // present.
    if (image.width > 0 && image.height > 0) {
      exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(image.width);
      exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(image.height);
    }
    return EncodeExif(exif, order);
  } catch (...) {
    // exiv2 reports malformed blocks by exceptions; such a block is not carried.
    return {};
  }
}

std::string RewriteXmpPacket(const std::string& packet, const TImgWrittenImage& image,
                             const TImgMetadataPolicy& policy) {
  // An empty packet skips parsing and gives an empty result, the same as a packet that fails to
  // decode.
  if (policy.mode == TImgMetadataMode::Strip || packet.empty()) return {};
  auto lock = LockExiv2();
  try {
    Exiv2::XmpData xmp;
    // exiv2's XMP decoder reports failure by a nonzero return rather than by throwing.
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return {};
    // Under KeepIcc, dc.rights and the whole xmpRights namespace (by prefix) are kept.
    if (policy.mode == TImgMetadataMode::KeepIcc) {
      EraseUnless(xmp, [](const Exiv2::Xmpdatum& d) {
        return d.key() == "Xmp.dc.rights" || d.key().rfind("Xmp.xmpRights.", 0) == 0;
      });
    } else {
      if (policy.stripGps)
        EraseUnless(xmp, [](const Exiv2::Xmpdatum& d) { return d.key().rfind("Xmp.exif.GPS", 0) != 0; });
      EraseUnless(xmp, [](const Exiv2::Xmpdatum& d) {
        return d.key() != "Xmp.tiff.ImageWidth" && d.key() != "Xmp.tiff.ImageLength";
      });
      // Orientation and the pixel dimensions are only updated when the packet already has them,
      // and each dimension is checked on its own for a positive value.
      auto orientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
      if (orientation != xmp.end() && image.orientation > 0)
        orientation->setValue(std::to_string(image.orientation));
      for (auto [key, value] : {std::pair{"Xmp.exif.PixelXDimension", image.width},
                                std::pair{"Xmp.exif.PixelYDimension", image.height}}) {
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it != xmp.end() && value > 0) it->setValue(std::to_string(value));
      }
    }
    // A packet that filtering left empty is dropped rather than written as an empty XMP wrapper.
    if (xmp.empty()) return {};
    std::string out;
    if (Exiv2::XmpParser::encode(out, xmp, Exiv2::XmpParser::useCompactFormat) != 0) return {};
    return out;
  } catch (...) {
    return {};
  }
}

std::vector<std::uint8_t> RewriteIptcRecord(const std::vector<std::uint8_t>& record,
                                            const TImgMetadataPolicy& policy) {
  // Strip and empty input are checked before Keep, so Strip wins even though Keep would return the
  // record untouched.
  if (policy.mode == TImgMetadataMode::Strip || record.empty() || !FitsExiv2(record.size())) return {};
  // Under Keep the record is returned without parsing, so a record exiv2 could not read is still
  // carried as it is.
  if (policy.mode == TImgMetadataMode::Keep) return record;
  auto lock = LockExiv2();
  try {
    Exiv2::IptcData iptc;
    // Only KeepIcc reaches this point; a failed decode drops the record entirely instead of
    // carrying it unfiltered.
    if (Exiv2::IptcParser::decode(iptc, record.data(), static_cast<std::uint32_t>(record.size())) != 0) return {};
    EraseUnless(iptc, [](const Exiv2::Iptcdatum& d) { return d.key() == "Iptc.Application2.Copyright"; });
    if (iptc.empty()) return {};
    Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(iptc);
    // Treats a missing or empty buffer from the encoder as nothing left to carry.
    if (buffer.pData_ == nullptr || buffer.size_ <= 0) return {};
    return std::vector<std::uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
  } catch (...) {
    return {};
  }
}

std::vector<std::uint8_t> ExifBlockFromTiff(const std::uint8_t* data, std::size_t size) {
  // Eight bytes is the size of a TIFF header (byte order, magic number, first directory offset),
  // so anything shorter cannot be parsed.
  if (data == nullptr || size < 8 || !FitsExiv2(size)) return {};
  auto lock = LockExiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    // IPTC and XMP are decoded only because the parser fills all three at once; this function
    // discards them.
    const Exiv2::ByteOrder order =
        Exiv2::TiffParser::decode(exif, iptc, xmp, data, static_cast<std::uint32_t>(size));
    if (order == Exiv2::invalidByteOrder) return {};
    // Keeps the carried sub-directories whole. From the first directory it keeps only the listed
    // tags, which drops strip offsets, sizes and compression along with maker notes.
    EraseUnless(exif, [](const Exiv2::Exifdatum& d) {
      return IsCarriedGroup(d.groupName()) || (d.groupName() == "Image" && IsDescriptiveImageTag(d.tag()));
    });
    // Without anything of the EXIF or GPS directories, the file's own tags say it all.
    const bool photo = std::any_of(exif.begin(), exif.end(),
                                   [](const Exiv2::Exifdatum& d) { return d.groupName() != "Image"; });
    // When only first-directory tags remain, the TIFF writer already states them from its own
    // record, so an extra block would only repeat them.
    if (!photo) return {};
    return EncodeExif(exif, order);
  } catch (...) {
    return {};
  }
}

std::vector<TImgExifEntry> ExifEntriesForTiff(const std::vector<std::uint8_t>& block) {
  // Same signature and size checks as RewriteExifBlock; this function takes no policy, so
  // filtering by mode happens before it is called.
  if (block.size() <= kExifPrefixSize || !FitsExiv2(block.size()) ||
      std::memcmp(block.data(), kJpegExifSignature, kExifPrefixSize) != 0)
    return {};
  // Tags of the first directory that a TIFF writer takes over; the rest it
  // writes from its own record.
  constexpr std::uint16_t kImageTags[] = {0x010F, 0x0110, 0x0131, 0x0132, 0x013B, 0x8298};
  // Pointer tags are skipped because the TIFF writer lays out its own EXIF and GPS directories and
  // writes their offsets itself.
  constexpr std::uint16_t kPointerTags[] = {0x8769, 0x8825, 0xA005};
  // TIFF 6.0 defines field types 1 to 12; exiv2 types outside that range cannot be written as a
  // plain directory entry.
  constexpr std::uint16_t kLastTiffType = 12;
  auto lock = LockExiv2();
  try {
    Exiv2::ExifData exif;
    if (Exiv2::ExifParser::decode(exif, block.data() + kExifPrefixSize,
                                  static_cast<std::uint32_t>(block.size() - kExifPrefixSize)) ==
        Exiv2::invalidByteOrder)
      return {};
    std::vector<TImgExifEntry> entries;
    for (const Exiv2::Exifdatum& d : exif) {
      TImgExifEntry entry;
      const std::string group = d.groupName();
      // First-directory tags outside the six listed, and the interoperability group, fall through
      // to continue and are not returned.
      if (group == "Image" && std::find(std::begin(kImageTags), std::end(kImageTags), d.tag()) != std::end(kImageTags))
        entry.directory = TImgExifEntry::Image;
      else if (group == "Photo")
        entry.directory = TImgExifEntry::Photo;
      else if (group == "GPSInfo")
        entry.directory = TImgExifEntry::Gps;
      else
        continue;
      // This runs after the directory is chosen, so a pointer tag is dropped whichever group it
      // sits in.
      if (std::find(std::begin(kPointerTags), std::end(kPointerTags), d.tag()) != std::end(kPointerTags)) continue;
      const int type = static_cast<int>(d.typeId());
      // Skips empty values, and counts that would not fit the 32-bit count field of a directory
      // entry.
      if (type < 1 || type > kLastTiffType || d.size() == 0 || d.count() == 0 ||
          d.count() > std::numeric_limits<std::uint32_t>::max())
        continue;
      entry.tag = d.tag();
      entry.type = static_cast<std::uint16_t>(type);
      entry.count = static_cast<std::uint32_t>(d.count());
      entry.value.resize(d.size());
      // The buffer is sized to the value's size, then trimmed to the number of bytes copy reports,
      // so it holds exactly the little-endian bytes written.
      entry.value.resize(d.copy(entry.value.data(), Exiv2::littleEndian));
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (...) {
    return {};
  }
}

}  // namespace rasterra
