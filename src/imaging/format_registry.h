#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "imaging/codec.h"

namespace rasterra {

/// One registered file format.
struct TImgFileFormatInfo {
  int Code = 0;
  std::string DisplayName;
  std::string Extensions;    // upper case, no dots, separated by ";"
  std::string SuggestedExt;  // lower case
  bool BuiltIn = true;
  ImageReader Reader = nullptr;
  ImageWriter Writer = nullptr;
};

/// The registry in registration order, built once.
const std::vector<TImgFileFormatInfo>& FormatRegistry();

/// Lower-cased extension of the path's file-name part without the dot ("" without a dot).
std::string LowerExtension(std::string_view path);

/// The first entry whose extension list holds the path's extension, or null.
const TImgFileFormatInfo* FindFormatByExtension(std::string_view path);
/// The entry of a format code, or null.
const TImgFileFormatInfo* FindFormatByCode(int code);

/// A writer selected by output extension, with the format code it writes.
struct WriterEntry {
  int code = 0;
  ImageWriter writer = nullptr;
  /// Convert to pf24RGB first unless pf24RGB or pf1g (JPEG, PCX, Targa).
  bool needs24Bit = false;
};
/// The writer for a path's extension; code 0 when none.
WriterEntry FindWriterByExtension(std::string_view path);

/// True when a reader exists for the path's extension; video extensions
/// answer `acceptVideo`.
bool HasReaderForFile(std::string_view path, bool acceptVideo);

}  // namespace rasterra
