/*
 * Keeps text-box corners set through the setters within ±2^28 and draws a view's text objects into
 * its image. Corners are inclusive, so the width and height setters put Right and Bottom at Left +
 * width - 1 and Top + height - 1. SetLeft and SetTop read the size before moving the corner, then
 * restore it. RenderObjectsIntoImage draws the objects in list order, later over earlier, through
 * one shared work image, and stops at the first failing object.
 */
#include "effects/text_object.h"

#include <algorithm>

#include "effects/text_layout.h"
#include "effects/text_render.h"

namespace rasterra {
namespace {

// Box corners stay far inside int, so widths and doubled coordinates cannot overflow.
constexpr long long kCornerLimit = 1 << 28;

int ClampCorner(long long v) { return static_cast<int>(std::clamp(v, -kCornerLimit, kCornerLimit)); }

}  // namespace

void TImgVectObject::SetWidth(int width) {
  // Width 100 at Left 10 gives Right 109.
  Right = ClampCorner(static_cast<long long>(Left) + width - 1);
}

void TImgVectObject::SetHeight(int height) {
  Bottom = ClampCorner(static_cast<long long>(Top) + height - 1);
}

void TImgVectObject::SetLeft(int left) {
  const int width = Width();
  Left = ClampCorner(left);
  SetWidth(width);
}

void TImgVectObject::SetTop(int top) {
  const int height = Height();
  Top = ClampCorner(top);
  SetHeight(height);
}

void TImgVectObject::SetText(const std::string& utf8) {
  Text = Utf8ToUtf32(utf8);
  // CR LF line ends thereby become single line feeds.
  Text.erase(std::remove(Text.begin(), Text.end(), U'\r'), Text.end());
}

int TImageVect::AddObject() {
  m_objects.push_back(m_template);
  return ObjectCount() - 1;
}

Status TImageVect::RenderObjectsIntoImage(bool antialias, bool convertTo24) {
  TImgBitmap& image = Bitmap();
  if (image.IsEmpty() || m_objects.empty()) return Ok();
  if (image.PixelFormat() != pf24RGB) {
    if (!convertTo24)
      return MakeError(ErrorCode::Unsupported, std::string("text objects draw only into pf24RGB, not ") +
                                                   PixelFormatName(image.PixelFormat()));
    if (!image.ConvertToPixelFormat(pf24RGB))
      return MakeError(ErrorCode::OutOfMemory, "cannot convert the image to pf24RGB for text");
  }
  for (const TImgVectObject& object : m_objects)
    RASTERRA_TRY(RenderTextObject(image, object, m_work, antialias));
  return Ok();
}

}  // namespace rasterra
