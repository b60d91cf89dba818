/*
 * Builds the info panel's contents for one file and loads them off the GUI thread.
 * SelectionInfoTexts turns read parameters into label texts, and LoadSelectionInfo adds the
 * reduced preview; SelectionInfoLoader runs that through QtConcurrent. The loader keeps one load
 * running and remembers only the latest request that arrives meanwhile. m_wanted marks whether the
 * running result is still wanted. Done runs when the watcher finishes, emits a wanted result, then
 * starts the remembered request.
 */
#include "ui/main_window/selection_info.h"

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include "imaging/format_text.h"
#include "imaging/image_io.h"
#include "imaging/metadata/photo_summary.h"
#include "ui/main_window/reduced_image.h"

namespace rasterra {

TSelectionInfo SelectionInfoTexts(const std::string& fileName, const TImgIOParams& params) {
  TSelectionInfo info;
  info.name = "File Name: " + QString::fromStdString(fileName);
  info.type = "File Type: " + QString::fromStdString(FileTypeText(params));
  info.dimensions = QString("Dimensions: %1 x %2 Pixels").arg(params.Width).arg(params.Height);
  // The count comes from bits per pixel, e.g. 8 bits × 3 samples = 24.
  info.color = "Color: " + QString::fromStdString(ColorCountText(params.BitsPerSample * params.SamplesPerPixel)) +
               " Colors";
  info.colorMapCount = QString("Color Map Count: %1").arg(params.ColorMapCount());
  const TImgPhotoSummary photo = SummarizePhoto(params);
  QStringList lines;
  if (!photo.camera.empty()) lines << "Camera: " + QString::fromStdString(photo.camera);
  if (!photo.lens.empty()) lines << "Lens: " + QString::fromStdString(photo.lens);
  if (!photo.dateTaken.empty()) lines << "Date Taken: " + QString::fromStdString(photo.dateTaken);
  // Files without Exif data get no GPS line at all, rather than "GPS: none".
  if (!params.ExifData.empty()) lines << (photo.hasGps ? "GPS: present" : "GPS: none");
  if (!params.IccProfile.empty())
    lines << "Color Profile: " + (photo.profileName.empty() ? QString("unnamed") : QString::fromStdString(photo.profileName));
  info.photo = lines.join('\n');
  return info;
}

TSelectionInfo LoadSelectionInfo(const std::string& path, const std::string& fileName, QSize box) {
  TImgIO io;
  const Status params = io.LoadFileParams(path);
  // Labels are filled from whatever the parameters hold, even when LoadFileParams failed.
  TSelectionInfo info = SelectionInfoTexts(fileName, io.Params);
  info.path = QString::fromStdString(path);
  info.preview = LoadReducedImage(path, box, info.error);
  // A preview error wins; the parameter error is reported only when the preview decoded.
  if (info.error.isEmpty() && !params) info.error = QString::fromStdString(params.error().message);
  return info;
}

SelectionInfoLoader::SelectionInfoLoader(QSize box, QObject* parent) : QObject(parent), m_box(box) {
  connect(&m_watcher, &QFutureWatcher<TSelectionInfo>::finished, this, &SelectionInfoLoader::Done);
}

// Waits so the worker never finishes after the watcher it reports to is gone.
SelectionInfoLoader::~SelectionInfoLoader() { m_watcher.waitForFinished(); }

void SelectionInfoLoader::Request(const std::string& path, const std::string& fileName) {
  if (m_watcher.isRunning()) {
    // The new request replaces any waiting one, and the running result is marked unwanted, so only
    // the last file asked for is reported.
    m_next = Ask{path, fileName};
    m_wanted = false;
    return;
  }
  Start({path, fileName});
}

void SelectionInfoLoader::Cancel() {
  // The running load is not stopped; its result is just not emitted.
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
