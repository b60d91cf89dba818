#pragma once

#include <string>

#include "effects/image_processor.h"
#include "effects/layers.h"
#include "imaging/image_io.h"
#include "imaging/result.h"

namespace rasterra {

/// An image view without a screen: the working image as layer 0 of an
/// ordered layer list, a background colour, the image processor and the
/// image I/O object with its parameter record. The conversion driver, the
/// preview and the GUI widgets share it.
class TImgView {
 public:
  TImgView();
  virtual ~TImgView() = default;
  TImgView(const TImgView&) = delete;
  TImgView& operator=(const TImgView&) = delete;

  /// The working image (layer 0's bitmap). Its storage holds only pf1g,
  /// pf8p, pf8g, pf24RGB and pf32RGB.
  TImgBitmap& Bitmap() { return *Layers[0].Bitmap; }
  const TImgBitmap& Bitmap() const { return *Layers[0].Bitmap; }

  /// Resolution of the image; it lives in the I/O parameters, so reads set it
  /// and writes store it.
  int DpiX() const { return IO.Params.DpiX; }
  int DpiY() const { return IO.Params.DpiY; }
  void SetResolution(int dpiX, int dpiY);

  /// Reads a file into the working image through the view's I/O object.
  Status LoadImageFile(const std::string& path);
  /// Reads a file into the current layer's bitmap through the view's I/O
  /// object, whose parameter record it fills.
  Status LoadIntoCurrentLayer(const std::string& path);
  /// The same with another parameter record, so the view's record keeps its values.
  Status LoadIntoCurrentLayer(const std::string& path, TImgIOParams& params);

  /// Appends a layer (see TImgLayerList::AddLayer) and makes it current.
  bool AddLayer(int width, int height, TImgPixelFormat format, int x, int y);
  /// Flattens every layer onto the background colour, see MergeLayers.
  Status MergeLayers();

  /// Deep copy of `source`'s working image (pixels, palette, alpha),
  /// background colour and resolution; extra layers here are dropped. The
  /// I/O parameters stay as they are. An error when memory runs out.
  Status CopyFrom(const TImgView& source);
  /// As CopyFrom, but takes the raster over instead of copying it; `source`
  /// is left with an empty image.
  Status TakeOverFrom(TImgView& source);
  /// Drops extra layers and paints the working image in the background
  /// colour (as pf24RGB, same size, no alpha).
  void ClearToBackground();

  TImgLayerList Layers;
  /// Fills what merging uncovers. A new view starts white.
  TRGB BackgroundColor{255, 255, 255};
  /// Operations on the working image.
  TImgProcessor Processor;
  /// Reads and writes the working image; owns the view's parameter record.
  TImgIO IO;

 private:
  Status LoadInto(TImgBitmap& bitmap, const std::string& path, TImgIO& io);
};

}  // namespace rasterra
