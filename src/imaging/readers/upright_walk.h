#pragma once

#include <cstddef>
#include <cstdint>

namespace rasterra {

/// How to read decoded pixels, stored turned as an EXIF orientation (1..8)
/// says, in the order they are shown: row by row from the top left.
struct UprightWalk {
  int width = 0;   // as shown: the stored sides swap for orientations 5..8
  int height = 0;
  const std::uint8_t* origin = nullptr;  // the stored pixel shown at the top left
  std::ptrdiff_t stepX = 0;              // bytes to the pixel shown right of it
  std::ptrdiff_t stepY = 0;              // bytes to the pixel shown below it
};

/// The walk over `pixels` (rows of `rowBytes`, `bytesPerPixel` each) of a
/// stored image `width` x `height`; orientations outside 2..8 read it as
/// stored.
UprightWalk UprightWalkOf(const std::uint8_t* pixels, std::size_t rowBytes, int width, int height, int bytesPerPixel,
                          int orientation);

/// Copies the shown row `y` into `row`, width x bytesPerPixel bytes.
inline void GatherUprightRow(const UprightWalk& walk, int y, int bytesPerPixel, std::uint8_t* row) {
  const std::uint8_t* pixel = walk.origin + walk.stepY * y;
  for (int x = 0; x < walk.width; ++x, pixel += walk.stepX, row += bytesPerPixel)
    for (int i = 0; i < bytesPerPixel; ++i) row[i] = pixel[i];
}

}  // namespace rasterra
