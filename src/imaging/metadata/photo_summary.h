#pragma once

#include <string>

#include "imaging/io_params.h"

namespace rasterra {

/// What a photo's metadata says about it, for the info panel and `info`.
struct TImgPhotoSummary {
  std::string camera;     // make and model, the make left out when the model repeats it
  std::string lens;
  std::string dateTaken;  // as stored: "YYYY:MM:DD HH:MM:SS"
  bool hasGps = false;
  std::string profileName;  // the colour profile's description
};

/// Reads the summary from the record's EXIF block and colour profile; fields
/// the file does not state stay empty.
TImgPhotoSummary SummarizePhoto(const TImgIOParams& params);

}  // namespace rasterra
