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

/// The metadata blocks of the I/O parameter record, as bits of a writer's
/// `embeds`: ExifData, XmpData, IptcData and IccProfile.
enum TImgMetadataBlock : unsigned {
  kEmbedsExif = 1u << 0,
  kEmbedsXmp = 1u << 1,
  kEmbedsIptc = 1u << 2,
  kEmbedsIcc = 1u << 3,
};

/// A writer selected by output extension, with the format code it writes.
struct WriterEntry {
  int code = 0;
  ImageWriter writer = nullptr;
  /// Convert to pf24RGB first unless pf24RGB or pf1g (JPEG, PCX, Targa).
  bool needs24Bit = false;
  /// The metadata blocks the writer puts into its file (TImgMetadataBlock
  /// bits); it leaves the others out.
  unsigned embeds = 0;
};
/// The writer for a path's extension; code 0 when none.
WriterEntry FindWriterByExtension(std::string_view path);

/// The metadata blocks the writer of a path's extension embeds
/// (TImgMetadataBlock bits); 0 when there is no writer.
unsigned MetadataEmbeddedBy(std::string_view path);

/// True when a reader exists for the path's extension; video extensions
/// answer `acceptVideo`.
bool HasReaderForFile(std::string_view path, bool acceptVideo);

}  // namespace rasterra
