/*
 * Decodes a file into a small QImage for previews. When detection recognises the content,
 * LoadAsFormat runs that format's reader directly; otherwise the view's ordinary loader runs. The
 * decode is told the box size so a JPEG reader can pick a reduced scale. Afterwards the pixels are
 * stretched to be square and the image is shrunk to at most twice the box.
 */
#include "ui/main_window/reduced_image.h"

#include <algorithm>

#include "effects/exif_orientation.h"
#include "effects/image_view.h"
#include "imaging/format_detect.h"
#include "imaging/format_registry.h"
#include "imaging/mapped_file.h"
#include "ui/image_view/image_conversion.h"

namespace rasterra {

namespace {

// Reads with the reader of a format code, whatever the extension says.
Status LoadAsFormat(TImgView& view, const std::string& path, int code, std::uint64_t maxPixels) {
  const TImgFileFormatInfo* info = FindFormatByCode(code);
  // An unrecognised code, or a format without a reader, falls back to the view's ordinary load.
  if (!info || !info->Reader) return view.LoadImageFile(path);
  auto file = MappedFile::Open(path);
  if (!file) return file.error();
  TImgIOParams& params = view.IO.Params;
  params.ClearMetadata();
  params.FileType = code;
  ByteReader in = file->Reader();
  ReadOptions options;
  options.maxPixels = maxPixels;
  Status status = info->Reader(in, view.Bitmap(), params, view.IO.Progress, options);
  // A reader that reports success but leaves the bitmap empty is turned into a Corrupt error.
  if (status && view.Bitmap().IsEmpty()) status = MakeError(ErrorCode::Corrupt, "the reader produced no image");
  if (status) status = ApplyOrientationAfterRead(view.Bitmap(), params);
  return status;
}

}  // namespace

QImage LoadReducedImage(const std::string& path, QSize box, QString& error, std::uint64_t maxPixels) {
  TImgView view;
  view.IO.MaxPixels = maxPixels;
  TImgIOParams& params = view.IO.Params;
  params.JPEG_Scale = 0;  // the smallest scale that still covers the box
  params.Width = box.width();
  params.Height = box.height();
  const int code = DetectFileFormat(path, false);
  // ftUnknown means the content matched no known format, so the ordinary load decides.
  Status read = code != ftUnknown ? LoadAsFormat(view, path, code, maxPixels) : view.LoadImageFile(path);
  if (!read) {
    error = QString::fromStdString(read.error().message);
    return {};
  }
  if (view.Bitmap().IsEmpty()) {
    error = "the file holds no image";
    return {};
  }
  QImage image = ToQImage(view.Bitmap());
  if (params.DpiX > 0 && params.DpiY > 0 && params.DpiX != params.DpiY) {
    // Rows are rescaled by DpiX/DpiY. For example, DpiX 300, DpiY 150 and 100 rows give
    // 100·300/150 = 200 rows. The long long product keeps large heights from overflowing int, and
    // max(1) keeps a tiny ratio from giving zero rows.
    const int squareHeight = std::max(1, static_cast<int>(static_cast<long long>(image.height()) * params.DpiX / params.DpiY));
    image = image.scaled(image.width(), squareHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // This step only shrinks, never enlarges. For example, with a box of 100x80 the limit is
  // 200x160, and a 500x200 image becomes 200x80 with its aspect kept.
  const QSize keep = box * 2;
  if (image.width() > keep.width() || image.height() > keep.height())
    image = image.scaled(keep, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace rasterra
