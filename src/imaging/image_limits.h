#pragma once

// What a reader checks about a declared image before it allocates anything
// for it: the pixel limit, and whether the file is large enough to hold the
// image at its format's best possible compression. The ceilings of every
// format stand here, in one place.

#include <cstdint>
#include <string>

#include "imaging/progress.h"
#include "imaging/result.h"

namespace rasterra {

/// Pixels one image may have unless a setting says otherwise: 256
/// megapixels (16384 x 16384).
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 28;

/// The most decoded data `in` bytes of a format's data can stand for:
/// `out` units (pixels, bytes or rows, as the format counts).
struct DataCeiling {
  std::uint64_t out = 1;
  std::uint64_t in = 1;
};

namespace ceiling {
/// Stored without compression: one byte per byte.
inline constexpr DataCeiling kStored{1, 1};
/// zlib (PNG, Deflate TIFF): a 258-byte match every two bits gives at most
/// 1032 bytes per byte.
inline constexpr DataCeiling kDeflate{1032, 1};
/// PackBits (TIFF): a two-byte run repeats a byte at most 128 times.
inline constexpr DataCeiling kPackBits{128, 2};
/// LZW (GIF, TIFF): a code of w bits stands for at most 2^w symbols, so
/// 12-bit codes give the most: 4096 symbols per 12 bits.
inline constexpr DataCeiling kLzw{4096 * 8, 12};
/// Huffman-coded JPEG: every 8 x 8 block of a component costs at least one
/// bit in its first scan, so 8 blocks per byte.
inline constexpr DataCeiling kJpegHuffmanBlocks{8, 1};
/// Arithmetic-coded JPEG: a flat image costs next to nothing, so only the
/// pixel limit applies.
inline constexpr DataCeiling kUnbounded{0, 1};
/// CCITT fax: a row costs at least one bit (one vertical-mode code), so
/// counted in rows: 8 rows per byte.
inline constexpr DataCeiling kFaxRows{8, 1};
/// PCX: a two-byte run repeats a byte at most 63 times.
inline constexpr DataCeiling kPcxRle{63, 2};
/// BMP RLE8 and RLE4: a two-byte run writes at most 255 pixels.
inline constexpr DataCeiling kBmpRle{255, 2};
/// BMP RLE24: a four-byte run writes at most 255 pixels.
inline constexpr DataCeiling kBmpRle24{255, 4};
/// JPEG 2000 has no hard ceiling (an empty packet costs one bit); real code
/// streams stay far below one byte per 8192 samples, so this one refuses
/// only short streams that declare huge rasters.
inline constexpr DataCeiling kJpeg2000Samples{8192, 1};
/// A TIFF codec without a known ceiling (LZMA, Zstandard, ...): 65536
/// bytes per byte lies beyond what any of them reaches.
inline constexpr DataCeiling kOtherCodec{65536, 1};
/// Codecs with adaptive entropy coding (WebP, AVIF, HEIF, JPEG XL): a flat
/// image costs next to nothing, so the ceiling is set where only forged
/// headers over a few bytes of data reach it: a million pixels per byte.
inline constexpr DataCeiling kEntropyCodedPixels{1 << 20, 1};
/// Targa RLE: a packet of a header byte and one pixel repeats it 128 times.
constexpr DataCeiling TargaRle(int bytesPerPixel) {
  return DataCeiling{128, 1 + static_cast<std::uint64_t>(bytesPerPixel)};
}
}  // namespace ceiling

/// A declared image as a reader sees it before it allocates anything.
struct DeclaredImage {
  const char* format = "";
  std::int64_t width = 0;
  std::int64_t height = 0;
  /// Units of decoded data the image needs, counted as `ceiling.out` counts.
  std::uint64_t decoded = 0;
  DataCeiling ceiling = ceiling::kStored;
  /// Bytes of data the file holds for the image.
  std::uint64_t available = 0;
};

/// Fails, and raises the abort flag, when the image has no pixels, exceeds
/// the sizes a bitmap can hold or `maxPixels` (0: no limit), or needs more
/// data than `available` bytes can hold at the ceiling. Call it before any
/// allocation that depends on the declared size.
Status CheckDeclaredImage(const DeclaredImage& image, std::uint64_t maxPixels, TImgProgress& progress);

/// The least number of bytes that can hold `decoded` units at `ceiling`.
std::uint64_t LeastDataBytes(std::uint64_t decoded, DataCeiling ceiling);

/// Decoded bytes of `rows` rows of `width` pixels of `bitsPerPixel` bits,
/// each row rounded up to whole bytes; saturates instead of overflowing.
std::uint64_t PackedBytes(std::int64_t width, std::int64_t rows, std::uint64_t bitsPerPixel);

}  // namespace rasterra
