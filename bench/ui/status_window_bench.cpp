// The status window under a flood of log lines: a worker hands it the log
// of a 20 000-row run as fast as it can, while a timer on the GUI thread
// measures how long the thread went without getting to its events. Prints
// the longest block, which must stay under 50 ms, and the time "Show only
// errors" takes over the whole log. The block is given twice: as wall time
// between two heartbeats, and as the GUI thread's own CPU time between
// them, which leaves out the time a busy machine keeps the thread waiting.
//
//   status_window_bench [rows]     (QT_QPA_PLATFORM=offscreen without a display)
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/gui_stall_meter.h"
#include "ui/run/log_feed.h"
#include "ui/run/status_window.h"

namespace {

// The lines the driver logs for one row, an error every 50 rows.
void LogRow(rasterra::LogFeed& feed, int row) {
  const std::string name = "/home/user/Pictures/batch/img" + std::to_string(row);
  feed.AddLine("Reading " + name + ".png ...");
  if (row % 50 == 49) {
    feed.AddLine("Error reading img" + std::to_string(row) + ".png ...");
    feed.AddDetail("img" + std::to_string(row) + ".png: PNG: IDAT stream ends early");
    feed.AddLine("");
    return;
  }
  for (const char* line : {"FileType: PNG ...", "Dimensions: 16 x 16 pixels ...", "DPI: 96 ...",
                           "Color: 16 Million colors ...", "BitsPerSample: 8 ...", "SamplesPerPixel: 3 ...",
                           "ColorMapCount: 0 ..."})
    feed.AddLine(line);
  feed.AddLine("Writing /home/user/Pictures/out/img" + std::to_string(row) + ".jpg ...");
  feed.AddLine("File written sucessfully ...");
  feed.AddLine("");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

  rasterra::TfrmStatus status;
  rasterra::LogFeed feed(status);
  status.BeginRun(rows);

  rasterra::bench::GuiStallMeter stalls;
  std::atomic<bool> producing{true};
  stalls.Start();
  std::thread worker([&] {
    for (int row = 0; row < rows; ++row) {
      LogRow(feed, row);
      feed.SetRowsDone(row + 1);
    }
    producing = false;
  });
  // Runs the events until the worker is done and everything is shown.
  while (producing || status.Lines().size() < 1) QApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  QTimer drained;
  QEventLoop wait;
  QObject::connect(&drained, &QTimer::timeout, [&] {
    const int expected = rows * 11 - (rows / 50) * 8;
    if (status.Lines().size() >= expected) wait.quit();
  });
  drained.start(1);
  wait.exec();
  const qint64 total = stalls.Stop();

  status.EndRun(true, "summary");
  QElapsedTimer filter;
  filter.start();
  status.OnlyErrorsBox()->click();
  QApplication::processEvents();
  const qint64 filterMs = filter.elapsed();

  std::printf("rows %d, log lines %lld, shown after %lld ms\n", rows, static_cast<long long>(status.Lines().size()),
              static_cast<long long>(total));
  std::printf("longest GUI-thread block: %lld ms of CPU time, %lld ms wall time (heartbeat every 5 ms; limit 50 ms)\n",
              static_cast<long long>(stalls.LongestCpuMs()), static_cast<long long>(stalls.LongestWallMs()));
  std::printf("\"Show only errors\" over the whole log: %lld ms\n", static_cast<long long>(filterMs));
  return stalls.LongestCpuMs() < 50 ? 0 : 1;
}
