/*
 * Runs one conversion preview off the GUI thread. It reads the source, converts its colours,
 * applies the effect chain, then encodes the output and decodes it again. Along the way it fills a
 * PreviewResult with images, byte counts, size, colours and format. Each stage gets a progress
 * callback; the reading stage's callback can also abort the reader. The first failing stage sets
 * its own error field and ends the run. RunPreviewJob turns any exception into a read error.
 */
#include "ui/preview/preview_job.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <iterator>
#include <unordered_set>

#include "effects/effect_chain.h"
#include "effects/text_object.h"
#include "engine/output_preview.h"
#include "engine/photo_output.h"
#include "imaging/format_text.h"
#include "ui/image_view/image_conversion.h"

namespace rasterra {

namespace {

// What the "After" view merges a watermark onto.
constexpr TRGB kPreviewBackground{43, 48, 64};

QString Message(const Error& error) { return QString::fromStdString(error.message); }

// Distinct colours of an image that holds at most 256 of them.
int DistinctColors(const TImgBitmap& image) {
  // Palette images use a 256-flag table. Other formats pack the first three bytes of each pixel
  // into a key, stepping past the fourth byte of pf32RGB.
  if (image.PixelFormat() == pf8p) {
    bool used[256] = {};
    for (int y = 0; y < image.Height(); ++y) {
      const std::uint8_t* row = image.ScanLine(y);
      for (int x = 0; x < image.Width(); ++x) used[row[x]] = true;
    }
    return static_cast<int>(std::count(std::begin(used), std::end(used), true));
  }
  const int bytesPerPixel = image.PixelFormat() == pf32RGB ? 4 : 3;
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* pixel = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x, pixel += bytesPerPixel)
      colours.insert(std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16);
  }
  return static_cast<int>(colours.size());
}

// A palette file tells the colours it uses (a 16-colour GIF still stores an
// 8-bit table); other files their depth's count.
QString ColorsText(const TImgBitmap& image, const TImgIOParams& params) {
  const int bitsPerPixel = params.BitsPerSample * params.SamplesPerPixel;
  const TImgPixelFormat format = image.PixelFormat();
  // For example, a 4-bit file decoded to pf8p with 12 colours in use shows "12". A 1-bit or 24-bit
  // file shows its depth's count instead.
  const bool palette = bitsPerPixel > 1 && bitsPerPixel <= 8 && params.SamplesPerPixel == 1 &&
                       (format == pf8p || format == pf24RGB || format == pf32RGB);
  if (!palette) return QString::fromStdString(ColorCountText(bitsPerPixel));
  return QString::number(DistinctColors(image));
}

// The reader stops at its next row once the preview is cancelled.
std::function<void(int)> PhaseProgress(PreviewPhase phase, const PreviewProgress& progress,
                                       const std::atomic<bool>& cancel, std::uint8_t* abortFlag) {
  // progress and cancel are captured by reference, so they must outlive every call of the
  // callback.
  return [phase, &progress, &cancel, abortFlag](int percent) {
    // With a null abortFlag, a cancel only takes effect after the stage returns.
    if (cancel && abortFlag) *abortFlag = 1;
    if (progress) progress(phase, percent);
  };
}

void Encode(const TImgView& before, const TImageVect& after, const PreviewRequest& request,
            const std::atomic<bool>& cancel, const PreviewProgress& progress, PreviewResult& result) {
  TOutputPreview output;
  const Status encoded = EncodeOutputPreview(before, after, request.vars, output,
                                             PhaseProgress(PreviewPhase::Encoding, progress, cancel, nullptr));
  if (!encoded) {
    result.encodeError = Message(encoded.error());
    return;
  }
  const TImgIOParams& params = output.decoded.IO.Params;
  result.encodedBytes = static_cast<std::int64_t>(output.bytes.size());
  result.outputSize = QSize(output.decoded.Bitmap().Width(), output.decoded.Bitmap().Height());
  result.outputColors = ColorsText(output.decoded.Bitmap(), params);
  // This drops the first character and upper-cases the rest, so ".png" would give "PNG".
  result.outputFormat = QString::fromStdString(OutputExtensionOf(request.vars.OutputFormat)).mid(1).toUpper();
  result.encoded = ToQImage(output.decoded.Bitmap());
}

PreviewResult RunSteps(const PreviewRequest& request, const std::atomic<bool>& cancel,
                       const PreviewProgress& progress) {
  PreviewResult result;
  const QString path = QString::fromStdString(request.path);
  // A missing file gives 0 bytes here.
  result.fileBytes = QFileInfo(path).size();

  TImgView before;
  before.IO.MaxPixels = PixelLimitOf(request.vars);
  before.IO.Params.EnableAdjustOrientation = request.vars.AutoOrient;
  before.IO.Progress.Callback = PhaseProgress(PreviewPhase::Reading, progress, cancel, &before.IO.Aborting);
  const Status read = before.LoadImageFile(request.path);
  // Cancel is checked before the read status, so a cancelled read reports no error.
  result.cancelled = cancel;
  if (result.cancelled) return result;
  if (!read) {
    result.readError = Message(read.error());
    return result;
  }
  // The colours a conversion starts from: sRGB where the profile will not
  // travel with the output.
  TImgPhotoMetadata photo = PhotoMetadataOf(before.IO.Params);
  (void)MatchOutputColours(before.Bitmap(), photo, request.vars, OutputExtensionOf(request.vars.OutputFormat));
  result.before = ToQImage(before.Bitmap());

  TImageVect after;
  after.Processor.OnProgress = PhaseProgress(PreviewPhase::Effects, progress, cancel, nullptr);
  // If the copy fails, the effects are skipped and the failure is reported as an effects error.
  Status effects = after.CopyFrom(before);
  after.BackgroundColor = kPreviewBackground;
  if (effects) effects = ApplyEffectChain(after, before, request.vars);
  result.cancelled = cancel;
  if (result.cancelled) return result;
  if (!effects) {
    result.effectsError = Message(effects.error());
    return result;
  }
  result.after = ToQImage(after.Bitmap());

  // Encode records its own error; cancellation is noted afterwards, so a finished encode may still
  // be marked cancelled.
  Encode(before, after, request, cancel, progress, result);
  result.cancelled = cancel;
  return result;
}

}  // namespace

PreviewResult RunPreviewJob(const PreviewRequest& request, const std::atomic<bool>& cancel,
                            const PreviewProgress& progress) {
  // Nothing may escape to the GUI thread that takes the result.
  try {
    return RunSteps(request, cancel, progress);
  } catch (const std::exception& error) {
    PreviewResult result;
    // Any std::exception, from whatever stage, is reported as a read error with no images.
    result.readError = QString::fromUtf8(error.what());
    return result;
  }
}

}  // namespace rasterra
