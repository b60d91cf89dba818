#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rasterra {

/// Format code found by content tests alone; 0 when none matches.
int DetectFormatFromContent(const std::uint8_t* data, std::size_t size);

/// The format whose signature opens `data` (PNG, JPEG, GIF, TIFF, BMP, JPEG
/// 2000, WebP, JPEG XL, and AVIF, HEIF or CR3 by their file type box), or 0: only signatures no other readable format can start with.
int DetectFormatBySignature(const std::uint8_t* data, std::size_t size);

/// True when two codes share one reader's family (icon and cursor, JPEG 2000
/// file and code stream, TIFF and camera raw in TIFF form).
bool SameFormatFamily(int a, int b);

/// Format code of a file by content and extension; 0 when unknown. With
/// `verifyExtension` the content must agree with the extension.
int DetectFileFormat(const std::string& path, bool verifyExtension);

/// DetectFileFormat for the bytes of the file `path`, already in memory.
int DetectFormatOfBytes(const std::uint8_t* data, std::size_t size, const std::string& path, bool verifyExtension);

}  // namespace rasterra
