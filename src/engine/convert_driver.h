#pragma once

#include <string>

namespace rasterra {

class IRunProgress;
class IStatusLog;
class InputList;
class TImageVect;
class TImgView;
struct TGlobalVars;

/// What a run did, row by row.
struct ConvertStats {
  int converted = 0;
  int failed = 0;  // rows not converted, also those a cancel left out
  bool cancelled = false;
};

inline constexpr const char* kConversionCancelled = "Conversion cancelled.";

/// The views a conversion works in: the source view that each file is read
/// into, and the destination view that holds the working image.
struct ConversionViews {
  TImgView& source;
  TImageVect& dest;
  /// The source view shows each file while it is converted (the desktop
  /// preview). When nothing shows it, the image is moved into the
  /// destination instead of copied, and the next file is read into the
  /// source view on a second thread while the current one is converted (the
  /// source's progress callback, if set, then runs on that thread).
  bool keepSourceImage = true;
};

/// Converts every row of `list` into one output file of the chosen output
/// format, applying the enabled effects, and logs every step. A failing row
/// is logged and the run goes on with the next one. A cancel asked through
/// `progress` stops the run before the next row.
ConvertStats ConvertFiles(const InputList& list, const TGlobalVars& vars, ConversionViews views, IStatusLog& log,
                          IRunProgress& progress);

}  // namespace rasterra
