/*
 * Builds the parameter record's defaults and resets it between files. A new record stamps the
 * Targa date with today's local midnight. ResetFileDescription starts from a fresh record and
 * copies back only reader inputs and encoder settings. ClearMetadata empties the metadata blocks,
 * lists and warning counters. DescribeAsUpright rewrites sides and resolutions as an upright image
 * would have them.
 */
#include "imaging/io_params.h"

#include <ctime>
#include <utility>

namespace rasterra {

TImgDateTime TodayAtMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Only the date fields are copied; hour, minute and second keep their zero defaults.
  localtime_r(&now, &local);
  TImgDateTime d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  return d;
}

TImgIOParams::TImgIOParams() { TGA_Date = TodayAtMidnight(); }

// A fresh record replaces every field, so TGA_Date becomes today again.
void TImgIOParams::ResetToDefaults() { *this = TImgIOParams(); }

void TImgIOParams::ResetFileDescription() {
  // Fields not copied below, including FileName and FileType, return to their defaults.
  TImgIOParams fresh;
  // Reader inputs.
  fresh.Width = Width;
  fresh.Height = Height;
  fresh.NativePixelFormat = NativePixelFormat;
  fresh.EnableAdjustOrientation = EnableAdjustOrientation;
  fresh.JPEG_Scale = JPEG_Scale;
  fresh.JPEG_DCTMethod = JPEG_DCTMethod;
  fresh.BMP_UseAlpha = BMP_UseAlpha;
  // Encoder settings that no reader sets.
  fresh.JPEG_Quality = JPEG_Quality;
  fresh.JPEG_ChromaSubsampling = JPEG_ChromaSubsampling;
  fresh.JPEG_OptimalHuffman = JPEG_OptimalHuffman;
  fresh.JPEG_Smooth = JPEG_Smooth;
  fresh.PNG_Filter = PNG_Filter;
  fresh.PNG_Compression = PNG_Compression;
  fresh.TIFF_JPEGQuality = TIFF_JPEGQuality;
  fresh.TIFF_JPEGColorSpace = TIFF_JPEGColorSpace;
  fresh.TIFF_DeflateLevel = TIFF_DeflateLevel;
  fresh.TIFF_StripCount = TIFF_StripCount;
  // What a file does not tell stays as asked; a reader that learns it from
  // the file (lossless, depth, chroma) replaces it.
  fresh.WEBP_Quality = WEBP_Quality;
  fresh.WEBP_Lossless = WEBP_Lossless;
  fresh.WEBP_Method = WEBP_Method;
  fresh.AVIF_Quality = AVIF_Quality;
  fresh.AVIF_Speed = AVIF_Speed;
  fresh.AVIF_Depth = AVIF_Depth;
  fresh.AVIF_Chroma = AVIF_Chroma;
  fresh.JXL_Distance = JXL_Distance;
  fresh.JXL_Effort = JXL_Effort;
  fresh.JXL_Lossless = JXL_Lossless;
  fresh.HEIC_Quality = HEIC_Quality;
  *this = std::move(fresh);
}

void TImgIOParams::ClearMetadata() {
  IccProfile.clear();
  ExifData.clear();
  IptcData.clear();
  XmpData.clear();
  EXIF_XResolution = 0.0;
  EXIF_YResolution = 0.0;
  EXIF_ResolutionUnit = 0;
  EXIF_Orientation = 0;
  JPEG_MarkerList.clear();
  GIF_Comments.clear();
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
  WarningCount = 0;
  LastWarning = 0;
}

void DescribeAsUpright(TImgIOParams& params) {
  const int orientation = params.EXIF_Orientation;
  if (orientation < 2 || orientation > 8) return;
  // Orientations 5 to 8 transpose the image, so the sides and the two resolutions swap.
  // Orientations 2 to 4 only flip or turn it half round, so the sides stay.
  if (orientation >= 5) {
    std::swap(params.Width, params.Height);
    std::swap(params.OriginalWidth, params.OriginalHeight);
    std::swap(params.DpiX, params.DpiY);
  }
  // Marked upright so the record is not turned a second time.
  params.EXIF_Orientation = 1;
}

}  // namespace rasterra
