#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/codec.h"

namespace rasterra {

/// Reads a JPEG file into the bitmap and the parameter record.
Status ReadJpegStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                      TImgProgress& progress, const ReadOptions& options);

/// Offset of the first FF D8 FF within the first 150 bytes of `data`, or
/// nullopt when the bytes do not start there.
std::optional<std::size_t> FindJpegStart(const std::uint8_t* data, std::size_t size);

/// The decoding scale denominator (1, 2, 4 or 8) for a `JPEG_Scale` setting:
/// 0 picks the largest power of two that keeps the stored size at or above the
/// wanted size; 1..4 give 1, 2, 4, 8; anything else 1.
int ChooseJpegScale(int scaleSetting, int storedWidth, int storedHeight, int wantedWidth,
                    int wantedHeight);

}  // namespace rasterra
