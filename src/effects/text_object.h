#pragma once

#include <string>
#include <vector>

#include "effects/font.h"
#include "effects/image_view.h"
#include "effects/soft_shadow.h"

namespace rasterra {

/// Kind of a vector object: a multi-line text box.
inline constexpr int kVectKindTextBox = 10;

/// Fill of a box or of the characters' background.
enum class TBrushStyle { Solid, Clear };
/// Frame of a box.
enum class TPenStyle { Solid, Clear };

/// Margins in percent of the box size.
struct TImgMargins {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

/// A vector object of a view; this system uses text boxes only.
struct TImgVectObject {
  /// Box corners in image pixels, inclusive.
  int Left = 0;
  int Top = 0;
  int Right = 99;
  int Bottom = 29;
  int Kind = kVectKindTextBox;
  /// 0 (invisible) .. 255 (opaque).
  int Transparency = 255;
  TRGB TextColor{0, 0, 0};
  TRGB BrushColor{255, 255, 255};
  TBrushStyle BoxBrushStyle = TBrushStyle::Clear;
  TBrushStyle TextBrushStyle = TBrushStyle::Clear;
  TPenStyle BorderStyle = TPenStyle::Clear;
  TRGB PenColor{0, 0, 0};
  /// Lines are separated by line feeds only (see SetText).
  std::u32string Text;
  TImgFontDesc Font;
  int Alignment = 0;  // 0 left, 1 right, 2 centre
  TImgMargins Margins;
  /// Extra pixels between lines.
  int LineSpacing = 0;
  TImgVSoftShadow SoftShadow;

  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
  /// Moving a corner keeps the box's size.
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  /// Sets the text from UTF-8, dropping carriage returns.
  void SetText(const std::string& utf8);
};

/// Reusable planes of the text renderer; they live with the view.
struct TTextWorkImage {
  TImgBitmap Colour;
  TImgBitmap Alpha;
  TImgBitmap ReducedColour;
  TImgBitmap ReducedAlpha;
  TFontCache Fonts;
};

/// A view with vector objects: the object list and the new-object template
/// whose properties each added object copies.
class TImageVect : public TImgView {
 public:
  /// The new-object template (object -1).
  TImgVectObject& NewObject() { return m_template; }
  const TImgVectObject& NewObject() const { return m_template; }
  /// Appends a copy of the template; returns its index.
  int AddObject();
  void RemoveAllObjects() { m_objects.clear(); }
  int ObjectCount() const { return static_cast<int>(m_objects.size()); }
  TImgVectObject& Object(int index) { return m_objects.at(static_cast<std::size_t>(index)); }

  /// Draws every object into the working image. With `antialias` objects are
  /// drawn at twice the size and reduced; with `convertTo24` the image is
  /// turned into pf24RGB first (objects draw only into pf24RGB images).
  Status RenderObjectsIntoImage(bool antialias, bool convertTo24);

 private:
  TImgVectObject m_template;
  std::vector<TImgVectObject> m_objects;
  TTextWorkImage m_work;
};

}  // namespace rasterra
