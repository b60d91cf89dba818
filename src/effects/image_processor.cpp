/*
 * Carries out the view's image operations on the attached bitmap. Each public method first checks
 * that a non-empty image is attached, then passes the pixels and the progress callback to a free
 * function (resampler, flip, rotate or colour reduction), and calls OnChanged only after that step
 * reported success. SettleResampleSize turns the caller's size arguments into a concrete target,
 * and Resample does nothing when that target equals the current size.
 */
#include "effects/image_processor.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "imaging/color_reduction.h"

namespace rasterra {
namespace {

// A requested side: 0 keeps the source side, other negatives (but -1, which
// the caller resolves) count as their absolute value, and at least 1.
std::int64_t SettleSide(std::int64_t requested, int sourceSide) {
  // For example, 0 gives back sourceSide and -7 gives 7; llabs cannot overflow here because every
  // caller passes an int-range value widened to 64 bits.
  if (requested == 0) return sourceSide;
  return std::max<std::int64_t>(std::llabs(requested), 1);
}

}  // namespace

bool TImgProcessor::HasImage() const {
  return m_bitmap && !m_bitmap->IsEmpty() && m_bitmap->Width() > 0 && m_bitmap->Height() > 0;
}

void TImgProcessor::Changed() {
  if (OnChanged) OnChanged();
}

Result<TTargetSize> SettleResampleSize(int newWidth, int newHeight, bool keepAspect, int srcWidth, int srcHeight) {
  const std::int64_t srcW = std::max(srcWidth, 1), srcH = std::max(srcHeight, 1);
  // A -1 width follows newHeight at the source ratio: a 400 x 300 source with newHeight 150 gives
  // 400 * 150 / 300 = 200; the clamp below keeps a zero or negative product at 1.
  std::int64_t width = newWidth == -1 ? srcW * newHeight / srcH : SettleSide(newWidth, srcWidth);
  width = std::max<std::int64_t>(width, 1);
  // Height is settled after width, so a -1 height follows the already clamped width.
  std::int64_t height = newHeight == -1 ? width * srcH / srcW : SettleSide(newHeight, srcHeight);
  height = std::max<std::int64_t>(height, 1);
  // Worked case: a 200 x 200 box on a 400 x 300 source gives fittedWidth 400 * 200 / 300 = 266,
  // which is above 200, so the height becomes 200 * 300 / 400 = 150 and the target is 200 x 150.
  if (keepAspect && newWidth > 0 && newHeight > 0) {
    // Fit inside the box, keeping the source's proportions.
    const std::int64_t fittedWidth = srcW * height / srcH;
    if (fittedWidth <= width)
      width = std::max<std::int64_t>(fittedWidth, 1);
    else
      height = std::max<std::int64_t>(width * srcH / srcW, 1);
  }
  // All arithmetic above is 64-bit, so the products cannot overflow; only the final narrowing to
  // int needs this check.
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
    return MakeError(ErrorCode::Overflow, "resample: target size overflows 32 bits");
  return TTargetSize{static_cast<int>(width), static_cast<int>(height)};
}

Status TImgProcessor::Resample(int newWidth, int newHeight, TResampleFilter filter, bool keepAspect) {
  if (!HasImage()) return Ok();
  auto size = SettleResampleSize(newWidth, newHeight, keepAspect, m_bitmap->Width(), m_bitmap->Height());
  if (!size) return size.error();
  const int width = size->width, height = size->height;
  // Returns before Changed, so a no-op resample triggers no repaint.
  if (width == m_bitmap->Width() && height == m_bitmap->Height()) return Ok();

  ResampleOptions options{OnProgress, Threads};
  RASTERRA_TRY(ResampleBitmap(*m_bitmap, *m_bitmap, width, height, filter, options));
  Changed();
  return Ok();
}

void TImgProcessor::Flip(int direction) {
  if (!HasImage()) return;
  // Any direction value other than kFlipVertical counts as horizontal.
  FlipBitmap(*m_bitmap, direction == kFlipVertical ? kFlipVertical : kFlipHorizontal);
  Changed();
}

Status TImgProcessor::Rotate(double angle, int, int) {
  // The antialias and background arguments are unnamed and never read.
  if (!HasImage() || angle == 0.0) return Ok();
  RASTERRA_TRY(RotateBitmap(*m_bitmap, angle));
  Changed();
  return Ok();
}

bool TImgProcessor::ConvertTo24Bit() {
  if (!HasImage()) return false;
  TImgProgress progress;
  progress.Callback = OnProgress;
  // The qualified name calls the free conversion function, not this member of the same name.
  const bool ok = rasterra::ConvertTo24Bit(*m_bitmap, &progress);
  if (ok) Changed();
  return ok;
}

bool TImgProcessor::ConvertTo(int colors, bool dither) {
  if (!HasImage()) return false;
  TImgProgress progress;
  progress.Callback = OnProgress;
  const bool ok = rasterra::ConvertTo(*m_bitmap, colors, dither, &progress);
  if (ok) Changed();
  return ok;
}

bool TImgProcessor::ConvertToBWOrdered() {
  if (!HasImage()) return false;
  TImgProgress progress;
  progress.Callback = OnProgress;
  const bool ok = rasterra::ConvertToBWOrdered(*m_bitmap, &progress);
  if (ok) Changed();
  return ok;
}

}  // namespace rasterra
