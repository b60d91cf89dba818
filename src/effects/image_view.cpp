/*
 * Implements the headless view. Processor and IO point at layer 0's bitmap from construction, and
 * every load, copy and clear works through that one bitmap object. LoadInto temporarily points an
 * I/O object at a target bitmap and always points it back at the working image before returning,
 * so later reads and writes use layer 0 again. CopyFrom and TakeOverFrom cut the layer list down
 * to layer 0 before filling it.
 */
#include "effects/image_view.h"

#include <cstring>
#include <utility>

#include "effects/exif_orientation.h"

namespace rasterra {

// Layers is declared before Processor and IO, so layer 0 already exists when its bitmap pointer is
// taken here.
TImgView::TImgView() : Processor(Layers[0].Bitmap.get()), IO(Layers[0].Bitmap.get()) {}

void TImgView::SetResolution(int dpiX, int dpiY) {
  IO.Params.DpiX = dpiX;
  IO.Params.DpiY = dpiY;
}

Status TImgView::LoadInto(TImgBitmap& bitmap, const std::string& path, TImgIO& io) {
  // The read lands in whichever bitmap the I/O object is attached to.
  io.Attach(&bitmap);
  Status status;
  try {
    status = io.LoadImageFile(path);
    // Everything after the read (effects, previews, sizes) sees the image as
    // the camera held it.
    if (status) status = ApplyOrientationAfterRead(bitmap, io.Params);
  } catch (const TImgError& e) {
    // View storage refuses some pixel formats; that is this file's failure.
    bitmap.Clear();
    // Any exception from the read or the orientation step ends up as an Unsupported status with an
    // empty bitmap, so callers only ever see a Status.
    status = MakeError(ErrorCode::Unsupported, e.what());
  }
  // Runs on success and failure alike; the view's own IO is pointed back at the working image even
  // after a layer was loaded.
  io.Attach(&Bitmap());
  return status;
}

Status TImgView::LoadImageFile(const std::string& path) { return LoadInto(Bitmap(), path, IO); }

Status TImgView::LoadIntoCurrentLayer(const std::string& path) {
  return LoadInto(*Layers.Current().Bitmap, path, IO);
}

Status TImgView::LoadIntoCurrentLayer(const std::string& path, TImgIOParams& params) {
  TImgIO io;
  // The record is moved in and moved back out below, so the caller's record receives what the read
  // filled in and IO.Params is never touched.
  io.Params = std::move(params);
  Status status = LoadInto(*Layers.Current().Bitmap, path, io);
  params = std::move(io.Params);
  return status;
}

bool TImgView::AddLayer(int width, int height, TImgPixelFormat format, int x, int y) {
  return Layers.AddLayer(width, height, format, x, y);
}

Status TImgView::MergeLayers() { return rasterra::MergeLayers(Layers, BackgroundColor); }

Status TImgView::CopyFrom(const TImgView& source) {
  // A self-copy returns first; otherwise the extra layers would be dropped for nothing.
  if (&source == this) return Ok();
  Layers.DeleteAllButFirst();
  try {
    if (!Bitmap().Assign(source.Bitmap()))
      return MakeError(ErrorCode::OutOfMemory,
                       "no memory to copy an image of " + std::to_string(source.Bitmap().Width()) +
                           " x " + std::to_string(source.Bitmap().Height()) + " pixels");
  } catch (const TImgError& e) {
    // After a failed assignment the working image is left empty rather than half copied.
    Bitmap().Clear();
    return MakeError(ErrorCode::Unsupported, e.what());
  }
  BackgroundColor = source.BackgroundColor;
  // Only the resolution is copied into the I/O parameters; the other parameters keep their values.
  SetResolution(source.DpiX(), source.DpiY());
  return Ok();
}

Status TImgView::TakeOverFrom(TImgView& source) {
  if (&source == this) return Ok();
  Layers.DeleteAllButFirst();
  try {
    Bitmap().Clear();  // TakeOver would keep an alpha channel the source lacks
    Bitmap().TakeOver(source.Bitmap());
  } catch (const TImgError& e) {
    return MakeError(ErrorCode::Unsupported, e.what());
  }
  BackgroundColor = source.BackgroundColor;
  SetResolution(source.DpiX(), source.DpiY());
  return Ok();
}

void TImgView::ClearToBackground() {
  Layers.DeleteAllButFirst();
  Layers[0].ResetProperties();
  TImgBitmap& bitmap = Bitmap();
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  // The size was read before Clear, which drops it; a zero size or a failed allocation leaves the
  // working image empty.
  bitmap.Clear();
  if (width <= 0 || height <= 0 || !bitmap.Allocate(width, height, pf24RGB)) return;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      // pf24RGB rows store blue, green, red in that order.
      row[0] = BackgroundColor.b;
      row[1] = BackgroundColor.g;
      row[2] = BackgroundColor.r;
    }
  }
}

}  // namespace rasterra
