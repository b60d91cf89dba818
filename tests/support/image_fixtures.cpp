/*
 * Fills test bitmaps with deterministic content. Each generator allocates a zero-filled bitmap of
 * the size it builds, then writes pixels straight into its scanlines. SetPixel24, GetPixel24 and
 * GetBit reach single pixels by byte offset. MakeGradient converts to another format only after
 * filling in pf24RGB.
 */
#include "support/image_fixtures.h"

#include <cstring>

namespace rasterra::test {

void SetPixel24(TImgBitmap& bitmap, int x, int y, TRGB colour) {
  // Copies the first three bytes of TRGB into the row at byte 3 * x, so the bitmap must already be
  // pf24RGB.
  std::memcpy(bitmap.ScanLine(y) + 3 * x, &colour, 3);
}

TRGB GetPixel24(const TImgBitmap& bitmap, int x, int y) {
  TRGB colour;
  std::memcpy(&colour, bitmap.ScanLine(y) + 3 * x, 3);
  return colour;
}

bool GetBit(const TImgBitmap& bitmap, int x, int y) {
  // Pixels are packed eight per byte with the leftmost in the top bit, so x = 10 reads bit 5 of
  // byte 1.
  return (bitmap.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void MakeGradient(TImgBitmap& bitmap, int width, int height, TImgPixelFormat format) {
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  // A divisor of 1 for single-pixel sides avoids division by zero; with width 256, red equals x
  // exactly.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixel24(bitmap, x, y,
                 TRGB{static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1)),
                      static_cast<std::uint8_t>((y * 255) / (height > 1 ? height - 1 : 1)),
                      static_cast<std::uint8_t>(((x + y) * 127) / (width + height))});
  // Filling always happens in pf24RGB, so other formats hold whatever ConvertToPixelFormat makes
  // of the gradient.
  if (format != pf24RGB) bitmap.ConvertToPixelFormat(format);
}

void MakeChecker(TImgBitmap& bitmap, int width, int height, int cell, TRGB a, TRGB b) {
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  // cell must be nonzero because it divides each coordinate; for example, cell 4 switches colour
  // every 4 pixels along each axis.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel24(bitmap, x, y, ((x / cell + y / cell) & 1) ? b : a);
}

void MakeIndexed(TImgBitmap& bitmap, int width, int height, const std::vector<TRGB>& palette) {
  bitmap.AllocateFilled(width, height, pf8p, 0);
  std::vector<TRGB> full = palette;
  // Pads the palette to 256 entries so that any byte value indexes it.
  full.resize(256);
  bitmap.SetPalette(full);
  // An empty palette gives n = 1, so every pixel is index 0.
  const int n = palette.empty() ? 1 : static_cast<int>(palette.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>((x + y) % n);
}

void MakePhotoLike(TImgBitmap& bitmap, int width, int height, unsigned seed) {
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  // One linear congruential state serves the whole image, and noise() is called three times per
  // pixel in blue, green, red order. Changing that order or the seed changes every later pixel.
  unsigned state = seed * 2654435761u + 1;
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    // The state's top four bits give noise in the range -8..7.
    return static_cast<int>((state >> 24) & 15) - 8;
  };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      int r = 128 + static_cast<int>(100.0 * x / width) - static_cast<int>(40.0 * y / height);
      int g = 60 + static_cast<int>(150.0 * y / height);
      int b = 200 - static_cast<int>(120.0 * (x + y) / (width + height));
      // Inside a disc centred at (width/3, height/2) with squared radius width*height/16, a flat
      // colour replaces the fields, giving sharp edges.
      if ((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) < width * height / 16) {
        r = 230;
        g = 180;
        b = 40;
      }
      auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // Bytes are stored blue, green, red in memory, each clamped to 0..255 after the noise is
      // added.
      row[3 * x] = clamp(b + noise());
      row[3 * x + 1] = clamp(g + noise());
      row[3 * x + 2] = clamp(r + noise());
    }
  }
}

}  // namespace rasterra::test
