#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/pixel_format.h"

namespace rasterra {

class BitmapStorage;

/// Raised when an operation asks a bitmap for something it refuses
/// (for example a pixel format that view storage does not hold).
class TImgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Pixel access operations of a raster.
class TImgBaseBitmap {
 public:
  virtual ~TImgBaseBitmap() = default;

  virtual std::uint8_t* ScanLine(int row) const = 0;
  virtual int BitCount() const = 0;
  virtual int Height() const = 0;
  virtual int Width() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual TImgPixelFormat PixelFormat() const = 0;
  virtual std::size_t RowLen() const = 0;
  virtual TRGB* PaletteBuffer() = 0;
  virtual void GetPaletteEntry(int index, TRGB& colour) const = 0;
  virtual void SetPaletteEntry(int index, TRGB colour) = 0;
  virtual int PaletteLength() const = 0;
};

/// The raster every reader fills, every effect changes and every writer encodes.
/// Rows are 32-bit aligned by default and stored bottom-up; ScanLine(0) is the top row.
class TImgBitmap final : public TImgBaseBitmap {
 public:
  TImgBitmap();
  ~TImgBitmap() override;
  TImgBitmap(const TImgBitmap&) = delete;
  TImgBitmap& operator=(const TImgBitmap&) = delete;

  std::uint8_t* ScanLine(int row) const override {
    std::size_t index = m_topDown ? static_cast<std::size_t>(row)
                                  : static_cast<std::size_t>(m_height - 1 - row);
    return m_pixels + index * m_rowLen;
  }
  int BitCount() const override { return m_bitsPerPixel; }
  int Height() const override { return m_height; }
  int Width() const override { return m_width; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  TImgPixelFormat PixelFormat() const override { return m_format; }
  std::size_t RowLen() const override { return m_rowLen; }
  TRGB* PaletteBuffer() override { return m_palette.data(); }
  const TRGB* PaletteBuffer() const { return m_palette.data(); }
  void GetPaletteEntry(int index, TRGB& colour) const override;
  void SetPaletteEntry(int index, TRGB colour) override;
  int PaletteLength() const override { return static_cast<int>(m_palette.size()); }

  /// Replaces the palette (at most 256 entries are kept).
  void SetPalette(const std::vector<TRGB>& palette);
  const std::vector<TRGB>& Palette() const { return m_palette; }

  int Channels() const { return m_channels; }
  bool IsEmpty() const { return m_pixels == nullptr; }
  /// Bytes of the whole raster (RowLen x Height).
  std::size_t RasterSize() const { return m_rowLen * static_cast<std::size_t>(m_height); }
  std::uint8_t* PixelAddress(int x, int y) const {
    return ScanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(m_bitsPerPixel / 8);
  }

  /// (Re)creates the raster. The same size and format on a bitmap that holds a
  /// raster keeps the pixels. Pixel values of a new raster are undefined.
  /// Returns false (and leaves the bitmap empty) when it cannot be had.
  bool Allocate(int width, int height, TImgPixelFormat format);
  /// Allocate, then fill every byte of the raster with `value`.
  bool AllocateFilled(int width, int height, TImgPixelFormat format, std::uint8_t value);
  /// Releases the raster, palette and alpha channel.
  void Clear();
  /// Deep copy of size, format, pixels, palette and alpha channel. False when
  /// memory cannot be had (the bitmap is then empty).
  bool Assign(const TImgBitmap& source);
  /// Takes the source's raster and palette; the source is left empty. The
  /// source's alpha channel comes along when it has one; otherwise the own
  /// alpha channel stays when its size still fits (a converted copy of the
  /// same image) and is dropped when it does not.
  void TakeOver(TImgBitmap& source);
  void CopyPaletteTo(TImgBitmap& other) const;
  /// Sets every raster byte (alignment fill included).
  void Fill(std::uint8_t value);

  /// Converts the pixels to another format; nothing when already current.
  /// False when memory runs out or the conversion is not available.
  bool ConvertToPixelFormat(TImgPixelFormat format);
  /// Brings the format into `allowed` (empty = any), see the preference table.
  bool CoerceToFormats(PixelFormatSet allowed, bool convert);

  /// The alpha channel (pf8g, 255 = opaque), created filled with 255 on first use.
  TImgBitmap& AlphaChannel();
  const TImgBitmap* AlphaChannelIfAny() const { return m_alpha.get(); }
  bool HasAlphaChannel() const { return m_alpha != nullptr; }
  void RemoveAlphaChannel() { m_alpha.reset(); }
  bool IsAlphaChannel() const { return m_isAlpha; }

  /// Row alignment in bits (default 32); takes effect at the next allocation.
  int RowAlignBits() const { return m_rowAlignBits; }
  void SetRowAlignBits(int bits) { m_rowAlignBits = bits > 0 ? bits : 32; }
  /// Row origin: false (default) stores rows bottom-up, true top-down.
  bool RowOriginTopDown() const { return m_topDown; }
  void SetRowOriginTopDown(bool topDown) { m_topDown = topDown; }

  /// Palette size a conversion to pf8p produces (default 256).
  int IndexedColorCount = 256;
  /// Two-level conversion: 1 mean threshold (default), 0 ordered dithering.
  std::uint8_t TwoLevelMethod = 1;
  /// Grey range used when widening grey formats; equal values mean "as is".
  double GreyMin = 0.0;
  double GreyMax = 0.0;

  /// View storage holds only pf1g, pf8p, pf8g, pf24RGB and pf32RGB: pf16g
  /// becomes pf8g, the others raise TImgError.
  void SetViewStorage(bool on) { m_viewStorage = on; }
  bool ViewStorage() const { return m_viewStorage; }

  /// True when the raster lives in a mapped temporary file.
  bool InFileStorage() const;

 private:
  TImgPixelFormat ViewStorageFormat(TImgPixelFormat requested) const;
  bool AllocateRaw(int width, int height, TImgPixelFormat format);
  void ResizeKeeping(int width, int height);

  int m_width = 0;
  int m_height = 0;
  TImgPixelFormat m_format = pfNone;
  int m_bitsPerPixel = 0;
  int m_channels = 0;
  std::size_t m_rowLen = 0;
  int m_rowAlignBits = 32;
  bool m_topDown = false;
  bool m_viewStorage = false;
  bool m_isAlpha = false;
  std::uint8_t* m_pixels = nullptr;
  std::unique_ptr<BitmapStorage> m_storage;
  std::vector<TRGB> m_palette;
  std::unique_ptr<TImgBitmap> m_alpha;
};

/// Bytes of one row: ceil(width * bits / align) * align / 8, or 0 on overflow.
std::size_t ComputeRowLen(int width, int bitsPerPixel, int alignBits = 32);

/// Process-wide raster storage settings.
struct BitmapStorageSettings {
  /// Rasters above this many bytes go to a mapped temporary file; 0 = derive
  /// from physical memory (total / 1.1, or 32 MiB when unknown).
  std::uint64_t memoryThresholdOverride = 0;
  /// Try the temporary file when memory cannot be had.
  bool fileFallback = true;
};
BitmapStorageSettings& ProcessBitmapStorageSettings();
/// The threshold in force.
std::uint64_t MemoryThreshold();

}  // namespace rasterra
