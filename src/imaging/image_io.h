#pragma once

#include <string>

#include "imaging/codec.h"

namespace rasterra {

/// Reads files into, and writes files from, one attached bitmap; owns the
/// parameter record that readers fill and writers take their settings from.
class TImgIO {
 public:
  explicit TImgIO(TImgBitmap* attached = nullptr);

  void Attach(TImgBitmap* bitmap) { m_bitmap = bitmap; }
  TImgBitmap* Attached() const { return m_bitmap; }

  /// Reads the file into the attached bitmap with the reader its extension selects.
  Status LoadImageFile(const std::string& path);
  /// Writes the attached bitmap with the writer its extension selects.
  Status SaveImageFile(const std::string& path);
  /// Writes the attached bitmap to a stream as format `code` would (by extension
  /// `extensionPath`); FileName is not touched.
  Status SaveImageStream(ByteWriter& out, const std::string& extensionPath);
  /// Fills the record from the file without loading pixels. On failure
  /// FileType is 0; FileName is always the path.
  Status LoadFileParams(const std::string& path);
  /// LoadFileParams for the bytes of the file `path`, already in memory.
  Status LoadParamsFromBytes(const std::uint8_t* data, std::size_t size, const std::string& path);

  /// Says, after a read, when the content named another format than the
  /// extension and was read as that format; empty otherwise.
  const std::string& ReadNote() const { return m_readNote; }

  TImgIOParams Params;
  TImgProgress Progress;
  /// Most pixels a read image may have; 0 means no limit.
  std::uint64_t MaxPixels = kDefaultMaxPixels;
  /// Camera raw: the size an image is wanted at, for taking its embedded
  /// preview instead of developing it; empty develops every raw file.
  std::function<TImgSize(int, int)> RawPreviewWanted;
  /// Passed to readers as ReadOptions::minimumSize; empty reads at full size.
  std::function<TImgSize(int, int)> MinimumDecodeSize;
  /// Non-zero stops the current read or write.
  std::uint8_t Aborting = 0;

 private:
  TImgBitmap* m_bitmap;
  std::string m_readNote;
};

}  // namespace rasterra
