#include "effects/flip_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace rasterra {
namespace {

std::uint8_t ReverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Reverses the used bytes and the bits inside them, then shifts the row left
// by the padding bits of its last byte so that the first pixel lands in bit 7
// of byte 0 again and the padding stays clear.
void MirrorBilevelRow(std::uint8_t* row, int width) {
  const int bytes = (width + 7) / 8;
  std::reverse(row, row + bytes);
  for (int i = 0; i < bytes; ++i) row[i] = ReverseBits(row[i]);
  const int pad = (8 - width % 8) % 8;
  if (pad == 0) return;
  for (int i = 0; i < bytes; ++i) {
    const int next = i + 1 < bytes ? row[i + 1] : 0;
    row[i] = static_cast<std::uint8_t>((row[i] << pad) | (next >> (8 - pad)));
  }
}

template <int Bytes>
void MirrorRow(std::uint8_t* row, int width) {
  std::uint8_t* left = row;
  std::uint8_t* right = row + static_cast<std::size_t>(width - 1) * Bytes;
  for (; left < right; left += Bytes, right -= Bytes) std::swap_ranges(left, left + Bytes, right);
}

void MirrorPixelRow(std::uint8_t* row, int width, int bits) {
  switch (bits) {
    case 1: MirrorBilevelRow(row, width); break;
    case 8: std::reverse(row, row + width); break;
    case 16: MirrorRow<2>(row, width); break;
    case 24: MirrorRow<3>(row, width); break;
    case 32: MirrorRow<4>(row, width); break;
    case 48: MirrorRow<6>(row, width); break;
    default: break;
  }
}

void FlipPixels(TImgBitmap& bitmap, TFlipDirection direction) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (direction == kFlipHorizontal) {
    for (int y = 0; y < height; ++y) MirrorPixelRow(bitmap.ScanLine(y), width, bitmap.BitCount());
    return;
  }
  const std::size_t rowLen = bitmap.RowLen();
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bitmap.ScanLine(top), bitmap.ScanLine(top) + rowLen, bitmap.ScanLine(bottom));
}

bool GetBit(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Moves every pixel of `source` into the allocated, turned `dest`; `from`
// maps a destination position to its source position.
template <class SourceOf>
void TurnBits(const TImgBitmap& source, TImgBitmap& dest, SourceOf from) {
  for (int dy = 0; dy < dest.Height(); ++dy) {
    std::uint8_t* out = dest.ScanLine(dy);
    std::memset(out, 0, dest.RowLen());
    for (int dx = 0; dx < dest.Width(); ++dx) {
      auto [sx, sy] = from(dx, dy);
      if (GetBit(source.ScanLine(sy), sx)) out[dx >> 3] |= static_cast<std::uint8_t>(0x80u >> (dx & 7));
    }
  }
}

// Destination rows are written in bands so that the source is read along its
// rows while only a band's worth of destination rows is being touched.
template <int Bytes, class SourceOf>
void TurnPixels(const TImgBitmap& source, TImgBitmap& dest, SourceOf from) {
  constexpr int kBand = 32;
  for (int dy0 = 0; dy0 < dest.Height(); dy0 += kBand) {
    const int dy1 = std::min(dy0 + kBand, dest.Height());
    for (int dx = 0; dx < dest.Width(); ++dx) {
      for (int dy = dy0; dy < dy1; ++dy) {
        auto [sx, sy] = from(dx, dy);
        std::memcpy(dest.ScanLine(dy) + static_cast<std::size_t>(dx) * Bytes,
                    source.ScanLine(sy) + static_cast<std::size_t>(sx) * Bytes, Bytes);
      }
    }
  }
}

template <class SourceOf>
void Turn(const TImgBitmap& source, TImgBitmap& dest, SourceOf from) {
  switch (source.BitCount()) {
    case 1: TurnBits(source, dest, from); break;
    case 8: TurnPixels<1>(source, dest, from); break;
    case 16: TurnPixels<2>(source, dest, from); break;
    case 24: TurnPixels<3>(source, dest, from); break;
    case 32: TurnPixels<4>(source, dest, from); break;
    case 48: TurnPixels<6>(source, dest, from); break;
    default: break;
  }
}

struct Position {
  int x, y;
};

// Turns the pixels and the alpha channel by a quarter; counter-clockwise maps
// source (x, y) to (y, W - 1 - x), clockwise to (H - 1 - y, x).
Status QuarterTurn(TImgBitmap& bitmap, bool counterClockwise) {
  if (bitmap.IsEmpty()) return Ok();
  const int w = bitmap.Width(), h = bitmap.Height();
  auto ccw = [w](int dx, int dy) { return Position{w - 1 - dy, dx}; };
  auto cw = [h](int dx, int dy) { return Position{dy, h - 1 - dx}; };

  TImgBitmap turned;
  turned.SetRowAlignBits(bitmap.RowAlignBits());
  if (!turned.Allocate(h, w, bitmap.PixelFormat()))
    return MakeError(ErrorCode::OutOfMemory, "rotate: cannot allocate " + std::to_string(h) + " x " + std::to_string(w));
  turned.SetPalette(bitmap.Palette());
  if (counterClockwise)
    Turn(bitmap, turned, ccw);
  else
    Turn(bitmap, turned, cw);
  if (const TImgBitmap* alpha = bitmap.AlphaChannelIfAny()) {
    TImgBitmap& turnedAlpha = turned.AlphaChannel();
    if (turnedAlpha.IsEmpty()) return MakeError(ErrorCode::OutOfMemory, "rotate: cannot allocate the alpha channel");
    if (counterClockwise)
      Turn(*alpha, turnedAlpha, ccw);
    else
      Turn(*alpha, turnedAlpha, cw);
  }
  bitmap.TakeOver(turned);
  return Ok();
}

}  // namespace

void FlipBitmap(TImgBitmap& bitmap, TFlipDirection direction) {
  if (bitmap.IsEmpty()) return;
  FlipPixels(bitmap, direction);
  if (bitmap.HasAlphaChannel()) FlipPixels(bitmap.AlphaChannel(), direction);
}

Status RotateQuarterCounterClockwise(TImgBitmap& bitmap) { return QuarterTurn(bitmap, true); }

Status RotateQuarterClockwise(TImgBitmap& bitmap) { return QuarterTurn(bitmap, false); }

void Rotate180(TImgBitmap& bitmap) {
  FlipBitmap(bitmap, kFlipHorizontal);
  FlipBitmap(bitmap, kFlipVertical);
}

Status RotateBitmap(TImgBitmap& bitmap, double angle) {
  if (angle == 0.0 || bitmap.IsEmpty()) return Ok();
  if (!std::isfinite(angle)) return MakeError(ErrorCode::Unsupported, "rotate: the angle is not a number");
  // Millidegrees modulo a full turn, so 450 turns like 90 and -90 like 270.
  double degrees = std::fmod(std::trunc(angle * 1000.0), 360000.0) / 1000.0;
  int counterClockwiseTurns = 0;
  while (degrees > 45.0) {
    ++counterClockwiseTurns;
    degrees -= 90.0;
  }
  while (degrees < -45.0) {
    --counterClockwiseTurns;
    degrees += 90.0;
  }
  switch (((counterClockwiseTurns % 4) + 4) % 4) {
    case 1: return RotateQuarterCounterClockwise(bitmap);
    case 2: Rotate180(bitmap); return Ok();
    case 3: return RotateQuarterClockwise(bitmap);
    default: return Ok();
  }
}

}  // namespace rasterra
