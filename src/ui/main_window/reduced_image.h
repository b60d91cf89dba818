#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <string>

#include "imaging/image_limits.h"

namespace rasterra {

/// Reads a file reduced to fit `box`: JPEG at the smallest DCT scale that
/// still covers the box, pixels made square, upright by the file's
/// orientation, and kept at no more than twice the box so that it stays sharp
/// on dense screens. The content picks the reader, whatever the extension
/// says; an image above `maxPixels` (0: no limit) is refused before its
/// pixels are taken. Returns a null image with `error` set when the file
/// cannot be read. Runs on any thread.
QImage LoadReducedImage(const std::string& path, QSize box, QString& error,
                        std::uint64_t maxPixels = kDefaultMaxPixels);

}  // namespace rasterra
