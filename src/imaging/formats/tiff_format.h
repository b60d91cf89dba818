#pragma once

// TIFF 6.0 (Adobe, 1992), little-endian files with one image file directory,
// and the TIFF Technical Note 2 JPEG and Adobe Deflate compressions. Tiles,
// planar configuration 2, BigTIFF and multi-page files are not written.

#include <cstdint>

namespace rasterra::tiff {

inline constexpr std::uint8_t kLittleEndianMark = 'I';  // "II"
inline constexpr std::uint16_t kMagic = 42;
inline constexpr std::uint32_t kHeaderSize = 8;  // byte order, magic, first directory offset
inline constexpr std::uint32_t kEntrySize = 12;  // tag, type, count, value or offset

/// Field types and their sizes in bytes.
enum FieldType : std::uint16_t {
  kByte = 1,       // 8-bit unsigned
  kAscii = 2,      // 8-bit characters, NUL-terminated
  kShort = 3,      // 16-bit unsigned
  kLong = 4,       // 32-bit unsigned
  kRational = 5,   // two LONGs: numerator, denominator
  kUndefined = 7,  // 8-bit opaque bytes
};

enum Tag : std::uint16_t {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometricInterpretation = 262,
  kOrientation = 274,  // 1..8, row 0 and column 0 as the image is shown; 1 = top left
  kFillOrder = 266,
  kDocumentName = 269,
  kImageDescription = 270,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfiguration = 284,
  kPageName = 285,
  kXPosition = 286,
  kYPosition = 287,
  kT4Options = 292,
  kT6Options = 293,
  kResolutionUnit = 296,
  kPageNumber = 297,
  kPredictor = 317,
  kColorMap = 320,
  kCleanFaxData = 327,
  kExtraSamples = 338,
  kJpegProc = 512,
  kJpegInterchangeFormat = 513,
  kJpegInterchangeFormatLength = 514,
  kYCbCrSubSampling = 530,
  kXmp = 700,
  kIptc = 33723,
  kIccProfile = 34675,
};

enum Compression : std::uint16_t {
  kCompressionNone = 1,
  kCompressionCcittRle = 2,  // modified Huffman
  kCompressionCcittT4 = 3,   // Group 3
  kCompressionCcittT6 = 4,   // Group 4
  kCompressionLzw = 5,
  kCompressionOldJpeg = 6,
  kCompressionJpeg = 7,
  kCompressionPackBits = 32773,
  kCompressionDeflate = 32946,
};

enum Photometric : std::uint16_t {
  kWhiteIsZero = 0,
  kBlackIsZero = 1,
  kRgb = 2,
  kPalette = 3,
  kSeparated = 5,  // CMYK
  kYCbCr = 6,
  kCieLab = 8,
};

inline constexpr std::uint16_t kResolutionUnitInch = 2;
inline constexpr std::uint16_t kPredictorHorizontal = 2;
inline constexpr std::uint16_t kExtraSampleUnassociatedAlpha = 2;
inline constexpr std::uint32_t kT4TwoDimensional = 1;  // T4Options bit 0
inline constexpr std::uint16_t kJpegProcBaseline = 1;

}  // namespace rasterra::tiff
