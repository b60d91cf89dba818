#pragma once

#include <string>

#include "imaging/pixel_format.h"

namespace rasterra {

class IRowRecorder;
class IRunProgress;
class IStatusLog;
class InputList;
class TImageVect;
class TImgView;
struct TGlobalVars;

/// The colour that merging a watermark flattens transparent areas onto: the
/// background the destination takes from the source preview, set by the
/// driver so that every front end gives the same pixels.
inline constexpr TRGB kConversionBackground{115, 115, 115};

/// What a run did, row by row.
struct ConvertStats {
  int converted = 0;
  int failed = 0;   // rows not converted, also those a cancel left out
  int skipped = 0;  // up to date (SkipExisting) or written earlier in this run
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
///
/// With `Jobs` other than 1 (0: one per core) several rows convert at once,
/// each in views of its own (these views then stay as they are, apart from
/// their background colour being copied); the result is the one converting
/// them one after another gives: the same output names and files, each row's
/// log lines together and in list order, the same counts. The log and the
/// progress are called on the calling thread only, and so is `recorder`,
/// when given, with each row's record in list order.
ConvertStats ConvertFiles(const InputList& list, const TGlobalVars& vars, ConversionViews views, IStatusLog& log,
                          IRunProgress& progress, IRowRecorder* recorder = nullptr);

}  // namespace rasterra
