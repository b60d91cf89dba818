#include "ui/main_window/selection_info.h"

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include "effects/exif_orientation.h"
#include "effects/image_view.h"
#include "imaging/format_detect.h"
#include "imaging/format_registry.h"
#include "imaging/format_text.h"
#include "imaging/mapped_file.h"
#include "imaging/metadata/photo_summary.h"
#include "ui/image_view/image_conversion.h"

namespace rasterra {

namespace {

// Reads with the reader of a format code, whatever the extension says.
Status LoadAsFormat(TImgView& view, const std::string& path, int code) {
  const TImgFileFormatInfo* info = FindFormatByCode(code);
  if (!info || !info->Reader) return view.LoadImageFile(path);
  auto file = MappedFile::Open(path);
  if (!file) return file.error();
  TImgIOParams& params = view.IO.Params;
  params.ClearMetadata();
  params.FileType = code;
  ByteReader in = file->Reader();
  Status status = info->Reader(in, view.Bitmap(), params, view.IO.Progress, ReadOptions{});
  if (status && view.Bitmap().IsEmpty()) status = MakeError(ErrorCode::Corrupt, "the reader produced no image");
  if (status) status = ApplyOrientationAfterRead(view.Bitmap(), params);
  return status;
}

// The reduced image; null with `error` set when the file cannot be read.
QImage ReducedPreview(const std::string& path, QSize box, QString& error) {
  TImgView view;
  TImgIOParams& params = view.IO.Params;
  params.JPEG_Scale = 0;  // the smallest scale that still covers the box
  params.Width = box.width();
  params.Height = box.height();
  const int code = DetectFileFormat(path, false);
  Status read = code != ftUnknown ? LoadAsFormat(view, path, code) : view.LoadImageFile(path);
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
    const int squareHeight = std::max(1, static_cast<int>(static_cast<long long>(image.height()) * params.DpiX / params.DpiY));
    image = image.scaled(image.width(), squareHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Kept at twice the box so that the preview stays sharp on dense screens.
  const QSize keep = box * 2;
  if (image.width() > keep.width() || image.height() > keep.height())
    image = image.scaled(keep, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

TSelectionInfo SelectionInfoTexts(const std::string& fileName, const TImgIOParams& params) {
  TSelectionInfo info;
  info.name = "File Name: " + QString::fromStdString(fileName);
  info.type = "File Type: " + QString::fromStdString(FileTypeText(params));
  info.dimensions = QString("Dimensions: %1 x %2 Pixels").arg(params.Width).arg(params.Height);
  info.color = "Color: " + QString::fromStdString(ColorCountText(params.BitsPerSample * params.SamplesPerPixel)) +
               " Colors";
  info.colorMapCount = QString("Color Map Count: %1").arg(params.ColorMapCount());
  const TImgPhotoSummary photo = SummarizePhoto(params);
  QStringList lines;
  if (!photo.camera.empty()) lines << "Camera: " + QString::fromStdString(photo.camera);
  if (!photo.lens.empty()) lines << "Lens: " + QString::fromStdString(photo.lens);
  if (!photo.dateTaken.empty()) lines << "Date Taken: " + QString::fromStdString(photo.dateTaken);
  if (!params.ExifData.empty()) lines << (photo.hasGps ? "GPS: present" : "GPS: none");
  if (!params.IccProfile.empty())
    lines << "Color Profile: " + (photo.profileName.empty() ? QString("unnamed") : QString::fromStdString(photo.profileName));
  info.photo = lines.join('\n');
  return info;
}

TSelectionInfo LoadSelectionInfo(const std::string& path, const std::string& fileName, QSize box) {
  TImgIO io;
  const Status params = io.LoadFileParams(path);
  TSelectionInfo info = SelectionInfoTexts(fileName, io.Params);
  info.path = QString::fromStdString(path);
  info.preview = ReducedPreview(path, box, info.error);
  if (info.error.isEmpty() && !params) info.error = QString::fromStdString(params.error().message);
  return info;
}

SelectionInfoLoader::SelectionInfoLoader(QSize box, QObject* parent) : QObject(parent), m_box(box) {
  connect(&m_watcher, &QFutureWatcher<TSelectionInfo>::finished, this, &SelectionInfoLoader::Done);
}

SelectionInfoLoader::~SelectionInfoLoader() { m_watcher.waitForFinished(); }

void SelectionInfoLoader::Request(const std::string& path, const std::string& fileName) {
  if (m_watcher.isRunning()) {
    m_next = Ask{path, fileName};
    m_wanted = false;
    return;
  }
  Start({path, fileName});
}

void SelectionInfoLoader::Cancel() {
  m_next.reset();
  m_wanted = false;
}

void SelectionInfoLoader::Start(const Ask& ask) {
  m_wanted = true;
  m_watcher.setFuture(QtConcurrent::run(LoadSelectionInfo, ask.path, ask.fileName, m_box));
}

void SelectionInfoLoader::Done() {
  if (m_wanted) emit Loaded(m_watcher.result());
  m_wanted = false;
  if (m_next) {
    Ask next = *m_next;
    m_next.reset();
    Start(next);
  }
}

}  // namespace rasterra
