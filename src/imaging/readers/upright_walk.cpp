#include "imaging/readers/upright_walk.h"

namespace rasterra {

UprightWalk UprightWalkOf(const std::uint8_t* pixels, std::size_t rowBytes, int width, int height, int bytesPerPixel,
                          int orientation) {
  const std::ptrdiff_t right = bytesPerPixel;
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(rowBytes);
  const std::ptrdiff_t lastColumn = right * (width - 1);
  const std::ptrdiff_t lastRow = down * (height - 1);
  // The stored offset of the pixel shown at the top left, and the stored
  // steps for one shown pixel to the right and one down.
  std::ptrdiff_t start = 0, stepX = right, stepY = down;
  switch (orientation) {
    case 2: start = lastColumn, stepX = -right, stepY = down; break;
    case 3: start = lastColumn + lastRow, stepX = -right, stepY = -down; break;
    case 4: start = lastRow, stepX = right, stepY = -down; break;
    case 5: start = 0, stepX = down, stepY = right; break;
    case 6: start = lastRow, stepX = -down, stepY = right; break;
    case 7: start = lastColumn + lastRow, stepX = -down, stepY = -right; break;
    case 8: start = lastColumn, stepX = down, stepY = -right; break;
    default: break;
  }
  const bool transposed = orientation >= 5 && orientation <= 8;
  return UprightWalk{transposed ? height : width, transposed ? width : height, pixels + start, stepX, stepY};
}

}  // namespace rasterra
