/*
 * Builds the short photo description shown to users (camera, lens, date taken, GPS presence,
 * colour profile name) from a record's EXIF block and ICC profile. The profile name is read first
 * and is kept even when the EXIF block is missing or unreadable. The EXIF block goes through the
 * same signature and size checks as the metadata rewriter. It is decoded by exiv2 under the
 * LockExiv2 lock, and the helper functions trim and combine the text values. Any field the data
 * does not state stays empty or false.
 */
#include "imaging/metadata/photo_summary.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <limits>

#include "imaging/color/icc_profile.h"
#include "imaging/formats/jpeg_format.h"
#include "imaging/metadata/exiv2_session.h"

namespace rasterra {

namespace {

// Strips trailing spaces and NULs (EXIF ASCII values are often padded with either) but only
// leading spaces; text of nothing but spaces yields an empty string.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TextOf(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string() : Trimmed(it->toString());
}

// Compares the make's first word, case-insensitively, with the start of the model. For example,
// make "Foo Optics" and model "FOO Z7" give "FOO Z7", while make "Foo" and model "Z7" give "Foo
// Z7".
std::string CameraName(const std::string& make, const std::string& model) {
  if (make.empty()) return model;
  if (model.empty()) return make;
  // Many cameras repeat their make in the model ("Canon" "Canon EOS 5D").
  const std::string firstWord = make.substr(0, make.find(' '));
  if (model.size() >= firstWord.size() && strncasecmp(model.c_str(), firstWord.c_str(), firstWord.size()) == 0)
    return model;
  return make + " " + model;
}

}  // namespace

TImgPhotoSummary SummarizePhoto(const TImgIOParams& params) {
  TImgPhotoSummary summary;
  // Read before any EXIF check, so an early return below still carries the profile name.
  summary.profileName = IccProfileDescription(params.IccProfile);
  const std::vector<std::uint8_t>& block = params.ExifData;
  constexpr std::size_t kPrefix = sizeof(kJpegExifSignature);
  // Rejects blocks that are too short to hold a TIFF structure, too large for exiv2's 32-bit
  // length, or that lack the EXIF signature.
  if (block.size() <= kPrefix || block.size() > std::numeric_limits<std::uint32_t>::max() ||
      std::memcmp(block.data(), kJpegExifSignature, kPrefix) != 0)
    return summary;
  auto lock = LockExiv2();
  try {
    Exiv2::ExifData exif;
    if (Exiv2::ExifParser::decode(exif, block.data() + kPrefix, static_cast<std::uint32_t>(block.size() - kPrefix)) ==
        Exiv2::invalidByteOrder)
      return summary;
    summary.camera = CameraName(TextOf(exif, "Exif.Image.Make"), TextOf(exif, "Exif.Image.Model"));
    // Some cameras put the lens model into the first directory.
    constexpr std::uint16_t kLensModelTag = 0xA434;
    // Searches by tag number rather than by key so the lens is found in either directory; the
    // empty check keeps the first match.
    for (const Exiv2::Exifdatum& d : exif)
      if (d.tag() == kLensModelTag && (d.groupName() == "Photo" || d.groupName() == "Image") && summary.lens.empty())
        summary.lens = Trimmed(d.toString());
    summary.dateTaken = TextOf(exif, "Exif.Photo.DateTimeOriginal");
    // Falls back to the first directory's DateTime, which states when the file was last written
    // rather than when the photo was taken.
    if (summary.dateTaken.empty()) summary.dateTaken = TextOf(exif, "Exif.Image.DateTime");
    // GPS counts as present only when a latitude is stated; other GPS fields alone leave hasGps
    // false.
    summary.hasGps = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end();
  } catch (...) {
    // A block exiv2 cannot read states nothing.
  }
  return summary;
}

}  // namespace rasterra
