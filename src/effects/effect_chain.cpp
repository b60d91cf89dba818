/*
 * Runs the effect steps on a loaded image: resize, flips, rotations, an image watermark layer,
 * then a text watermark object. Each step runs only when its setting is on, and the fixed order
 * places watermarks on the final size. Every step reports through Status, and the first error ends
 * the run. Exceptions from the imaging layer or from allocation are caught at the top, turned into
 * a single error, and any extra layers and objects are dropped.
 */
#include "effects/effect_chain.h"

#include <filesystem>
#include <new>

#include "effects/color_text.h"
#include "effects/placement.h"
#include "effects/resample.h"

namespace rasterra {
namespace {

constexpr int kScreenDpi = 96;

Status Resize(TImageVect& dest, TSourceSize source, const TEffectSettings& s) {
  auto size = ComputeTargetSize(ResizeRequestOf(s), source.width, source.height);
  if (!size) return size.error();
  // The output is held to the pixel limit of inputs, before anything is allocated.
  const std::uint64_t width = static_cast<std::uint64_t>(size->width > 0 ? size->width : source.width);
  const std::uint64_t height = static_cast<std::uint64_t>(size->height > 0 ? size->height : source.height);
  if (dest.IO.MaxPixels != 0 && width * height > dest.IO.MaxPixels)
    return MakeError(ErrorCode::LimitExceeded, "the resized image would be " + std::to_string(width) + " x " +
                                                   std::to_string(height) + " pixels, more than the limit of " +
                                                   std::to_string(dest.IO.MaxPixels));
  // The index is range-checked before it is cast to the filter enumeration.
  if (s.ResampleFilter < 0 || s.ResampleFilter >= kResampleFilterCount)
    return MakeError(ErrorCode::Unsupported,
                     "resample filter " + std::to_string(s.ResampleFilter) + " does not exist");
  return dest.Processor.Resample(size->width, size->height,
                                 static_cast<TResampleFilter>(s.ResampleFilter), false);
}

}  // namespace

TSourceSize ResizedSizeOf(const TEffectSettings& settings, int width, int height) {
  if (!settings.ResizeEnabled) return {width, height};
  auto size = ComputeTargetSize(ResizeRequestOf(settings), width, height);
  if (!size) return {width, height};
  // Example: a 0 x 600 target on an 800 x 1200 image gives 800 x 600.
  return {size->width > 0 ? size->width : width, size->height > 0 ? size->height : height};
}

namespace {

Status FlipAndRotate(TImageVect& dest, const TEffectSettings& s) {
  // Flips run before rotations. With both flip flags set, the image ends up turned half way.
  if (s.FlipEnabled) {
    if (s.FlipHorizontally) dest.Processor.Flip(0);
    if (s.FlipVertically) dest.Processor.Flip(1);
  }
  // Each rotation flag that is set turns the image once, in this order, so several settings stack.
  // The first failing turn returns at once.
  if (s.RotateEnabled) {
    if (s.RotateMinus90) RASTERRA_TRY(dest.Processor.Rotate(90, 1, -1));
    if (s.Rotate90) RASTERRA_TRY(dest.Processor.Rotate(270, 1, -1));
    if (s.Rotate180) RASTERRA_TRY(dest.Processor.Rotate(180, 1, -1));
  }
  return Ok();
}

bool FileExists(const std::string& path) {
  // The error_code overloads keep filesystem errors from throwing, and a failing exists test
  // counts as no file.
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) &&
         !std::filesystem::is_directory(path, ec);
}

Result<TRGB> ColourSetting(const std::string& text, const char* field) {
  if (auto colour = TextToColor(text)) return *colour;
  // The message names the setting, so it points at the field holding the bad text.
  return MakeError(ErrorCode::Corrupt,
                   std::string(field) + " \"" + text + "\" is not a colour");
}

Status RunChain(TImageVect& dest, TSourceSize source, const TEffectSettings& s) {
  if (s.ResizeEnabled) RASTERRA_TRY(Resize(dest, source, s));
  RASTERRA_TRY(FlipAndRotate(dest, s));
  if (s.WatermarkImageEnabled) RASTERRA_TRY(ApplyImageWatermark(dest, s));
  if (s.WatermarkTextEnabled) RASTERRA_TRY(ApplyTextWatermark(dest, s));
  return Ok();
}

}  // namespace

TResizeRequest ResizeRequestOf(const TEffectSettings& s) {
  TResizeRequest request;
  request.ResizeInPixels = s.ResizeInPixels;
  request.NewWidth = s.NewWidth;
  request.NewHeight = s.NewHeight;
  request.ResizeInPercentage = s.ResizeInPercentage;
  request.ResizePercentage = s.ResizePercentage;
  request.ResizeOneSide = s.ResizeOneSide;
  request.OneSidePixels = s.OneSidePixels;
  request.PredefinedSide = s.PredefinedSide;
  return request;
}

Status ApplyImageWatermark(TImageVect& dest, const TEffectSettings& s) {
  // A missing, empty or directory path is not an error; the step is simply skipped.
  if (!FileExists(s.WatermarkImageFile)) return Ok();
  // The anchor is computed on dest's current size, after any resize and rotation, using the
  // watermark size stored in the settings rather than one read from the file.
  const TImgPoint at = WatermarkPlacement(s.WatermarkImagePosition, dest.Bitmap().Width(),
                                          dest.Bitmap().Height(), s.WatermarkImageWidth,
                                          s.WatermarkImageHeight, s.WatermarkImageXOffset,
                                          s.WatermarkImageYOffset);
  if (!dest.AddLayer(0, 0, pf24RGB, at.x, at.y))
    return MakeError(ErrorCode::OutOfMemory, "no memory for the watermark layer");
  TImgIOParams watermarkParams;
  TImgLayer& layer = dest.Layers.Current();
  // An unreadable watermark leaves its layer empty: the merge then only
  // flattens the image.
  if (!dest.LoadIntoCurrentLayer(s.WatermarkImageFile, watermarkParams)) layer.Bitmap->Clear();
  layer.ClipToBackground = true;
  layer.Transparency = s.WatermarkImageTransparency;
  return dest.MergeLayers();
}

Status ApplyTextWatermark(TImageVect& dest, const TEffectSettings& s) {
  if (s.WatermarkText.empty()) return Ok();
  // Both colours are parsed before any object is created, so a bad colour text returns with dest
  // untouched.
  auto textColour = ColourSetting(s.TextFontColor, "TextFontColor");
  if (!textColour) return textColour.error();
  TRGB backgroundColour{};
  if (s.TextBackground) {
    auto colour = ColourSetting(s.TextBackgroundColor, "TextBackgroundColor");
    if (!colour) return colour.error();
    backgroundColour = *colour;
  }

  // A box wider or taller than the image is shrunk to it, on the same
  // anchor, so that its text is laid out inside the image instead of
  // starting (or ending) outside it and vanishing.
  const TImgSize box = FitTextBox(s.TextWidth, s.TextHeight, dest.Bitmap().Width(), dest.Bitmap().Height());
  const TImgPoint at = WatermarkPlacement(s.TextPosition, dest.Bitmap().Width(), dest.Bitmap().Height(), box.width,
                                          box.height, s.TextXOffset, s.TextYOffset);
  TImgVectObject& t = dest.NewObject();
  t.Kind = kVectKindTextBox;
  t.SetLeft(at.x);
  t.SetTop(at.y);
  t.SetWidth(box.width);
  t.SetHeight(box.height);
  t.SetText(s.WatermarkText);
  t.BorderStyle = TPenStyle::Clear;
  // Later flags win: with several set, right beats centre and centre beats left. The values
  // written are 0 for left, 2 for centre and 1 for right.
  if (s.TextAlignLeft) t.Alignment = 0;
  if (s.TextAlignCenter) t.Alignment = 2;
  if (s.TextAlignRight) t.Alignment = 1;
  t.SoftShadow.Enabled = s.TextShadow;
  if (s.TextBackground) {
    t.BoxBrushStyle = TBrushStyle::Solid;
    t.TextBrushStyle = TBrushStyle::Solid;
    t.BrushColor = backgroundColour;
  } else {
    t.BoxBrushStyle = TBrushStyle::Clear;
    t.TextBrushStyle = TBrushStyle::Clear;
  }
  // Only the low byte carries style bits; for example, 3 gives bold italic.
  const int style = s.TextFontStyle & 0xFF;
  t.Font.Name = s.TextFontName;
  t.Font.Height = FontHeightFromPoints(s.TextFontSize, kScreenDpi);
  t.Font.Bold = style & 1;
  t.Font.Italic = style & 2;
  t.Font.Underline = style & 4;
  t.Font.StrikeOut = style & 8;
  t.TextColor = *textColour;
  t.Transparency = s.TextTransparency;

  // The object exists only for this render. It is removed whether rendering succeeded or not, and
  // the status is returned afterwards.
  dest.AddObject();
  Status status = dest.RenderObjectsIntoImage(true, true);
  dest.RemoveAllObjects();
  return status;
}

Status ApplyEffectChain(TImageVect& dest, const TImgView& source, const TEffectSettings& s) {
  return ApplyEffectChain(dest, TSourceSize{source.Bitmap().Width(), source.Bitmap().Height()}, s);
}

Status ApplyEffectChain(TImageVect& dest, TSourceSize source, const TEffectSettings& s) {
  // Effects report through Status; the bitmap refuses formats and memory
  // can run out by exception. Either way the caller gets one error.
  try {
    return RunChain(dest, source, s);
  } catch (const TImgError& e) {
    // Keeping only the first layer and no objects drops whatever a failing watermark step may have
    // added.
    dest.Layers.DeleteAllButFirst();
    dest.RemoveAllObjects();
    return MakeError(ErrorCode::Unsupported, e.what());
  } catch (const std::bad_alloc&) {
    dest.Layers.DeleteAllButFirst();
    dest.RemoveAllObjects();
    return MakeError(ErrorCode::OutOfMemory, "out of memory while applying the effects");
  }
}

}  // namespace rasterra
