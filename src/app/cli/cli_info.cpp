/*
 * Prints one block of "Key: value" lines to `out` for each path and keeps going after a failure,
 * so one bad file does not hide the others. A missing file or a failed parameter read writes a
 * line to `err` and makes the exit status kExitFailed, but the block still shows File and Error. A
 * file that reads well lists the detected format, the parameters TImgIO read, the format-specific
 * fields, and the photo fields that are present.
 */
#include <filesystem>
#include <ostream>

#include "app/cli/cli.h"
#include "engine/log_text.h"
#include "imaging/format_detect.h"
#include "imaging/format_text.h"
#include "imaging/image_io.h"
#include "imaging/metadata/photo_summary.h"
#include "imaging/params_report.h"

namespace rasterra::cli {

namespace {

// Values come from file names and from the files themselves.
void PrintField(std::ostream& out, const std::string& key, const std::string& value) {
  // Every value passes through EscapeControlCharacters before it is written, so a newline inside a
  // name or a tag cannot start a field line of its own.
  out << key << ": " << EscapeControlCharacters(value) << "\n";
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : files) {
    // Blocks are separated by an empty line, with none before the first block.
    if (!first) out << "\n";
    first = false;
    std::error_code ec;
    // The error_code overload reports an unreadable path as a missing file instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
      err << "rasterra-cli: " << EscapeControlCharacters(path) << ": no such file\n";
      PrintField(out, "File", path);
      PrintField(out, "Error", "no such file");
      status = kExitFailed;
      continue;
    }
    // Detection is independent of the parameter read, so Detected is printed even when the read
    // below fails.
    int detected = DetectFileFormat(path, false);
    TImgIO io;
    Status read = io.LoadFileParams(path);
    const TImgIOParams& p = io.Params;
    PrintField(out, "File", path);
    // Detection knows the format only: no compression or colour space of it.
    PrintField(out, "Detected", std::to_string(detected) + " " + FormatNameText(detected));
    // A failed read ends the block with Error; none of the parameter fields follow.
    if (!read) {
      PrintField(out, "Error", read.error().message);
      err << "rasterra-cli: " << EscapeControlCharacters(path + ": " + read.error().message) << "\n";
      status = kExitFailed;
      continue;
    }
    PrintField(out, "FileType", std::to_string(p.FileType) + " " + FileTypeText(p));
    PrintField(out, "Width", std::to_string(p.Width));
    PrintField(out, "Height", std::to_string(p.Height));
    PrintField(out, "DpiX", std::to_string(p.DpiX));
    PrintField(out, "DpiY", std::to_string(p.DpiY));
    PrintField(out, "BitsPerSample", std::to_string(p.BitsPerSample));
    PrintField(out, "SamplesPerPixel", std::to_string(p.SamplesPerPixel));
    PrintField(out, "ColorMapCount", std::to_string(p.ColorMapCount()));
    for (const ParamField& field : FormatSpecificFields(p)) PrintField(out, field.first, field.second);
    const TImgPhotoSummary photo = SummarizePhoto(p);
    if (!photo.camera.empty()) PrintField(out, "Camera", photo.camera);
    if (!photo.lens.empty()) PrintField(out, "Lens", photo.lens);
    if (!photo.dateTaken.empty()) PrintField(out, "DateTaken", photo.dateTaken);
    // GPS is printed only when EXIF data exists, so "none" means EXIF without a position.
    if (!p.ExifData.empty()) PrintField(out, "GPS", photo.hasGps ? "present" : "none");
    if (!p.IccProfile.empty())
      PrintField(out, "ColorProfile", photo.profileName.empty() ? "unnamed" : photo.profileName);
  }
  // The result is 1 if any file failed and 0 otherwise.
  return status;
}

}  // namespace rasterra::cli
