#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/globals.h"

namespace rasterra {

/// One preview: the file and the settings it is previewed with.
struct PreviewRequest {
  std::string path;
  TGlobalVars vars;
};

/// The steps a preview reports progress for.
enum class PreviewPhase { Reading, Effects, Encoding };

/// What a preview made, ready for the window.
struct PreviewResult {
  bool cancelled = false;
  QImage before;
  QString readError;  // empty when the file was read
  std::int64_t fileBytes = -1;
  QImage after;       // the effects' result, before the output format is prepared
  QString effectsError;
  QImage encoded;     // the output file read back
  QString encodeError;
  std::int64_t encodedBytes = -1;
  QSize outputSize;
  QString outputColors;  // "16", "16 Million"
  QString outputFormat;  // "PNG"
};

using PreviewProgress = std::function<void(PreviewPhase phase, int percent)>;

/// Reads the file, applies the effect chain over the preview's background
/// and encodes the result as a conversion would write it. Runs on a worker
/// thread; `cancel` stops it between steps and stops a read in progress.
PreviewResult RunPreviewJob(const PreviewRequest& request, const std::atomic<bool>& cancel,
                            const PreviewProgress& progress);

}  // namespace rasterra
