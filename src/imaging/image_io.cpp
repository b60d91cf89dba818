/*
 * Loads and saves the attached bitmap through the format registry, and fills the parameter record
 * without decoding pixels. A load picks a reader by extension, switches to the reader named by the
 * content's signature when that names another format family, and turns a reader's success into an
 * error when the bitmap stays empty or a stop was asked. Saves pick a writer by extension, convert
 * to 24-bit RGB where the writer needs it, and report flush, close and stop failures. Every entry
 * point resets Aborting first, except SaveImageFile, whose stream save does it.
 */
#include "imaging/image_io.h"

#include <cstring>
#include <filesystem>

#include "imaging/format_detect.h"
#include "imaging/format_registry.h"
#include "imaging/mapped_file.h"

namespace rasterra {

// The progress record's abort flag points at Aborting, so a stop set through either one is seen by
// readers and writers alike.
TImgIO::TImgIO(TImgBitmap* attached) : m_bitmap(attached) {
  Progress.AbortFlag = &Aborting;
  // With a bitmap attached, the record starts with its current sides.
  if (attached) {
    Params.Width = attached->Width();
    Params.Height = attached->Height();
  }
}

Status TImgIO::LoadImageFile(const std::string& path) {
  // Cleared first so a stop or note left by the previous call does not mark this read.
  Aborting = 0;
  m_readNote.clear();
  const TImgFileFormatInfo* info = FindFormatByExtension(path);
  if (!info || !info->Reader)
    return MakeError(ErrorCode::UnknownFormat, "no reader for the extension of " + path);
  if (!m_bitmap) return MakeError(ErrorCode::Internal, "no bitmap attached");
  auto file = MappedFile::Open(path);
  if (!file) return file.error();
  ByteReader in = file->Reader();
  // A file whose bytes carry another format's signature (a PNG saved as
  // .jpg) is read by what it holds.
  const int signature = DetectFormatBySignature(in.Data(), in.Size());
  // Only a signature of another family switches readers. When that format has no reader, the
  // extension's reader is kept and no note is written.
  if (signature != ftUnknown && !SameFormatFamily(signature, info->Code)) {
    const TImgFileFormatInfo* found = FindFormatByCode(signature);
    if (found && found->Reader) {
      m_readNote = "the content is " + found->DisplayName + ", not " + info->DisplayName + "; read as " +
                   found->DisplayName;
      info = found;
    }
  }
  // The previous file's description and metadata are cleared before the reader runs, and FileType
  // already names the reader chosen.
  Params.ResetFileDescription();
  Params.ClearMetadata();
  Params.FileType = info->Code;
  ReadOptions options;
  options.maxPixels = MaxPixels;
  options.minimumSize = MinimumDecodeSize;
  options.rawPreviewWanted = RawPreviewWanted;
  Status status = info->Reader(in, *m_bitmap, Params, Progress, options);
  // Set after the read because ResetFileDescription clears FileName along with the rest of the
  // description.
  Params.FileName = path;
  // A reader that reports success but leaves no pixels counts as a corrupt file.
  if (status && m_bitmap->IsEmpty())
    status = MakeError(ErrorCode::Corrupt, "the reader produced no image");
  // A stop asked during the read overrides a successful result.
  if (status && Aborting) status = MakeError(ErrorCode::Cancelled, "reading was stopped");
  return status;
}

Status TImgIO::SaveImageStream(ByteWriter& out, const std::string& extensionPath) {
  Aborting = 0;
  WriterEntry entry = FindWriterByExtension(extensionPath);
  if (!entry.writer) return MakeError(ErrorCode::UnknownFormat, "no writer for " + extensionPath);
  if (!m_bitmap || m_bitmap->IsEmpty()) return MakeError(ErrorCode::Internal, "no image to write");
  m_bitmap->CoerceToFormats({}, false);
  // Writers that need 24 bits take 24-bit RGB or pf1g as they are. Any other format is converted
  // in place on the attached bitmap, and a failed conversion is reported as lack of memory.
  if (entry.needs24Bit && m_bitmap->PixelFormat() != pf24RGB && m_bitmap->PixelFormat() != pf1g) {
    if (!m_bitmap->ConvertToPixelFormat(pf24RGB))
      return MakeError(ErrorCode::OutOfMemory, "cannot convert the image to 24 bits");
  }
  Status status = entry.writer(out, *m_bitmap, Params, Progress);
  // Buffered bytes may still fail to reach the stream, so a failed flush turns success into an I/O
  // error.
  if (status && !out.Flush()) status = MakeError(ErrorCode::Io, WriteErrorText(out));
  if (status && Aborting) status = MakeError(ErrorCode::Cancelled, "writing was stopped");
  // Any failure raises Aborting for the caller. FileType is set whether or not the write
  // succeeded.
  if (!status) Aborting = 1;
  Params.FileType = entry.code;
  return status;
}

Status TImgIO::SaveImageFile(const std::string& path) {
  WriterEntry entry = FindWriterByExtension(path);
  if (!entry.writer) return MakeError(ErrorCode::UnknownFormat, "no writer for " + path);
  FileByteWriter out;
  // The record names the target before the file is opened, so it does so even when opening fails.
  Params.FileName = path;
  Params.FileType = entry.code;
  if (!out.Open(path)) {
    Aborting = 1;
    return MakeError(ErrorCode::Io, "cannot create " + path + ": " + std::strerror(out.ErrorNumber()));
  }
  Status status = SaveImageStream(out, path);
  // A failed close replaces only a successful status; an earlier error is returned as it was.
  if (!out.Close() && status) {
    Aborting = 1;
    status = MakeError(ErrorCode::Io, WriteErrorText(out) + " on " + path);
  }
  return status;
}

Status TImgIO::LoadFileParams(const std::string& path) {
  std::error_code ec;
  // A path that does not exist is reported as an unknown format, not as a missing file.
  Result<MappedFile> file = std::filesystem::exists(path, ec)
                                ? MappedFile::Open(path)
                                : Result<MappedFile>(MakeError(ErrorCode::UnknownFormat, "unknown file format"));
  if (file) return LoadParamsFromBytes(file->Data(), file->Size(), path);
  // On a failed open, the record is reset as a failed read would leave it: no description,
  // FileType unknown, FileName the path.
  Aborting = 0;
  Params.ResetFileDescription();
  Params.ClearMetadata();
  Params.FileType = ftUnknown;
  Params.FileName = path;
  return file.error();
}

Status TImgIO::LoadParamsFromBytes(const std::uint8_t* data, std::size_t size, const std::string& path) {
  Aborting = 0;
  int code = DetectFormatOfBytes(data, size, path, true);
  Params.ResetFileDescription();
  Params.ClearMetadata();
  Params.FileType = code;
  Status status;
  if (code != ftUnknown) {
    const TImgFileFormatInfo* info = FindFormatByCode(code);
    if (info && info->Reader) {
      // The reader fills the record into a scratch bitmap with paramsOnly set, so the attached
      // bitmap is never touched.
      TImgBitmap scratch;
      ByteReader in(data, size);
      ReadOptions options;
      options.paramsOnly = true;
      options.maxPixels = MaxPixels;
      status = info->Reader(in, scratch, Params, Progress, options);
    } else {
      status = MakeError(ErrorCode::Unsupported, "no reader for format " + std::to_string(code));
    }
  } else {
    status = MakeError(ErrorCode::UnknownFormat, "unknown file format");
  }
  // Any failure, including one from the reader, leaves FileType unknown.
  if (!status) Params.FileType = ftUnknown;
  // The sizes a read would give: the image is turned upright as it is read.
  if (status && Params.EnableAdjustOrientation) DescribeAsUpright(Params);
  Params.FileName = path;
  return status;
}

}  // namespace rasterra
