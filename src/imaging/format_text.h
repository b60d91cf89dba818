#pragma once

#include <string>

#include "imaging/io_params.h"

namespace rasterra {

/// Display text of the record's format: name, suggested extension and suffix.
std::string FileTypeText(const TImgIOParams& params);

/// The format's name and extension alone, such as "JPEG Bitmap (JPEG)";
/// empty for an unknown code.
std::string FormatNameText(int fileType);

/// Number of colours for a pixel depth ("256", "16 Million", "Unknown").
std::string ColorCountText(int bitsPerPixel);

}  // namespace rasterra
