/*
 * Pulls metadata out of JPEG marker segments. ForEachMarkerBeforeScan walks the raw segment
 * lengths after SOI and hands each payload to a callback. AssembleJpegIccProfile uses that walk to
 * gather the APP2 profile chunks by sequence number and join them. ReadJpegMetadata works on an
 * already saved marker list instead. It fills the record with the first EXIF APP1 that parses, the
 * first XMP APP1, and the IPTC record from the first APP13 Photoshop block that holds one.
 * Malformed data never raises an error: it only ends a walk or skips a block.
 */
#include "imaging/readers/jpeg_metadata.h"

#include <cstring>

#include "imaging/byte_reader.h"
#include "imaging/formats/jpeg_format.h"

namespace rasterra {

namespace {

bool StartsWith(const std::vector<std::uint8_t>& data, const void* prefix, std::size_t length) {
  return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

// Calls fn(marker, payload, length) for each marker segment after SOI until
// the first scan, the end of the image or the end of the data. fn returns
// false to stop.
template <class Fn>
void ForEachMarkerBeforeScan(const std::uint8_t* data, std::size_t size, Fn&& fn) {
  // The first two bytes are taken as SOI without being checked, so callers must pass data that
  // starts at the SOI marker.
  ByteReader in(data, size);
  if (!in.Skip(2)) return;  // SOI
  for (;;) {
    std::uint8_t byte = 0;
    if (!in.ReadU8(byte)) return;
    if (byte != 0xFF) return;  // not at a marker: the stream is damaged here
    std::uint8_t marker = 0xFF;
    while (marker == 0xFF)  // fill bytes may precede a marker code
      if (!in.ReadU8(marker)) return;
    if (marker == kJpegMarkerSOS || marker == kJpegMarkerEOI) return;
    if (marker == kJpegMarkerTEM || (marker >= kJpegMarkerRST0 && marker <= kJpegMarkerRST7) ||
        marker == 0x00)
      continue;  // no length field
    std::uint16_t length = 0;
    // The length counts its own two bytes, so 16 means a 14-byte payload; a value below 2 cannot
    // be valid and ends the walk.
    if (!in.ReadU16BE(length) || length < 2) return;
    std::size_t payload = length - 2u;
    // A segment that runs past the data ends the walk, so fn never sees a partial payload.
    if (payload > in.Remaining()) return;
    if (!fn(marker, in.Current(), payload)) return;
    // fn receives a pointer to the start of the payload, and the reader moves past the payload
    // only after fn returns.
    in.Skip(payload);
  }
}

// The IPTC-NAA record inside a Photoshop resource block, or nothing.
std::optional<std::vector<std::uint8_t>> FindIptcRecord(const std::vector<std::uint8_t>& app13) {
  constexpr std::size_t kSignatureSize = sizeof(kJpegPhotoshopSignature);  // with its zero
  if (!StartsWith(app13, kJpegPhotoshopSignature, kSignatureSize)) return std::nullopt;
  ByteReader in(app13.data() + kSignatureSize, app13.size() - kSignatureSize);
  // Each resource is a signature, a 16-bit id, a padded Pascal name, a 32-bit size and then the
  // data padded to even length; any other bytes end the search.
  while (in.Remaining() >= sizeof(kJpegResourceSignature)) {
    if (std::memcmp(in.Current(), kJpegResourceSignature, sizeof(kJpegResourceSignature)) != 0)
      return std::nullopt;
    in.Skip(sizeof(kJpegResourceSignature));
    std::uint16_t id = 0;
    std::uint8_t nameLength = 0;
    if (!in.ReadU16BE(id) || !in.ReadU8(nameLength)) return std::nullopt;
    // The name is a Pascal string padded so that length byte and text are even.
    std::size_t namePadded = nameLength + ((nameLength + 1u) & 1u);
    std::uint32_t dataSize = 0;
    if (!in.Skip(namePadded) || !in.ReadU32BE(dataSize) || dataSize > in.Remaining())
      return std::nullopt;
    // Only the first resource carrying the IPTC id is copied out; any later ones are ignored.
    if (id == kJpegIptcResourceId)
      return std::vector<std::uint8_t>(in.Current(), in.Current() + dataSize);
    in.Skip(dataSize);
    // If this padding byte is missing at the very end, the failed Skip is ignored and the loop
    // condition then ends the search.
    if (dataSize & 1u) in.Skip(1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> AssembleJpegIccProfile(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> chunks;  // index = sequence number - 1
  std::size_t declared = 0;
  std::size_t collected = 0;
  ForEachMarkerBeforeScan(data, size, [&](std::uint8_t marker, const std::uint8_t* payload,
                                          std::size_t length) {
    if (marker != kJpegMarkerAPP2 || length < kJpegIccHeaderSize ||
        std::memcmp(payload, kJpegIccSignature, sizeof(kJpegIccSignature)) != 0)
      return true;
    // Byte 12 is this chunk's 1-based sequence number and byte 13 the total chunk count; the total
    // from the most recent chunk is the one kept.
    std::size_t sequence = payload[12];
    declared = payload[13];
    if (sequence == 0) return true;
    if (chunks.size() < sequence) chunks.resize(sequence);
    // A repeated sequence number replaces the earlier data without being counted twice, so with a
    // total of 3 and chunks arriving as 1, 3, 2, the walk stops after the third.
    if (chunks[sequence - 1].empty()) ++collected;
    chunks[sequence - 1].assign(payload + kJpegIccHeaderSize, payload + length);
    // Returning false once every declared chunk has been seen ends the marker walk early.
    return collected < declared;
  });
  std::vector<std::uint8_t> profile;
  // With a total of 2 but only chunk 1 present, chunks has size 1 and the result is empty; chunks
  // numbered above the total are left out of the profile.
  if (declared == 0 || chunks.size() < declared) return profile;
  for (std::size_t i = 0; i < declared; ++i)
    if (chunks[i].empty()) return {};
  for (std::size_t i = 0; i < declared; ++i)
    profile.insert(profile.end(), chunks[i].begin(), chunks[i].end());
  return profile;
}

std::optional<ExifResolution> ReadJpegMetadata(const std::vector<TImgJpegMarker>& markers,
                                               TImgIOParams& params) {
  std::optional<ExifResolution> exif;
  bool haveXmp = false;
  bool haveIptc = false;
  constexpr std::size_t kXmpSignatureSize = sizeof(kJpegXmpSignature);  // with its zero
  for (const TImgJpegMarker& m : markers) {
    // APP13 blocks are tried in turn until one yields an IPTC record.
    if (m.marker == kJpegMarkerAPP13 && !haveIptc) {
      if (auto iptc = FindIptcRecord(m.data)) {
        params.IptcData = std::move(*iptc);
        haveIptc = true;
      }
    } else if (m.marker == kJpegMarkerAPP1) {
      // An APP1 block that does not parse as EXIF falls through to the XMP test; a block that
      // parses skips that test through the continue.
      if (!exif) {
        exif = ParseExifResolution(m.data.data(), m.data.size());
        if (exif) {
          params.ExifData = m.data;
          // Only what the block holds replaces the record's values.
          if (exif->xResolution > 0.0) params.EXIF_XResolution = exif->xResolution;
          if (exif->yResolution > 0.0) params.EXIF_YResolution = exif->yResolution;
          if (exif->resolutionUnit != 0) params.EXIF_ResolutionUnit = exif->resolutionUnit;
          if (exif->orientation != 0) params.EXIF_Orientation = exif->orientation;
          continue;
        }
      }
      if (!haveXmp && StartsWith(m.data, kJpegXmpSignature, kXmpSignatureSize)) {
        // The XMP text starts just after the signature and its zero byte, and it is stored by
        // length rather than read up to a terminator.
        const char* text = reinterpret_cast<const char*>(m.data.data()) + kXmpSignatureSize;
        params.XmpData.assign(text, m.data.size() - kXmpSignatureSize);
        haveXmp = true;
      }
    }
  }
  return exif;
}

}  // namespace rasterra
