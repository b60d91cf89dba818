#pragma once

// Windows and OS/2 device-independent bitmap files, as published by Microsoft
// (BITMAPFILEHEADER, BITMAPCOREHEADER, BITMAPINFOHEADER and its V4/V5
// extensions) and IBM (OS/2 2.x BITMAPINFOHEADER2, 64 bytes).
// Supported: 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8, RLE4
// and bit-field masks; bottom-up and top-down rows.
// Not supported: OS/2 Huffman 1D and RLE24, embedded JPEG and PNG, 2- and
// 64-bit pixels, colour profiles.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/byte_reader.h"
#include "imaging/checked_math.h"

namespace rasterra {

inline constexpr std::uint8_t kBmpSignature[2] = {'B', 'M'};

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::uint32_t kBmpCoreHeaderSize = 12;   // OS/2 1.x
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;   // Windows 3.x
inline constexpr std::uint32_t kBmpOs2V2HeaderSize = 64;  // OS/2 2.x
/// Header bytes the reader parses; larger headers are skipped beyond this.
inline constexpr std::uint32_t kBmpMaxParsedHeaderSize = 64;

/// Values of the info header's compression field.
inline constexpr std::uint32_t kBmpCompressionNone = 0;
inline constexpr std::uint32_t kBmpCompressionRle8 = 1;
inline constexpr std::uint32_t kBmpCompressionRle4 = 2;
inline constexpr std::uint32_t kBmpCompressionBitFields = 3;
inline constexpr std::uint32_t kBmpCompressionJpeg = 4;
/// OS/2 2.x uses code 4 on 24-bit data for run-length coded pixels.
inline constexpr std::uint32_t kBmpCompressionRle24 = 4;
inline constexpr std::uint32_t kBmpCompressionPng = 5;
/// Bit fields with a fourth (alpha) mask after the three colour masks.
inline constexpr std::uint32_t kBmpCompressionAlphaBitFields = 6;

/// Run-length escapes: a zero count byte followed by one of these.
inline constexpr std::uint8_t kBmpRleEscape = 0;
inline constexpr std::uint8_t kBmpRleEndOfLine = 0;
inline constexpr std::uint8_t kBmpRleEndOfBitmap = 1;
inline constexpr std::uint8_t kBmpRleDelta = 2;
/// Smallest count of an absolute (literal) run after the escape byte.
inline constexpr std::uint8_t kBmpRleMinLiteral = 3;

/// Masks a 16-bit file without bit fields uses (5-5-5).
inline constexpr std::uint32_t kBmpDefaultRedMask16 = 0x7C00;
inline constexpr std::uint32_t kBmpDefaultGreenMask16 = 0x03E0;
inline constexpr std::uint32_t kBmpDefaultBlueMask16 = 0x001F;

/// Bytes of one colour table entry.
inline constexpr std::size_t kBmpCoreColorSize = 3;  // blue, green, red
inline constexpr std::size_t kBmpInfoColorSize = 4;  // blue, green, red, reserved 0

/// File header, 14 bytes, little-endian.
struct BmpFileHeader {
  std::uint8_t signature[2] = {'B', 'M'};  // "BM"
  std::uint32_t fileSize = 0;              // bytes from the header's start to the end of the pixels
  std::uint16_t reserved1 = 0;             // 0
  std::uint16_t reserved2 = 0;             // 0
  std::uint32_t pixelOffset = 0;           // bytes from the header's start to the pixels
};

/// Info header (12, 40, 64 or more bytes), little-endian. A 12-byte core
/// header carries only size, width, height (16-bit), planes and bit count.
struct BmpInfoHeader {
  std::uint32_t headerSize = kBmpInfoHeaderSize;  // bytes of this header
  std::int32_t width = 0;                         // pixels
  std::int32_t height = 0;                        // pixels; negative: rows stored top-down
  std::uint16_t planes = 1;                       // always 1
  std::uint16_t bitCount = 0;                     // bits per pixel
  std::uint32_t compression = kBmpCompressionNone;
  std::uint32_t imageSize = 0;          // bytes of pixel data; may be 0 when uncompressed
  std::int32_t xPixelsPerMetre = 0;     // horizontal resolution
  std::int32_t yPixelsPerMetre = 0;     // vertical resolution
  std::uint32_t colorsUsed = 0;         // colour table entries; 0: 2^bitCount
  std::uint32_t colorsImportant = 0;    // informational
};

/// Parses the 14-byte file header at `p`.
inline BmpFileHeader ParseBmpFileHeader(const std::uint8_t* p) {
  BmpFileHeader h;
  h.signature[0] = p[0];
  h.signature[1] = p[1];
  h.fileSize = LoadU32LE(p + 2);
  h.reserved1 = LoadU16LE(p + 6);
  h.reserved2 = LoadU16LE(p + 8);
  h.pixelOffset = LoadU32LE(p + 10);
  return h;
}

/// Parses a core header (`headerSize` 12) or the first min(headerSize, 64)
/// bytes of an info header; `p` holds at least that many bytes.
inline BmpInfoHeader ParseBmpInfoHeader(const std::uint8_t* p, std::uint32_t headerSize) {
  BmpInfoHeader h;
  h.headerSize = headerSize;
  if (headerSize == kBmpCoreHeaderSize) {
    h.width = LoadU16LE(p + 4);
    h.height = LoadU16LE(p + 6);
    h.planes = LoadU16LE(p + 8);
    h.bitCount = LoadU16LE(p + 10);
    return h;
  }
  // OS/2 2.x headers may stop after any field; missing fields stay 0.
  auto field32 = [&](std::uint32_t offset) -> std::uint32_t {
    return offset + 4 <= headerSize ? LoadU32LE(p + offset) : 0;
  };
  auto field16 = [&](std::uint32_t offset) -> std::uint16_t {
    return offset + 2 <= headerSize ? LoadU16LE(p + offset) : 0;
  };
  h.width = static_cast<std::int32_t>(field32(4));
  h.height = static_cast<std::int32_t>(field32(8));
  h.planes = field16(12);
  h.bitCount = field16(14);
  h.compression = field32(16);
  h.imageSize = field32(20);
  h.xPixelsPerMetre = static_cast<std::int32_t>(field32(24));
  h.yPixelsPerMetre = static_cast<std::int32_t>(field32(28));
  h.colorsUsed = field32(32);
  h.colorsImportant = field32(36);
  return h;
}

/// Bytes of one stored row: rows are padded to whole 32-bit words.
/// nullopt when the size does not fit.
inline std::optional<std::size_t> BmpRowLength(std::uint32_t width, std::uint32_t bitCount) {
  auto bits = CheckedMul<std::uint64_t>(width, bitCount);
  if (!bits || *bits > (std::uint64_t{1} << 40)) return std::nullopt;
  return static_cast<std::size_t>((*bits + 31) / 32 * 4);
}

/// Dots per inch from pixels per metre, rounded half to even.
inline int BmpDpiFromPixelsPerMetre(std::int32_t pixelsPerMetre) {
  return static_cast<int>(std::nearbyint(pixelsPerMetre / 100.0 * 2.54));
}

/// Pixels per metre from dots per inch, rounded half to even.
inline std::int32_t BmpPixelsPerMetreFromDpi(int dpi) {
  return static_cast<std::int32_t>(std::nearbyint(dpi / 2.54 * 100.0));
}

}  // namespace rasterra
