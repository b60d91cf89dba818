#include "effects/placement.h"

namespace rasterra {

TImgPoint AnchorPosition(int position, int W, int H, int w, int h) {
  if (position < 0 || position > 8) position = 0;
  const int column = position % 3;  // 0 left, 1 centre, 2 right
  const int row = position / 3;     // 0 top, 1 centre, 2 bottom
  // Integer division in C++ truncates toward zero, as the anchors require.
  const int x = column == 0 ? 0 : column == 1 ? (W - w) / 2 : W - w;
  const int y = row == 0 ? 0 : row == 1 ? (H - h) / 2 : H - h;
  return {x, y};
}

}  // namespace rasterra
