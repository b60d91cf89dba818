#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imaging/io_params.h"

namespace rasterra {

using ParamField = std::pair<std::string, std::string>;

/// The fields a reader of the record's FileType sets that belong to that
/// format alone (for example JPEG_ColorSpace for JPEG), as name and value text.
std::vector<ParamField> FormatSpecificFields(const TImgIOParams& params);

}  // namespace rasterra
