#pragma once

#include <memory>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// One entry of a view's layer list; layer 0 holds the working image.
struct TImgLayer {
  TImgLayer();

  /// Display size in pixels; 0 stands for the bitmap's own size.
  int Width = 0;
  int Height = 0;
  /// Owned by the layer; never null.
  std::unique_ptr<TImgBitmap> Bitmap;
  bool Visible = true;
  /// Draws a frame around the layer on screen.
  bool ShowFrame = true;
  /// 0 (invisible) .. 255 (opaque).
  int Transparency = 255;
  double OpacityScale = 1.0;
  /// Top-left pixel in layer-0 pixels; may be negative.
  int PosX = 0;
  int PosY = 0;
  /// The layer does not enlarge the merged image and is cut at its borders.
  bool ClipToBackground = false;

  /// Back to the default properties; the bitmap is kept.
  void ResetProperties();
  /// The size the layer is drawn at.
  int DrawWidth() const { return Width > 0 ? Width : Bitmap->Width(); }
  int DrawHeight() const { return Height > 0 ? Height : Bitmap->Height(); }
};

/// The ordered layer list of a view. It always holds layer 0.
class TImgLayerList {
 public:
  TImgLayerList();

  int Count() const { return static_cast<int>(m_layers.size()); }
  TImgLayer& operator[](int index) { return *m_layers.at(static_cast<std::size_t>(index)); }
  const TImgLayer& operator[](int index) const {
    return *m_layers.at(static_cast<std::size_t>(index));
  }
  int CurrentIndex() const { return m_current; }
  TImgLayer& Current() { return (*this)[m_current]; }
  void SetCurrentIndex(int index);

  /// Appends a layer at (x, y) whose bitmap is an empty raster of `format`
  /// (a `width` x `height` one when both are positive, filled black) and makes
  /// it the current layer. False when the raster cannot be had.
  bool AddLayer(int width, int height, TImgPixelFormat format, int x, int y);
  /// Deletes every layer but layer 0, which becomes current.
  void DeleteAllButFirst();

 private:
  std::vector<std::unique_ptr<TImgLayer>> m_layers;
  int m_current = 0;
};

/// Draws `layer` onto the pf24RGB `canvas` with its top-left pixel at (x, y),
/// clipped to the canvas. Per pixel the alpha is the layer's transparency (or
/// the smaller of it and the pixel's alpha) times the opacity scale, and each
/// channel becomes old + floor((new - old) * a / 256); an opaque layer without
/// alpha is copied. Bilevel, grey and palette pixels count as their colours.
void DrawLayer(TImgBitmap& canvas, const TImgLayer& layer, int x, int y);

/// Flattens the list into layer 0: a pf24RGB canvas covering layer 0 and every
/// unclipped layer, filled with `background`, with every visible layer drawn
/// in order. Afterwards only layer 0 remains, with default properties and no
/// alpha channel. An error when the canvas cannot be had (nothing changes then).
Status MergeLayers(TImgLayerList& layers, TRGB background);

}  // namespace rasterra
