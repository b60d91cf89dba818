#pragma once

// GIF89a (CompuServe, 1990): the blocks of a single-frame file with a global
// colour table, one graphic control extension, one image and a comment
// extension. Local colour tables, plain-text and application extensions and
// animation are not written.

#include <cstdint>

namespace rasterra::gif {

inline constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!'
inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kCommentLabel = 0xFE;
inline constexpr std::uint8_t kImageSeparator = 0x2C;       // ','
inline constexpr std::uint8_t kTrailer = 0x3B;              // ';'
inline constexpr std::uint8_t kBlockTerminator = 0x00;

/// Logical screen descriptor packed byte: a global colour table follows.
inline constexpr std::uint8_t kGlobalTableFlag = 0x80;
/// Image descriptor packed byte: rows are stored in interlaced order.
inline constexpr std::uint8_t kInterlacedFlag = 0x40;
/// Graphic control extension: bytes of its one data block.
inline constexpr std::uint8_t kGraphicControlSize = 4;

/// Largest data sub-block a reader accepts (its length is one byte).
inline constexpr std::size_t kMaxSubBlock = 255;
/// Image data is cut into sub-blocks of this many bytes.
inline constexpr std::size_t kImageSubBlock = 254;

/// LZW codes are at most 12 bits wide; a full table holds 4096 codes.
inline constexpr int kLzwMaxBits = 12;
inline constexpr int kLzwMaxCodes = 1 << kLzwMaxBits;
/// The compressor's dictionary: an open-addressing hash table of this prime size.
inline constexpr int kLzwHashSize = 5003;

/// Interlaced row order: four passes, each a start row and a row step.
struct InterlacePass {
  int start;
  int step;
};
inline constexpr InterlacePass kInterlacePasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace rasterra::gif
