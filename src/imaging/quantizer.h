#pragma once

#include "imaging/bitmap.h"

namespace rasterra {

/// Builds a palette of a given size for one bitmap and maps colours to it.
class TImgQuantizer;

}  // namespace rasterra
