#pragma once

#include "effects/text_object.h"
#include "imaging/result.h"

namespace rasterra {

/// Draws one text object into the pf24RGB `image`. The object is drawn into a
/// colour plane (filled with the text colour) and an alpha plane (holding the
/// object's transparency wherever it paints), at twice the size when
/// `antialias` is set; the soft shadow is cast there; then the region of the
/// box, less its outer pixel and plus the shadow margin, is reduced with the
/// fixed-point linear method and blended onto the image.
Status RenderTextObject(TImgBitmap& image, const TImgVectObject& object, TTextWorkImage& work,
                        bool antialias);

}  // namespace rasterra
