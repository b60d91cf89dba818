#pragma once

#include <vector>

#include "imaging/bitmap.h"

namespace rasterra::test {

/// A smooth colour gradient in the given format (converted from pf24RGB).
void MakeGradient(TImgBitmap& bitmap, int width, int height, TImgPixelFormat format = pf24RGB);
/// A checkerboard of two colours with square cells.
void MakeChecker(TImgBitmap& bitmap, int width, int height, int cell, TRGB a, TRGB b);
/// A pf8p image whose pixel (x, y) is (x + y) modulo the palette size.
void MakeIndexed(TImgBitmap& bitmap, int width, int height, const std::vector<TRGB>& palette);
/// Deterministic photo-like pf24RGB content (smooth fields, edges, noise).
void MakePhotoLike(TImgBitmap& bitmap, int width, int height, unsigned seed = 1);
/// Sets one pf24RGB pixel.
void SetPixel24(TImgBitmap& bitmap, int x, int y, TRGB colour);
/// Reads one pf24RGB pixel.
TRGB GetPixel24(const TImgBitmap& bitmap, int x, int y);
/// Bit of a pf1g pixel (true = white).
bool GetBit(const TImgBitmap& bitmap, int x, int y);

}  // namespace rasterra::test
