#pragma once

#include <ctime>
#include <string>

namespace rasterra {

struct TGlobalVars;
struct TImgIOParams;

/// What a row's output name may be made of.
struct OutputSource {
  std::string inputPath;
  /// The folder the row was found through (ending in "/"); empty for a file
  /// that was added on its own.
  std::string root;
  int number = 0;  // the row's place in the list, from 1
  /// The output image's size and the date the picture was taken; -1 while
  /// not known (see NameFields).
  int width = -1;
  int height = -1;
  std::time_t date = -1;
};

/// The folder a row's output goes into: the source's own folder, or
/// `OutputFolder`, below which `KeepFolderTree` recreates the source's folder
/// relative to its root. Ends with "/" unless it is empty (the working folder).
std::string OutputFolderFor(const TGlobalVars& vars, const std::string& inputPath, const std::string& root);

/// The output's path before any "(n)" numbering: the output folder and the
/// source's name, or `OutputNameTemplate` filled in, with `outputExt` (dot included).
/// A template that does not parse names the output as if there were none.
std::string PlainOutputPath(const TGlobalVars& vars, const OutputSource& source, const std::string& outputExt);

/// Whether the names `OutputNameTemplate` gives depend on what is known only once
/// a file is read (its size, the date it was taken).
bool NamesNeedTheImage(const TGlobalVars& vars);

/// When the picture was taken according to its EXIF block, else the file's
/// modification time; -1 when neither is known.
std::time_t DateTakenOr(const TImgIOParams& params, const std::string& path);

}  // namespace rasterra
