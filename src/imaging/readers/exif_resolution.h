#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rasterra {

/// What the reader takes from an EXIF block's first directory (IFD0).
struct ExifResolution {
  double xResolution = 0.0;  // 0 when absent or unusable (zero denominator)
  double yResolution = 0.0;
  int resolutionUnit = 0;  // 0 absent, 1 none, 2 inch, 3 centimetre
  int orientation = 0;     // 0 absent, else 1..8 as stored
};

/// Parses an APP1 payload that starts with "Exif\0\0". Returns nullopt when
/// the block is not EXIF or its header or first directory lies outside the
/// data; entries that are malformed on their own are skipped.
std::optional<ExifResolution> ParseExifResolution(const std::uint8_t* data, std::size_t size);

/// When the picture was taken, from the same kind of block: DateTimeOriginal
/// of the EXIF directory, else DateTime of IFD0, as stored
/// ("YYYY:MM:DD HH:MM:SS"). Nothing when neither is there in that form.
std::optional<std::string> ParseExifDateTaken(const std::uint8_t* data, std::size_t size);

}  // namespace rasterra
