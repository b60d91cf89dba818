#pragma once

// ZSoft PCX files, as in the "ZSoft PCX File Format Technical Reference
// Manual": a 128-byte header, run-length coded plane lines and, for 256-colour
// images, a palette of 768 bytes at the end of the file after the marker 12.
// Supported: 1 bit x 1 plane, 1 bit x 4 planes (16 colours), 4 bits x 1 plane,
// 8 bits x 1 plane, 8 bits x 3 planes (24-bit colour).
// Not supported: 2-bit pixels, 2 planes, 8 bits x 4 planes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/byte_reader.h"

namespace rasterra {

inline constexpr std::size_t kPcxHeaderSize = 128;
inline constexpr std::uint8_t kPcxManufacturer = 10;  // ZSoft

inline constexpr std::uint8_t kPcxEncodingNone = 0;
inline constexpr std::uint8_t kPcxEncodingRle = 1;

/// A coded byte with both top bits set is a run of (byte & 63) copies of the next byte.
inline constexpr std::uint8_t kPcxRunFlag = 0xC0;
inline constexpr std::uint8_t kPcxRunCountMask = 0x3F;
inline constexpr std::uint8_t kPcxMaxRun = 63;

/// Header colour map: 16 entries of red, green, blue.
inline constexpr int kPcxHeaderPaletteEntries = 16;
/// Trailing palette: the marker byte, then 256 entries of red, green, blue.
inline constexpr std::uint8_t kPcxVgaPaletteMarker = 12;
inline constexpr int kPcxVgaPaletteEntries = 256;
inline constexpr std::size_t kPcxVgaPaletteSize = 768;

/// Palette type field values.
inline constexpr std::uint16_t kPcxPaletteColourOrMono = 1;
inline constexpr std::uint16_t kPcxPaletteGrey = 2;

/// Byte offsets of the header fields.
inline constexpr std::size_t kPcxOffManufacturer = 0;
inline constexpr std::size_t kPcxOffVersion = 1;
inline constexpr std::size_t kPcxOffEncoding = 2;
inline constexpr std::size_t kPcxOffBitsPerPixel = 3;
inline constexpr std::size_t kPcxOffXMin = 4;
inline constexpr std::size_t kPcxOffYMin = 6;
inline constexpr std::size_t kPcxOffXMax = 8;
inline constexpr std::size_t kPcxOffYMax = 10;
inline constexpr std::size_t kPcxOffHorzDpi = 12;
inline constexpr std::size_t kPcxOffVertDpi = 14;
inline constexpr std::size_t kPcxOffPalette = 16;
inline constexpr std::size_t kPcxOffReserved = 64;
inline constexpr std::size_t kPcxOffPlanes = 65;
inline constexpr std::size_t kPcxOffBytesPerLine = 66;
inline constexpr std::size_t kPcxOffPaletteType = 68;

/// The 128-byte header, little-endian.
struct PcxHeader {
  std::uint8_t manufacturer = kPcxManufacturer;  // always 10
  std::uint8_t version = 5;                      // 0, 2, 3, 4 or 5
  std::uint8_t encoding = kPcxEncodingRle;       // 0 none, 1 run-length
  std::uint8_t bitsPerPixel = 8;                 // bits per pixel in each plane
  std::uint16_t xMin = 0;                        // window, inclusive, pixels
  std::uint16_t yMin = 0;
  std::uint16_t xMax = 0;
  std::uint16_t yMax = 0;
  std::uint16_t horzDpi = 0;                     // dots per inch
  std::uint16_t vertDpi = 0;
  std::uint8_t palette[48] = {};                 // 16 entries red, green, blue
  std::uint8_t planes = 1;                       // colour planes
  std::uint16_t bytesPerLine = 0;                // bytes of one plane line, even
  std::uint16_t paletteType = kPcxPaletteColourOrMono;
};

/// Parses the header from kPcxHeaderSize bytes at `p`.
inline PcxHeader ParsePcxHeader(const std::uint8_t* p) {
  PcxHeader h;
  h.manufacturer = p[kPcxOffManufacturer];
  h.version = p[kPcxOffVersion];
  h.encoding = p[kPcxOffEncoding];
  h.bitsPerPixel = p[kPcxOffBitsPerPixel];
  h.xMin = LoadU16LE(p + kPcxOffXMin);
  h.yMin = LoadU16LE(p + kPcxOffYMin);
  h.xMax = LoadU16LE(p + kPcxOffXMax);
  h.yMax = LoadU16LE(p + kPcxOffYMax);
  h.horzDpi = LoadU16LE(p + kPcxOffHorzDpi);
  h.vertDpi = LoadU16LE(p + kPcxOffVertDpi);
  std::memcpy(h.palette, p + kPcxOffPalette, sizeof h.palette);
  h.planes = p[kPcxOffPlanes];
  h.bytesPerLine = LoadU16LE(p + kPcxOffBytesPerLine);
  h.paletteType = LoadU16LE(p + kPcxOffPaletteType);
  return h;
}

/// Stores the header into kPcxHeaderSize bytes at `p` (unused bytes zero).
inline void StorePcxHeader(const PcxHeader& h, std::uint8_t* p) {
  auto put16 = [p](std::size_t offset, std::uint16_t v) {
    p[offset] = static_cast<std::uint8_t>(v);
    p[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  std::memset(p, 0, kPcxHeaderSize);
  p[kPcxOffManufacturer] = h.manufacturer;
  p[kPcxOffVersion] = h.version;
  p[kPcxOffEncoding] = h.encoding;
  p[kPcxOffBitsPerPixel] = h.bitsPerPixel;
  put16(kPcxOffXMin, h.xMin);
  put16(kPcxOffYMin, h.yMin);
  put16(kPcxOffXMax, h.xMax);
  put16(kPcxOffYMax, h.yMax);
  put16(kPcxOffHorzDpi, h.horzDpi);
  put16(kPcxOffVertDpi, h.vertDpi);
  std::memcpy(p + kPcxOffPalette, h.palette, sizeof h.palette);
  p[kPcxOffPlanes] = h.planes;
  put16(kPcxOffBytesPerLine, h.bytesPerLine);
  put16(kPcxOffPaletteType, h.paletteType);
}

}  // namespace rasterra
