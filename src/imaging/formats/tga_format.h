#pragma once

// Truevision TGA files, as in the "Truevision TGA File Format Specification,
// Version 2.0": an 18-byte header, the image ID, an optional colour map, the
// pixels (raw or run-length packets) and, in version 2 files, an extension
// area and a 26-byte footer ending in "TRUEVISION-XFILE.".
// Supported: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// images of 1, 8, 15/16, 24 and 32 bits; colour maps of 15, 16, 24 and 32
// bits; either origin corner. Not supported: 4-bit pixels, the developer
// area, postage stamps, colour correction and scan-line tables.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/byte_reader.h"

namespace rasterra {

inline constexpr std::size_t kTgaHeaderSize = 18;
inline constexpr std::size_t kTgaFooterSize = 26;
inline constexpr std::size_t kTgaExtensionSize = 495;

/// Image type field values; the run-length variants add 8.
inline constexpr std::uint8_t kTgaTypeColorMapped = 1;
inline constexpr std::uint8_t kTgaTypeTrueColor = 2;
inline constexpr std::uint8_t kTgaTypeGrey = 3;
inline constexpr std::uint8_t kTgaTypeRleFlag = 8;
inline constexpr std::uint8_t kTgaTypeRleColorMapped = 9;
inline constexpr std::uint8_t kTgaTypeRleTrueColor = 10;
inline constexpr std::uint8_t kTgaTypeRleGrey = 11;

/// Descriptor bits: the low four count alpha bits per pixel.
inline constexpr std::uint8_t kTgaDescAlphaBitsMask = 0x0F;
inline constexpr std::uint8_t kTgaDescRightToLeft = 0x10;  // bit 4
inline constexpr std::uint8_t kTgaDescTopDown = 0x20;      // bit 5

/// Packet header: top bit set for a run packet, low seven bits = count - 1.
inline constexpr std::uint8_t kTgaRunPacketFlag = 0x80;
inline constexpr std::uint8_t kTgaPacketCountMask = 0x7F;
inline constexpr int kTgaMaxPacketPixels = 128;

/// Footer signature, including the "." and the terminating zero byte.
inline constexpr char kTgaSignature[18] = "TRUEVISION-XFILE.";
inline constexpr std::size_t kTgaSignatureSize = 18;

/// Byte offsets inside the extension area.
inline constexpr std::size_t kTgaExtOffSize = 0;            // 16-bit, 495
inline constexpr std::size_t kTgaExtOffAuthor = 2;          // 41 bytes, zero-terminated
inline constexpr std::size_t kTgaExtAuthorSize = 41;
inline constexpr std::size_t kTgaExtOffComments = 43;       // 4 lines of 81 bytes
inline constexpr std::size_t kTgaExtOffDateTime = 367;      // 6 x 16-bit: month, day, year, hour, minute, second
inline constexpr std::size_t kTgaExtOffJobName = 379;       // 41 bytes, zero-terminated
inline constexpr std::size_t kTgaExtJobNameSize = 41;
inline constexpr std::size_t kTgaExtOffJobTime = 420;       // 3 x 16-bit: hours, minutes, seconds
inline constexpr std::size_t kTgaExtOffSoftwareId = 426;    // 41 bytes
inline constexpr std::size_t kTgaExtOffSoftwareVersion = 467;  // 16-bit x 100, then a letter
inline constexpr std::size_t kTgaExtOffKeyColor = 470;      // 4 bytes: alpha, red, green, blue
inline constexpr std::size_t kTgaExtOffAspectRatio = 474;   // 16-bit numerator, 16-bit denominator
inline constexpr std::size_t kTgaExtOffGamma = 478;         // 16-bit numerator, 16-bit denominator
inline constexpr std::size_t kTgaExtOffColorCorrection = 482;  // 32-bit offset
inline constexpr std::size_t kTgaExtOffPostageStamp = 486;  // 32-bit offset
inline constexpr std::size_t kTgaExtOffScanLine = 490;      // 32-bit offset
inline constexpr std::size_t kTgaExtOffAttributesType = 494;  // 1 byte

/// The 18-byte header, little-endian.
struct TgaHeader {
  std::uint8_t idLength = 0;          // bytes of the image ID after the header
  std::uint8_t colorMapType = 0;      // 0 none, 1 present
  std::uint8_t imageType = 0;         // kTgaType*
  std::uint16_t colorMapFirst = 0;    // index of the first stored colour map entry
  std::uint16_t colorMapLength = 0;   // stored colour map entries
  std::uint8_t colorMapEntryBits = 0; // 15, 16, 24 or 32
  std::uint16_t xOrigin = 0;          // pixels
  std::uint16_t yOrigin = 0;          // pixels
  std::uint16_t width = 0;            // pixels
  std::uint16_t height = 0;           // pixels
  std::uint8_t pixelDepth = 0;        // bits per stored pixel
  std::uint8_t descriptor = 0;        // alpha bits and origin corner (kTgaDesc*)
};

/// The 26-byte footer.
struct TgaFooter {
  std::uint32_t extensionOffset = 0;  // bytes from the file's start, 0: none
  std::uint32_t developerOffset = 0;  // bytes from the file's start, 0: none
  bool hasSignature = false;          // "TRUEVISION-XFILE." found
};

/// Parses the header from kTgaHeaderSize bytes at `p`.
inline TgaHeader ParseTgaHeader(const std::uint8_t* p) {
  TgaHeader h;
  h.idLength = p[0];
  h.colorMapType = p[1];
  h.imageType = p[2];
  h.colorMapFirst = LoadU16LE(p + 3);
  h.colorMapLength = LoadU16LE(p + 5);
  h.colorMapEntryBits = p[7];
  h.xOrigin = LoadU16LE(p + 8);
  h.yOrigin = LoadU16LE(p + 10);
  h.width = LoadU16LE(p + 12);
  h.height = LoadU16LE(p + 14);
  h.pixelDepth = p[16];
  h.descriptor = p[17];
  return h;
}

/// Stores the header into kTgaHeaderSize bytes at `p`.
inline void StoreTgaHeader(const TgaHeader& h, std::uint8_t* p) {
  auto put16 = [p](std::size_t offset, std::uint16_t v) {
    p[offset] = static_cast<std::uint8_t>(v);
    p[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  p[0] = h.idLength;
  p[1] = h.colorMapType;
  p[2] = h.imageType;
  put16(3, h.colorMapFirst);
  put16(5, h.colorMapLength);
  p[7] = h.colorMapEntryBits;
  put16(8, h.xOrigin);
  put16(10, h.yOrigin);
  put16(12, h.width);
  put16(14, h.height);
  p[16] = h.pixelDepth;
  p[17] = h.descriptor;
}

/// Parses the footer from kTgaFooterSize bytes at `p`.
inline TgaFooter ParseTgaFooter(const std::uint8_t* p) {
  TgaFooter f;
  f.extensionOffset = LoadU32LE(p);
  f.developerOffset = LoadU32LE(p + 4);
  f.hasSignature = std::memcmp(p + 8, kTgaSignature, kTgaSignatureSize) == 0;
  return f;
}

/// Stores the footer into kTgaFooterSize bytes at `p`.
inline void StoreTgaFooter(std::uint32_t extensionOffset, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(extensionOffset >> (8 * i));
  std::memset(p + 4, 0, 4);
  std::memcpy(p + 8, kTgaSignature, kTgaSignatureSize);
}

/// Colour of a 15- or 16-bit value (5-5-5, blue in the low bits): each field times 8.
inline void TgaUnpack555(std::uint16_t v, std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
  b = static_cast<std::uint8_t>((v & 0x1F) << 3);
  g = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
  r = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
}

}  // namespace rasterra
