/*
 * Reads resolution, orientation and capture date from an EXIF block in its APP1 form. ExifTiffView
 * checks the signature and TIFF header and wraps the structure in a TiffView, whose reads follow
 * the stated byte order and whose Has guards each offset; all TIFF offsets count from the
 * byte-order mark. ParseExifResolution scans the first directory and decodes the entries it wants
 * with Number. ParseExifDateTaken uses FindEntry to follow the EXIF directory pointer and DateOf
 * to check the date text.
 */
#include "imaging/readers/exif_resolution.h"

#include <cstring>

#include "imaging/byte_reader.h"
#include "imaging/formats/jpeg_format.h"

namespace rasterra {

namespace {

constexpr std::uint16_t kTiffMagic = 42;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kIfdEntrySize = 12;

// TIFF field types the resolution tags may use; writers do not always
// keep to the types the standard names.
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeRational = 5;
constexpr std::uint16_t kTypeSLong = 9;
constexpr std::uint16_t kTypeSRational = 10;

// The TIFF structure inside the block, with its byte order.
class TiffView {
 public:
  TiffView(const std::uint8_t* data, std::size_t size, bool bigEndian)
      : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

  // Written as length <= size - offset, so offset plus length is never computed and cannot
  // overflow.
  bool Has(std::size_t offset, std::size_t length) const {
    return offset <= m_size && length <= m_size - offset;
  }
  std::uint16_t U16(std::size_t offset) const {
    return m_bigEndian ? LoadU16BE(m_data + offset) : LoadU16LE(m_data + offset);
  }
  std::uint32_t U32(std::size_t offset) const {
    return m_bigEndian ? LoadU32BE(m_data + offset) : LoadU32LE(m_data + offset);
  }

  // A one-valued numeric entry at `entry`; nullopt when its type or data is unusable.
  std::optional<double> Number(std::size_t entry) const {
    // Callers pass an entry already known to hold 12 bytes; when the count is above 1, only the
    // first value is read.
    std::uint16_t type = U16(entry + 2);
    std::uint32_t count = U32(entry + 4);
    if (count < 1) return std::nullopt;
    switch (type) {
      case kTypeShort: return U16(entry + 8);
      case kTypeLong: return U32(entry + 8);
      case kTypeSLong: return static_cast<std::int32_t>(U32(entry + 8));
      case kTypeRational:
      case kTypeSRational: {
        // Rationals take eight bytes, too many for the value field, so the field holds their
        // offset; 72 over 1 gives 72.0.
        std::size_t at = U32(entry + 8);
        if (!Has(at, 8)) return std::nullopt;
        std::uint32_t num = U32(at);
        std::uint32_t den = U32(at + 4);
        if (den == 0) return std::nullopt;
        if (type == kTypeSRational) {
          // Signed rationals divide as signed integers, so -1 over 2 gives -0.5.
          double value = static_cast<double>(static_cast<std::int32_t>(num)) /
                         static_cast<double>(static_cast<std::int32_t>(den));
          return value;
        }
        return static_cast<double>(num) / static_cast<double>(den);
      }
      default: return std::nullopt;
    }
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  bool m_bigEndian;
};

// The TIFF structure of an APP1 "Exif" payload; nothing when the header is bad.
std::optional<TiffView> ExifTiffView(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSignatureSize = sizeof(kJpegExifSignature);
  // The size check ensures the TIFF header is present before its byte-order mark and magic number
  // are read.
  if (data == nullptr || size < kSignatureSize + kTiffHeaderSize ||
      std::memcmp(data, kJpegExifSignature, kSignatureSize) != 0)
    return std::nullopt;
  const std::uint8_t* tiff = data + kSignatureSize;
  std::size_t tiffSize = size - kSignatureSize;
  bool bigEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    bigEndian = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    bigEndian = true;
  else
    return std::nullopt;
  TiffView view(tiff, tiffSize, bigEndian);
  if (view.U16(2) != kTiffMagic) return std::nullopt;
  return view;
}

constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kExifTagDateTime = 0x0132;
constexpr std::uint16_t kExifTagExifIfd = 0x8769;
constexpr std::uint16_t kExifTagDateTimeOriginal = 0x9003;
constexpr std::size_t kExifDateLength = 19;  // "YYYY:MM:DD HH:MM:SS"

// The entry with `tag` in the directory at `ifd`; 0 when there is none.
std::size_t FindEntry(const TiffView& view, std::size_t ifd, std::uint16_t tag) {
  // Offset 0 holds the TIFF header and can never be an entry, so it serves as "not found". The
  // search also stops at the first entry that would run past the data.
  if (!view.Has(ifd, 2)) return 0;
  const std::size_t entries = view.U16(ifd);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + i * kIfdEntrySize;
    if (!view.Has(entry, kIfdEntrySize)) return 0;
    if (view.U16(entry) == tag) return entry;
  }
  return 0;
}

// A date entry's text when it has the EXIF form.
std::optional<std::string> DateOf(const TiffView& view, std::size_t entry, const std::uint8_t* tiff) {
  // A 19-character date cannot fit the four-byte value field, so the entry always points at it.
  if (entry == 0 || view.U16(entry + 2) != kTypeAscii || view.U32(entry + 4) < kExifDateLength) return std::nullopt;
  const std::size_t at = view.U32(entry + 8);
  if (!view.Has(at, kExifDateLength)) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(tiff + at), kExifDateLength);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 4, 7, 13 and 16 must be colons and position 10 a space; every other character must
    // be a digit.
    const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    const char expected = i == 10 ? ' ' : ':';
    if (separator ? text[i] != expected : (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<std::string> ParseExifDateTaken(const std::uint8_t* data, std::size_t size) {
  const auto view = ExifTiffView(data, size);
  if (!view) return std::nullopt;
  const std::uint8_t* tiff = data + sizeof(kJpegExifSignature);
  // The offset of IFD0 is stored right after the magic number.
  const std::size_t ifd0 = view->U32(4);
  // When the EXIF directory yields no usable DateTimeOriginal, the DateTime in IFD0 is tried
  // instead.
  if (const std::size_t pointer = FindEntry(*view, ifd0, kExifTagExifIfd); pointer != 0) {
    if (auto taken = DateOf(*view, FindEntry(*view, view->U32(pointer + 8), kExifTagDateTimeOriginal), tiff))
      return taken;
  }
  return DateOf(*view, FindEntry(*view, ifd0, kExifTagDateTime), tiff);
}

std::optional<ExifResolution> ParseExifResolution(const std::uint8_t* data, std::size_t size) {
  const auto found = ExifTiffView(data, size);
  if (!found) return std::nullopt;
  const TiffView& view = *found;
  std::size_t ifd = view.U32(4);
  if (!view.Has(ifd, 2)) return std::nullopt;
  std::size_t entries = view.U16(ifd);
  // A directory that claims more entries than the block holds is read as far
  // as it goes.
  std::size_t first = ifd + 2;

  ExifResolution result;
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t entry = first + i * kIfdEntrySize;
    if (!view.Has(entry, kIfdEntrySize)) break;
    std::optional<double> value;
    // A tag that appears more than once keeps its last usable value.
    switch (view.U16(entry)) {
      case kExifTagXResolution:
        if ((value = view.Number(entry)) && *value > 0.0) result.xResolution = *value;
        break;
      case kExifTagYResolution:
        if ((value = view.Number(entry)) && *value > 0.0) result.yResolution = *value;
        break;
      case kExifTagResolutionUnit:
        // Unit and orientation are kept as stored when they fit 16 bits; TakeExifBlock applies the
        // 1..8 range to orientation.
        if ((value = view.Number(entry)) && *value <= 0xFFFF)
          result.resolutionUnit = static_cast<int>(*value);
        break;
      case kExifTagOrientation:
        if ((value = view.Number(entry)) && *value <= 0xFFFF)
          result.orientation = static_cast<int>(*value);
        break;
      default: break;
    }
  }
  return result;
}

}  // namespace rasterra
