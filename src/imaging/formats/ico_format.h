#pragma once

// Windows icon (.ico) and cursor (.cur) resource files: a directory of
// images, each a headerless DIB (BITMAPINFOHEADER, palette, XOR colour rows,
// 1-bit AND mask rows, both bottom-up and padded to 32 bits) or a whole PNG
// stream. Supported DIB depths: 1, 4, 8, 24 and 32 bits, uncompressed.

#include <cstdint>

namespace rasterra::ico {

inline constexpr std::uint16_t kTypeIcon = 1;
inline constexpr std::uint16_t kTypeCursor = 2;
inline constexpr std::size_t kDirectoryHeaderSize = 6;  // reserved 0, type, entry count (16-bit each)
inline constexpr std::size_t kEntrySize = 16;

// One ICONDIRENTRY, as stored.
struct DirectoryEntry {
  std::uint8_t width = 0;        // pixels, 0 means 256
  std::uint8_t height = 0;       // pixels, 0 means 256
  std::uint8_t colorCount = 0;   // palette entries, 0 for 256 or more
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;      // icons: colour planes; cursors: hotspot x
  std::uint16_t bitCount = 0;    // icons: bits per pixel; cursors: hotspot y
  std::uint32_t bytesInRes = 0;  // bytes of the image data
  std::uint32_t imageOffset = 0; // from the start of the file
};

inline constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr std::uint32_t kCompressionRgb = 0;
inline constexpr std::uint32_t kCompressionBitfields = 3;

}  // namespace rasterra::ico
