#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

/// What a name template may put into an output's name.
struct NameFields {
  std::string name;    // the source's file name without its extension
  std::string ext;     // the source's extension without the dot
  std::string folder;  // the name of the folder the source is in
  int number = 0;      // the row's place in the list, from 1
  /// The output image's size; -1 while it is not known yet (the run's
  /// planning, before any file is read).
  int width = -1;
  int height = -1;
  /// When the picture was taken (EXIF), else the source's modification time;
  /// -1 while it is not known yet.
  std::time_t date = -1;
};

/// An output name template such as "{date:%Y-%m-%d}_{name}_{n:4}": literal
/// text and the fields {name}, {ext}, {n} (or {n:WIDTH}, zero-padded), {w},
/// {h}, {date} (or {date:FORMAT}, strftime, default "%Y-%m-%d") and {folder}.
class NameTemplate {
 public:
  /// Checks and splits `text`; the error names the bad field or brace.
  static Result<NameTemplate> Parse(const std::string& text);

  /// The output's base name (without extension). Fields not known yet give
  /// "?", so names that differ only in them look alike. A "/" from a field
  /// value becomes "-": the template names files, never folders.
  std::string Render(const NameFields& fields) const;

  bool UsesSize() const { return m_usesSize; }
  bool UsesDate() const { return m_usesDate; }

 private:
  enum class Kind { kText, kName, kExt, kNumber, kWidth, kHeight, kDate, kFolder };
  struct Part {
    Kind kind = Kind::kText;
    std::string text;  // the literal text, or the date format
    int width = 0;     // zero-padded width of {n:WIDTH}
  };
  std::vector<Part> m_parts;
  bool m_usesSize = false;
  bool m_usesDate = false;
};

}  // namespace rasterra
