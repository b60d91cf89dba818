#include "imaging/io_params.h"

#include <ctime>

namespace rasterra {

TImgDateTime TodayAtMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  TImgDateTime d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  return d;
}

TImgIOParams::TImgIOParams() { TGA_Date = TodayAtMidnight(); }

void TImgIOParams::ResetToDefaults() { *this = TImgIOParams(); }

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

}  // namespace rasterra
