#pragma once

// JPEG interchange files: ITU-T T.81 (ISO/IEC 10918-1) marker syntax, the JFIF
// 1.02 APP0 header, the ICC.1 embedding of colour profiles in APP2 chunks,
// EXIF 2.3 (APP1 "Exif" with a TIFF 6.0 structure), XMP in APP1 and IPTC in
// the APP13 Photoshop resource block.
// Pixels are coded and decoded by libjpeg-turbo; these constants describe only
// what the product reads or writes around the library: the start-of-image
// search, the markers it keeps and the metadata it takes from them.

#include <cstddef>
#include <cstdint>

namespace rasterra {

/// A JPEG stream starts with SOI (FF D8) followed by the next marker's FF.
inline constexpr std::uint8_t kJpegStartBytes[3] = {0xFF, 0xD8, 0xFF};
/// Offsets from the stream position at which the start bytes are looked for.
inline constexpr std::size_t kJpegStartSearchWindow = 150;

/// Marker codes (the byte after FF).
inline constexpr std::uint8_t kJpegMarkerSOI = 0xD8;
inline constexpr std::uint8_t kJpegMarkerEOI = 0xD9;
inline constexpr std::uint8_t kJpegMarkerSOS = 0xDA;
inline constexpr std::uint8_t kJpegMarkerTEM = 0x01;
inline constexpr std::uint8_t kJpegMarkerRST0 = 0xD0;
inline constexpr std::uint8_t kJpegMarkerRST7 = 0xD7;
inline constexpr std::uint8_t kJpegMarkerAPP0 = 0xE0;
inline constexpr std::uint8_t kJpegMarkerAPP1 = 0xE1;
inline constexpr std::uint8_t kJpegMarkerAPP2 = 0xE2;
inline constexpr std::uint8_t kJpegMarkerAPP13 = 0xED;
inline constexpr std::uint8_t kJpegMarkerAPP15 = 0xEF;
inline constexpr std::uint8_t kJpegMarkerCOM = 0xFE;

/// Largest marker payload: the 16-bit length field counts itself.
inline constexpr std::size_t kJpegMaxMarkerData = 65533;

/// APP2 ICC chunk: "ICC_PROFILE\0", sequence number (from 1), chunk count, payload.
inline constexpr char kJpegIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                               'O', 'F', 'I', 'L', 'E', '\0'};
inline constexpr std::size_t kJpegIccHeaderSize = 14;  // signature + sequence + count

/// APP1 EXIF block: "Exif\0\0" followed by a TIFF header and IFD0.
inline constexpr char kJpegExifSignature[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
/// APP1 XMP packet: this namespace URI and a zero byte, then the XML text.
inline constexpr char kJpegXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
/// APP13 Photoshop resources: "Photoshop 3.0\0", then "8BIM" resource blocks.
inline constexpr char kJpegPhotoshopSignature[] = "Photoshop 3.0";
inline constexpr char kJpegResourceSignature[4] = {'8', 'B', 'I', 'M'};
/// Photoshop resource id of the IPTC-NAA record.
inline constexpr std::uint16_t kJpegIptcResourceId = 0x0404;

/// JFIF density units.
inline constexpr int kJfifUnitNone = 0;           // aspect ratio only
inline constexpr int kJfifUnitDotsPerInch = 1;
inline constexpr int kJfifUnitDotsPerCm = 2;

/// EXIF (TIFF) tags of IFD0 that the reader takes.
inline constexpr std::uint16_t kExifTagOrientation = 0x0112;     // SHORT 1..8
inline constexpr std::uint16_t kExifTagXResolution = 0x011A;     // RATIONAL
inline constexpr std::uint16_t kExifTagYResolution = 0x011B;     // RATIONAL
inline constexpr std::uint16_t kExifTagResolutionUnit = 0x0128;  // SHORT 1 none, 2 inch, 3 cm
inline constexpr int kExifUnitNone = 1;
inline constexpr int kExifUnitCentimetre = 3;

}  // namespace rasterra
