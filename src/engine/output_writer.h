#pragma once

#include <string>

#include "imaging/result.h"

namespace rasterra {

class TImgIO;

/// Writes the I/O object's image to `path` through a temporary file in the
/// same folder, renamed over `path` only when the writer succeeded: a failed
/// or stopped write leaves an existing file untouched and no partial file.
Status WriteOutputFile(TImgIO& io, const std::string& path);

}  // namespace rasterra
