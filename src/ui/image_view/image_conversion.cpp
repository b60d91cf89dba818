/*
 * Turns a TImgBitmap into a QImage for display. Opaque 1-bit, grey and palette bitmaps are copied
 * row by row into matching compact QImage formats. Any other supported format, and any bitmap with
 * an alpha channel of its own size, is expanded pixel by pixel through ExpandRow into Format_RGB32
 * or Format_ARGB32.
 */
#include "ui/image_view/image_conversion.h"

#include <cstring>

namespace rasterra {
namespace {

// Colour table of palette images in QImage's 0xAARRGGBB form.
QList<QRgb> ColorTable(const TImgBitmap& bitmap) {
  QList<QRgb> table;
  // Each palette entry becomes an opaque colour, so any transparency comes only from the alpha
  // channel.
  table.reserve(bitmap.PaletteLength());
  for (const TRGB& c : bitmap.Palette()) table.append(qRgb(c.r, c.g, c.b));
  return table;
}

// One row of the bitmap as 0xAARRGGBB pixels; `alpha` is null when opaque.
void ExpandRow(const TImgBitmap& bitmap, const std::uint8_t* src, const std::uint8_t* alpha,
               const QRgb* table, QRgb* dst) {
  const int width = bitmap.Width();
  switch (bitmap.PixelFormat()) {
    case pf1g:
      for (int x = 0; x < width; ++x) {
        // Bits are packed most significant first. For example, x = 10 reads byte 1 and shifts it
        // right by 7 - 2 = 5.
        const bool white = (src[x >> 3] >> (7 - (x & 7))) & 1;
        dst[x] = white ? 0xffffffffu : 0xff000000u;
      }
      break;
    case pf8p:
      for (int x = 0; x < width; ++x) dst[x] = table[src[x]];
      break;
    case pf8g:
      for (int x = 0; x < width; ++x) dst[x] = qRgb(src[x], src[x], src[x]);
      break;
    case pf24RGB:
      // Source bytes are in blue, green, red order, so byte 2 is red.
      for (int x = 0; x < width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
      break;
    case pf32RGB:
      // The fourth byte is no alpha: transparency lives in the alpha channel.
      for (int x = 0; x < width; ++x, src += 4) dst[x] = qRgb(src[2], src[1], src[0]);
      break;
    default:
      break;
  }
  if (alpha != nullptr) {
    // Alpha replaces only the top byte after the colour is set, overriding the opaque 0xff that
    // qRgb put there.
    for (int x = 0; x < width; ++x) dst[x] = (dst[x] & 0x00ffffffu) | (QRgb{alpha[x]} << 24);
  }
}

}  // namespace

QImage ToQImage(const TImgBitmap& bitmap) {
  const TImgPixelFormat format = bitmap.PixelFormat();
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (bitmap.IsEmpty() || width <= 0 || height <= 0) return {};
  // Only the five formats that ExpandRow handles get past this check; any other format gives a
  // null image.
  if (format != pf1g && format != pf8p && format != pf8g && format != pf24RGB && format != pf32RGB) return {};

  const TImgBitmap* alpha = bitmap.AlphaChannelIfAny();
  if (alpha != nullptr && (alpha->Width() != width || alpha->Height() != height ||
                           alpha->PixelFormat() != pf8g || alpha->IsEmpty())) {
    alpha = nullptr;  // a stale alpha channel of another size is ignored
  }

  // Opaque grey and palette images keep their compact forms.
  if (alpha == nullptr && (format == pf8g || format == pf8p || format == pf1g)) {
    QImage image(width, height,
                 format == pf8g ? QImage::Format_Grayscale8 : format == pf8p ? QImage::Format_Indexed8 : QImage::Format_Mono);
    if (image.isNull()) return {};
    if (format == pf8p) {
      QList<QRgb> table = ColorTable(bitmap);
      // Indexed8 needs a colour for every byte value, so the table is padded to 256 entries.
      table.resize(256, qRgb(0, 0, 0));  // indices past the palette show black
      image.setColorTable(table);
    } else if (format == pf1g) {
      image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    // Copies the shorter of the two row lengths, because the bitmap's row length and QImage's
    // 32-bit-aligned line length can differ.
    const std::size_t bytes = std::min<std::size_t>(bitmap.RowLen(), static_cast<std::size_t>(image.bytesPerLine()));
    for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), bytes);
    return image;
  }

  QImage image(width, height, alpha != nullptr ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  // The table stays empty for non-palette formats, and then ExpandRow gets null; only the pf8p
  // case reads it.
  QList<QRgb> table;
  if (format == pf8p) {
    table = ColorTable(bitmap);
    table.resize(256, qRgb(0, 0, 0));
  }
  for (int y = 0; y < height; ++y) {
    ExpandRow(bitmap, bitmap.ScanLine(y), alpha != nullptr ? alpha->ScanLine(y) : nullptr,
              table.isEmpty() ? nullptr : table.constData(), reinterpret_cast<QRgb*>(image.scanLine(y)));
  }
  return image;
}

}  // namespace rasterra
