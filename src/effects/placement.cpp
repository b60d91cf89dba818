/*
 * Places a watermark on an image by a 3 x 3 anchor grid plus pixel offsets, and trims a text box
 * to an image's size. Sums run in 64 bits and saturate to int.
 */
#include "effects/placement.h"

#include <algorithm>
#include <climits>

namespace rasterra {
namespace {

// Saturates rather than wraps, so an overlarge sum lands on INT_MIN or INT_MAX.
int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

TImgPoint AnchorPosition(int position, int W, int H, int w, int h) {
  if (position < 0 || position > 8) position = 0;
  const int column = position % 3;  // 0 left, 1 centre, 2 right
  const int row = position / 3;     // 0 top, 1 centre, 2 bottom
  // Integer division in C++ truncates toward zero, as the anchors require.
  const long long dx = static_cast<long long>(W) - w;
  const long long dy = static_cast<long long>(H) - h;
  // For W 100 and w 31, dx is 69 and the centre anchor is 34; for w 115, dx is -15 and the centre
  // anchor is -7.
  const long long x = column == 0 ? 0 : column == 1 ? dx / 2 : dx;
  const long long y = row == 0 ? 0 : row == 1 ? dy / 2 : dy;
  return {ClampToInt(x), ClampToInt(y)};
}

TImgPoint WatermarkPlacement(int position, int W, int H, int w, int h, int xOffset, int yOffset) {
  const TImgPoint p = AnchorPosition(position, W, H, w, h);
  return {ClampToInt(static_cast<long long>(p.x) + xOffset),
          ClampToInt(static_cast<long long>(p.y) + yOffset)};
}

TImgSize FitTextBox(int w, int h, int W, int H) {
  // A limit of 0 or less leaves the side unchanged.
  auto fit = [](int side, int limit) { return limit > 0 && side > limit ? limit : side; };
  return {fit(w, W), fit(h, H)};
}

}  // namespace rasterra
