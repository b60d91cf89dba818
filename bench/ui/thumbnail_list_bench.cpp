// The input list with thumbnails under scrolling: 20 000 rows of real small
// JPEG files, the scroll bar dragged to the bottom, then paged through to the
// middle and scrolled row by row where the thumbnails have time to arrive,
// while a timer on the GUI thread measures how long the thread went without
// getting to its events. Prints the longest block, which must stay under
// 50 ms, the longest single scroll step (its paint included), and how many
// files were decoded (few while dragging: rows scrolled away are dropped).
// The block is given as wall time and as the GUI thread's own CPU time,
// which leaves out the time a busy machine keeps the thread waiting.
//
//   thumbnail_list_bench [rows]     (QT_QPA_PLATFORM=offscreen without a display)
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_images.h"
#include "effects/image_view.h"
#include "ui/gui_stall_meter.h"
#include "ui/main_window/input_card_delegate.h"
#include "ui/main_window/input_list_model.h"
#include "ui/main_window/input_list_view.h"
#include "ui/main_window/thumbnail_loader.h"

namespace {

// Small photo-like JPEG files, each its own picture.
std::vector<std::string> WriteImages(const QString& folder, int count) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  rasterra::TImgView view;
  for (int i = 0; i < count; ++i) {
    rasterra::bench::MakeBenchPhoto(view.Bitmap(), 64 + i % 32, 48 + i % 16, static_cast<unsigned>(i + 1));
    const std::string path = (folder + QString("/img%1.jpg").arg(i, 5, 10, QChar('0'))).toStdString();
    if (!view.IO.SaveImageFile(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(2);
    }
    paths.push_back(path);
  }
  return paths;
}

// Runs the events for `ms` milliseconds.
void RunEvents(int ms) {
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

  QTemporaryDir folder;
  const std::vector<std::string> paths = WriteImages(folder.path(), rows);

  // The list as the main window builds it.
  rasterra::InputListModel model;
  rasterra::InputListView view;
  view.setModel(&model);
  auto* cards = new rasterra::InputCardDelegate(&view);
  view.setItemDelegate(cards);
  view.setUniformItemSizes(true);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setResizeMode(QListView::Adjust);
  rasterra::ThumbnailLoader thumbnails(rasterra::InputCardDelegate::ThumbnailBox());
  cards->SetThumbnails(&thumbnails);
  view.SetThumbnails(&thumbnails);
  view.resize(900, 700);
  view.show();
  model.AddFiles(paths);
  RunEvents(200);

  rasterra::bench::GuiStallMeter stalls;
  stalls.Start();

  QScrollBar* bar = view.verticalScrollBar();
  qint64 longestStep = 0;
  auto step = [&](int value, int settleMs) {
    QElapsedTimer one;
    one.start();
    bar->setValue(value);
    view.viewport()->repaint();
    longestStep = std::max(longestStep, one.elapsed());
    if (settleMs > 0)
      RunEvents(settleMs);
    else
      QApplication::processEvents();
  };
  // The scroll bar dragged from top to bottom, a page per event: most rows
  // fly past before their files could be read.
  for (int value = 0; value < bar->maximum(); value += bar->pageStep()) step(value, 0);
  step(bar->maximum(), 0);
  const int flungDecodes = thumbnails.Decodes();
  // A page at a time with a pause for the eye, from the top to the middle.
  const int middle = bar->maximum() / 2;
  for (int value = 0; value < middle; value += bar->pageStep()) step(value, 10);
  // Row by row over 400 rows: thumbnails arrive and are painted.
  const int rowHeight = rasterra::InputCardDelegate::kCardHeight;
  for (int row = 0; row < 400; ++row) step(std::min(bar->maximum(), middle + row * rowHeight / 3), 10);
  const qint64 total = stalls.Stop();
  QElapsedTimer drain;
  drain.start();
  while (!thumbnails.Idle() && drain.elapsed() < 10000) RunEvents(10);

  std::printf("rows %d, scrolled through in %lld ms\n", rows, static_cast<long long>(total));
  std::printf("files decoded: %d while the scroll bar was dragged to the bottom, %d in all\n", flungDecodes,
              thumbnails.Decodes());
  std::printf("longest scroll step with its paint: %lld ms\n", static_cast<long long>(longestStep));
  std::printf("longest GUI-thread block: %lld ms of CPU time, %lld ms wall time (heartbeat every 5 ms; limit 50 ms)\n",
              static_cast<long long>(stalls.LongestCpuMs()), static_cast<long long>(stalls.LongestWallMs()));
  return stalls.LongestCpuMs() < 50 ? 0 : 1;
}
