/*
 * Turns the record's EXIF, XMP and IPTC blocks into JPEG application markers appended to a marker
 * list. For each block, HasMarker first looks for a marker with the same code and signature
 * prefix; if one is already there, it wins over the record. Otherwise the block is wrapped as
 * needed and appended through AddIfFits, which silently drops anything larger than
 * kJpegMaxMarkerData. The blocks are appended in the order EXIF, XMP, IPTC, after the markers
 * already in the list.
 */
#include "imaging/writers/jpeg_metadata.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/jpeg_format.h"

namespace rasterra {

namespace {

bool StartsWith(const std::vector<std::uint8_t>& data, const char* prefix, std::size_t length) {
  // Data shorter than the prefix never matches.
  return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

bool HasMarker(const std::vector<TImgJpegMarker>& markers, std::uint8_t code, const char* prefix, std::size_t length) {
  return std::any_of(markers.begin(), markers.end(), [&](const TImgJpegMarker& m) {
    return m.marker == code && StartsWith(m.data, prefix, length);
  });
}

void PutU16BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutU32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16BE(out, v >> 16);
  PutU16BE(out, v & 0xFFFF);
}

// "Photoshop 3.0\0" and one "8BIM" resource 0x0404 with an empty name.
std::vector<std::uint8_t> PhotoshopIptcResource(const std::vector<std::uint8_t>& iptc) {
  // The layout is the Photoshop signature, the resource signature, the IPTC resource id, an empty
  // name, a 32-bit big-endian length, and the IPTC bytes.
  std::vector<std::uint8_t> data(kJpegPhotoshopSignature, kJpegPhotoshopSignature + sizeof kJpegPhotoshopSignature);
  data.insert(data.end(), kJpegResourceSignature, kJpegResourceSignature + sizeof kJpegResourceSignature);
  PutU16BE(data, kJpegIptcResourceId);
  PutU16BE(data, 0);  // empty Pascal name, padded to even
  PutU32BE(data, static_cast<std::uint32_t>(iptc.size()));
  data.insert(data.end(), iptc.begin(), iptc.end());
  // An odd-length record gets one zero byte of padding, while the length field keeps the unpadded
  // size. For example, 5 IPTC bytes are recorded as 5 and written as 6.
  if (iptc.size() & 1u) data.push_back(0);
  return data;
}

void AddIfFits(std::vector<TImgJpegMarker>& markers, std::uint8_t code, std::vector<std::uint8_t> data) {
  if (data.size() > kJpegMaxMarkerData) return;
  markers.push_back(TImgJpegMarker{code, std::move(data)});
}

}  // namespace

void AddMetadataMarkers(const TImgIOParams& params, std::vector<TImgJpegMarker>& markers) {
  // The EXIF block is added as it stands, with no signature put in front, unlike the XMP packet
  // below.
  if (!params.ExifData.empty() &&
      !HasMarker(markers, kJpegMarkerAPP1, kJpegExifSignature, sizeof kJpegExifSignature))
    AddIfFits(markers, kJpegMarkerAPP1, params.ExifData);
  if (!params.XmpData.empty() && !HasMarker(markers, kJpegMarkerAPP1, kJpegXmpSignature, sizeof kJpegXmpSignature)) {
    // The XMP packet is prefixed with the XMP signature so that the marker and the duplicate check
    // both recognise it.
    std::vector<std::uint8_t> data(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature);
    data.insert(data.end(), params.XmpData.begin(), params.XmpData.end());
    AddIfFits(markers, kJpegMarkerAPP1, std::move(data));
  }
  if (!params.IptcData.empty() &&
      !HasMarker(markers, kJpegMarkerAPP13, kJpegPhotoshopSignature, sizeof kJpegPhotoshopSignature))
    AddIfFits(markers, kJpegMarkerAPP13, PhotoshopIptcResource(params.IptcData));
}

}  // namespace rasterra
