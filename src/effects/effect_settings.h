#pragma once

#include <string>

namespace rasterra {

/// The effect fields of the settings record with their start-up values.
/// The engine's settings record derives from this; nothing here is persisted.
struct TEffectSettings {
  bool ResizeEnabled = false;
  bool FlipEnabled = false;
  bool RotateEnabled = false;
  bool WatermarkImageEnabled = false;
  bool WatermarkTextEnabled = false;
  int ResampleFilter = 5;  // rfLanczos3
  bool ResizeInPixels = true;
  bool ResizeInPercentage = false;
  bool ResizeOneSide = false;
  int NewWidth = 0;
  int NewHeight = 0;
  int ResizePercentage = 0;
  int PredefinedSide = 0;  // 0 width, 1 height, 2 long side, 3 short side
  int OneSidePixels = 0;
  /// Resize: a JPEG is decoded at the smallest DCT scale still twice the
  /// target size, and resampled from there.
  bool FastDownscale = false;
  bool FlipHorizontally = false;
  bool FlipVertically = false;
  bool RotateMinus90 = false;
  bool Rotate90 = false;
  bool Rotate180 = false;
  std::string WatermarkImageFile = "logo.png";
  int WatermarkImageTransparency = 255;
  int WatermarkImagePosition = 8;  // index of the nine anchors, 8 = bottom right
  int WatermarkImageXOffset = 0;
  int WatermarkImageYOffset = 0;
  int WatermarkImageWidth = 0;   // measured by the effects dialog, kept by resets
  int WatermarkImageHeight = 0;
  std::string WatermarkText = "Copyright by YourName, all rights reserved.";
  bool TextAlignLeft = true;
  bool TextAlignCenter = false;
  bool TextAlignRight = false;
  bool TextShadow = false;
  bool TextBackground = false;
  std::string TextBackgroundColor = "clRed";
  std::string TextFontName = "Verdana";
  int TextFontSize = 15;  // points
  std::string TextFontColor = "clWhite";
  int TextFontStyle = 1;  // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
  int TextPosition = 8;
  int TextXOffset = 0;
  int TextYOffset = 0;
  int TextWidth = 500;
  int TextHeight = 50;
  int TextTransparency = 255;
  /// Images the resize would make larger on either side keep their size.
  bool ResizeNoEnlarge = false;
  /// NewWidth x NewHeight is a box the image is fitted into, keeping its proportions.
  bool ResizeFitInBox = false;
  /// The image is scaled, keeping its proportions, to about ResizeMegapixels.
  bool ResizeToMegapixels = false;
  double ResizeMegapixels = 2.0;
};

/// Sets every effect field to its start-up value, except the measured
/// watermark size; the watermark file becomes "logo.png" in `executableFolder`.
inline void ResetEffectSettings(TEffectSettings& settings, const std::string& executableFolder) {
  const int keptWidth = settings.WatermarkImageWidth;
  const int keptHeight = settings.WatermarkImageHeight;
  settings = TEffectSettings{};
  settings.WatermarkImageWidth = keptWidth;
  settings.WatermarkImageHeight = keptHeight;
  std::string folder = executableFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  settings.WatermarkImageFile = folder + "logo.png";
}

}  // namespace rasterra
