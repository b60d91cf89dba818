/*
 * Implements the raster type on top of BitmapStorage. A per-format table gives bits, channels and
 * names, ComputeRowLen sizes aligned rows, and AllocateRaw gets a block and records the geometry.
 * Allocate adds the view-storage format mapping, the palette reset and the resizing of an existing
 * alpha channel, which is itself a pf8g TImgBitmap owned through m_alpha. Assign deep-copies,
 * TakeOver moves a raster across and empties its source, and ResizeKeeping builds a fresh raster
 * and takes it over. CoerceToFormats picks a conversion target from a preference table and hands
 * it to ConvertToPixelFormat.
 */
#include "imaging/bitmap.h"

#include <algorithm>
#include <cstring>

#include "imaging/bitmap_storage.h"
#include "imaging/checked_math.h"

namespace rasterra {

namespace {

// Static description of one pixel format: bits per pixel, channel count and the name used in error
// messages.
struct FormatTraits {
  int bits;
  int channels;
  const char* name;
};

// Indexed by the format's value, so entry i describes the format whose value is i and the rows
// follow the enum's order.
constexpr FormatTraits kFormatTraits[kPixelFormatCount] = {
    {0, 0, "pfNone"},   {1, 1, "pf1g"},   {8, 1, "pf8p"},   {8, 1, "pf8g"},
    {16, 1, "pf16g"},   {24, 3, "pf24RGB"}, {32, 1, "pf32f"}, {32, 4, "pfCMYK"},
    {48, 3, "pfRGB48"}, {24, 3, "pfCIELab"}, {32, 4, "pf32RGB"},
};

// pfNone and values at or past kPixelFormatCount are rejected, so AllocateRaw never sizes a raster
// from the zero-bit entry.
bool ValidFormat(TImgPixelFormat f) { return f > pfNone && f < kPixelFormatCount; }

}  // namespace

// Formats past the table give 0 here, 0 channels below and "unknown" as a name, instead of reading
// out of bounds.
int BitsPerPixelOf(TImgPixelFormat format) {
  return format < kPixelFormatCount ? kFormatTraits[format].bits : 0;
}

int ChannelsOf(TImgPixelFormat format) {
  return format < kPixelFormatCount ? kFormatTraits[format].channels : 0;
}

const char* PixelFormatName(TImgPixelFormat format) {
  return format < kPixelFormatCount ? kFormatTraits[format].name : "unknown";
}

// One function-local instance per process, created on first call and shared by every caller.
GreyWeights& ProcessGreyWeights() {
  static GreyWeights weights;
  return weights;
}

// Computed in 64 bits so width times bits cannot overflow int. Example: width 10 at 24 bits with
// 32-bit alignment gives 240 bits, 8 units (7.5 rounded up), 32 bytes; width 3 at 1 bit gives 4
// bytes. Rows above 2^40 bytes and non-positive inputs give 0, which callers treat as failure.
std::size_t ComputeRowLen(int width, int bitsPerPixel, int alignBits) {
  if (width <= 0 || bitsPerPixel <= 0 || alignBits <= 0) return 0;
  std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
  std::uint64_t units = (bits + static_cast<std::uint64_t>(alignBits) - 1) / alignBits;
  std::uint64_t bytes = units * static_cast<std::uint64_t>(alignBits) / 8;
  if (bytes > (std::uint64_t{1} << 40)) return 0;
  return static_cast<std::size_t>(bytes);
}

TImgBitmap::TImgBitmap() = default;
TImgBitmap::~TImgBitmap() = default;

bool TImgBitmap::InFileStorage() const { return m_storage && m_storage->IsFile(); }

// An index outside the palette leaves `colour` unchanged.
void TImgBitmap::GetPaletteEntry(int index, TRGB& colour) const {
  if (index < 0 || index >= PaletteLength()) return;
  colour = m_palette[static_cast<std::size_t>(index)];
}

void TImgBitmap::SetPaletteEntry(int index, TRGB colour) {
  if (index < 0 || index >= PaletteLength()) return;
  m_palette[static_cast<std::size_t>(index)] = colour;
}

void TImgBitmap::SetPalette(const std::vector<TRGB>& palette) {
  m_palette.assign(palette.begin(),
                   palette.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(palette.size(), 256)));
}

// Without view storage every format passes through; with it pf16g is narrowed to pf8g and any
// other format outside the held set throws TImgError.
TImgPixelFormat TImgBitmap::ViewStorageFormat(TImgPixelFormat requested) const {
  if (!m_viewStorage) return requested;
  switch (requested) {
    case pf1g:
    case pf8p:
    case pf8g:
    case pf24RGB:
    case pf32RGB:
      return requested;
    case pf16g:
      return pf8g;
    default:
      throw TImgError(std::string("Pixel format ") + PixelFormatName(requested) +
                      " is not supported by image views");
  }
}

// The current raster is released before any check, so every false return leaves the bitmap without
// pixels.
bool TImgBitmap::AllocateRaw(int width, int height, TImgPixelFormat format) {
  m_pixels = nullptr;
  m_storage.reset();
  m_width = m_height = 0;
  if (width <= 0 || height <= 0 || !ValidFormat(format)) return false;
  std::size_t rowLen = ComputeRowLen(width, BitsPerPixelOf(format), m_rowAlignBits);
  if (rowLen == 0) return false;
  // Row length times height is checked for overflow before storage is requested.
  auto total = CheckedMul<std::size_t>(rowLen, static_cast<std::size_t>(height));
  if (!total) return false;
  m_storage = BitmapStorage::Create(*total);
  if (!m_storage) {
    m_format = pfNone;
    m_bitsPerPixel = m_channels = 0;
    m_rowLen = 0;
    m_alpha.reset();
    return false;
  }
  m_pixels = m_storage->Data();
  m_width = width;
  m_height = height;
  m_format = format;
  m_bitsPerPixel = BitsPerPixelOf(format);
  m_channels = ChannelsOf(format);
  m_rowLen = rowLen;
  return true;
}

bool TImgBitmap::Allocate(int width, int height, TImgPixelFormat format) {
  // Mapped first, so the reuse check below compares against the format that would actually be
  // stored; this call may therefore throw TImgError.
  format = ViewStorageFormat(format);
  if (m_pixels && width == m_width && height == m_height && format == m_format) return true;
  if (!AllocateRaw(width, height, format)) {
    Clear();
    return false;
  }
  // A pf8p raster starts with 256 zeroed entries; every other format has no palette.
  if (format == pf8p)
    m_palette.assign(256, TRGB{});
  else
    m_palette.clear();
  // An existing alpha channel follows the new size, refilled opaque; if that allocation fails the
  // channel is dropped.
  if (m_alpha && (m_alpha->Width() != width || m_alpha->Height() != height)) {
    if (!m_alpha->AllocateFilled(width, height, pf8g, 255)) m_alpha.reset();
  }
  return true;
}

bool TImgBitmap::AllocateFilled(int width, int height, TImgPixelFormat format, std::uint8_t value) {
  if (!Allocate(width, height, format)) return false;
  Fill(value);
  return true;
}

void TImgBitmap::Fill(std::uint8_t value) {
  // RasterSize includes row padding, so alignment bytes are set too; an empty bitmap is left
  // alone.
  if (m_pixels) std::memset(m_pixels, value, RasterSize());
}

void TImgBitmap::Clear() {
  m_storage.reset();
  m_pixels = nullptr;
  m_width = m_height = 0;
  m_format = pfNone;
  m_bitsPerPixel = m_channels = 0;
  m_rowLen = 0;
  m_palette.clear();
  m_alpha.reset();
}

bool TImgBitmap::Assign(const TImgBitmap& source) {
  if (&source == this) return true;
  if (source.IsEmpty()) {
    Clear();
    return true;
  }
  // Alignment and row origin are taken before Allocate so the new raster's row layout matches the
  // source's.
  m_rowAlignBits = source.m_rowAlignBits;
  m_topDown = source.m_topDown;
  // The old alpha channel is dropped so Allocate does not resize it; the source's channel is
  // copied at the end instead.
  m_alpha.reset();
  if (!Allocate(source.m_width, source.m_height, source.m_format)) return false;
  // Equal format and row length mean identical layout, so one block copy suffices.
  if (m_format == source.m_format && m_rowLen == source.m_rowLen) {
    std::memcpy(m_pixels, source.m_pixels, RasterSize());
  } else {
    // View storage changed the format (pf16g held as pf8g): convert a copy.
    TImgBitmap copy;
    if (!copy.Allocate(source.m_width, source.m_height, source.m_format)) return false;
    std::memcpy(copy.m_pixels, source.m_pixels, copy.RasterSize());
    copy.m_palette = source.m_palette;
    if (!copy.ConvertToPixelFormat(m_format)) return false;
    // Rows are copied one by one because the converted copy and this raster may differ in row
    // length.
    for (int y = 0; y < m_height; ++y)
      std::memcpy(ScanLine(y), copy.ScanLine(y), std::min(m_rowLen, copy.m_rowLen));
  }
  m_palette = source.m_palette;
  IndexedColorCount = source.IndexedColorCount;
  TwoLevelMethod = source.TwoLevelMethod;
  GreyMin = source.GreyMin;
  GreyMax = source.GreyMax;
  if (source.m_alpha) {
    m_alpha = std::make_unique<TImgBitmap>();
    m_alpha->m_isAlpha = true;
    // A failed alpha copy clears the whole bitmap, so a partly copied image is never left behind.
    if (!m_alpha->Assign(*source.m_alpha)) {
      Clear();
      return false;
    }
  }
  return true;
}

void TImgBitmap::TakeOver(TImgBitmap& source) {
  if (&source == this) return;
  // Called only for its TImgError, so a format this bitmap's view storage refuses raises it before
  // anything is moved.
  ViewStorageFormat(source.m_format);
  m_storage = std::move(source.m_storage);
  m_pixels = source.m_pixels;
  m_width = source.m_width;
  m_height = source.m_height;
  m_format = source.m_format;
  m_bitsPerPixel = source.m_bitsPerPixel;
  m_channels = source.m_channels;
  m_rowLen = source.m_rowLen;
  m_rowAlignBits = source.m_rowAlignBits;
  m_topDown = source.m_topDown;
  m_palette = std::move(source.m_palette);
  if (source.m_alpha) {
    m_alpha = std::move(source.m_alpha);
    m_alpha->m_isAlpha = true;
  } else if (m_alpha && (m_alpha->Width() != m_width || m_alpha->Height() != m_height)) {
    m_alpha.reset();
  }
  // The storage has already moved, so the source's Clear releases nothing the pixels still depend
  // on.
  source.m_pixels = nullptr;
  source.Clear();
}

void TImgBitmap::CopyPaletteTo(TImgBitmap& other) const { other.m_palette = m_palette; }

TImgBitmap& TImgBitmap::AlphaChannel() {
  if (!m_alpha) {
    m_alpha = std::make_unique<TImgBitmap>();
    m_alpha->m_isAlpha = true;
    // On an empty bitmap the channel is created empty; if the fill fails it is returned empty too.
    if (m_width > 0 && m_height > 0) m_alpha->AllocateFilled(m_width, m_height, pf8g, 255);
  }
  return *m_alpha;
}

void TImgBitmap::ResizeKeeping(int width, int height) {
  if (width == m_width && height == m_height) return;
  if (m_format == pfNone || width <= 0 || height <= 0) {
    Clear();
    return;
  }
  // The new raster keeps format, alignment and origin and starts zero-filled, so area beyond the
  // old size is 0.
  TImgBitmap next;
  next.m_rowAlignBits = m_rowAlignBits;
  next.m_topDown = m_topDown;
  if (!next.AllocateFilled(width, height, m_format, 0)) {
    Clear();
    return;
  }
  // The top rows (ScanLine counts from the top) and left bytes are kept. Example: 24-bit 100x50 to
  // 60x80 copies 50 rows of 180 bytes.
  int rows = std::min(height, m_height);
  std::size_t bytes = std::min(next.m_rowLen, m_rowLen);
  for (int y = 0; y < rows; ++y) std::memcpy(next.ScanLine(y), ScanLine(y), bytes);
  // Alpha and palette are saved first: TakeOver would drop an alpha of the old size and replace
  // the palette with the new raster's zeroed one.
  std::unique_ptr<TImgBitmap> alpha = std::move(m_alpha);
  std::vector<TRGB> palette = m_palette;
  TakeOver(next);
  m_palette = std::move(palette);
  if (alpha) {
    // The alpha channel is resized the same way, keeping its overlapping values.
    alpha->ResizeKeeping(width, height);
    m_alpha = std::move(alpha);
  }
}

void TImgBitmap::SetWidth(int width) { ResizeKeeping(width, m_height); }
void TImgBitmap::SetHeight(int height) { ResizeKeeping(m_width, height); }

bool TImgBitmap::CoerceToFormats(PixelFormatSet allowed, bool convert) {
  // An empty set accepts any format.
  if (allowed.Empty() || allowed.Contains(m_format)) return true;
  if (!convert) return false;
  // Per current format, conversion targets in order of preference; short rows are padded with
  // zero-valued entries, which the loop skips as pfNone.
  static constexpr TImgPixelFormat kPreferences[kPixelFormatCount][6] = {
      /* pfNone   */ {},
      /* pf1g     */ {pf8g, pf16g, pf32f, pf24RGB},
      /* pf8p     */ {pf24RGB, pfCMYK, pfRGB48, pfCIELab},
      /* pf8g     */ {pf16g, pf32f, pf24RGB, pfCMYK, pfRGB48},
      /* pf16g    */ {pf32f, pf8g, pfRGB48, pf24RGB, pfCMYK},
      /* pf24RGB  */ {pfCMYK, pfCIELab, pfRGB48, pf8p, pf16g, pf8g},
      /* pf32f    */ {pf16g, pf8g, pf24RGB, pfRGB48, pfCIELab},
      /* pfCMYK   */ {pf24RGB, pfRGB48, pfCIELab, pf8g},
      /* pfRGB48  */ {pf24RGB, pfCMYK, pfCIELab, pf16g},
      /* pfCIELab */ {pf24RGB, pfCMYK, pfRGB48, pf8g},
      /* pf32RGB  */ {pf24RGB, pfCMYK, pfRGB48, pf8g},
  };
  // Example: pf8g with allowed {pf24RGB, pfCMYK} skips pf16g and pf32f and converts to pf24RGB.
  for (TImgPixelFormat candidate : kPreferences[m_format]) {
    if (candidate != pfNone && allowed.Contains(candidate)) return ConvertToPixelFormat(candidate);
  }
  // With no preferred match, the highest-numbered allowed format is taken.
  for (int f = kPixelFormatCount - 1; f >= 0; --f) {
    auto candidate = static_cast<TImgPixelFormat>(f);
    if (allowed.Contains(candidate)) return candidate == pfNone ? false : ConvertToPixelFormat(candidate);
  }
  return false;
}

}  // namespace rasterra
