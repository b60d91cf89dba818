#include <filesystem>
#include <ostream>

#include "app/cli/cli.h"
#include "engine/log_text.h"
#include "engine/run_report.h"
#include "imaging/format_detect.h"
#include "imaging/format_text.h"
#include "imaging/image_io.h"
#include "imaging/metadata/photo_summary.h"
#include "imaging/params_report.h"

namespace rasterra::cli {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool IsNumber(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  const std::size_t digits = text[0] == '-' ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Values come from file names and from the files themselves.
void PrintText(std::ostream& out, const Fields& fields) {
  for (const auto& [key, value] : fields) out << key << ": " << EscapeControlCharacters(value) << "\n";
}

void PrintJson(std::ostream& out, const Fields& fields) {
  out << "  {";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& [key, value] = fields[i];
    out << (i == 0 ? "" : ", ") << JsonString(key) << ": " << (IsNumber(value) ? value : JsonString(value));
  }
  out << "}";
}

// The fields `info` prints for one file; false when it could not be read.
bool DescribeFile(const std::string& path, Fields& fields, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << "rasterra-cli: " << EscapeControlCharacters(path) << ": no such file\n";
    fields = {{"File", path}, {"Error", "no such file"}};
    return false;
  }
  int detected = DetectFileFormat(path, false);
  TImgIO io;
  Status read = io.LoadFileParams(path);
  const TImgIOParams& p = io.Params;
  fields.emplace_back("File", path);
  // Detection knows the format only: no compression or colour space of it.
  fields.emplace_back("Detected", std::to_string(detected) + " " + FormatNameText(detected));
  if (!read) {
    fields.emplace_back("Error", read.error().message);
    err << "rasterra-cli: " << EscapeControlCharacters(path + ": " + read.error().message) << "\n";
    return false;
  }
  fields.emplace_back("FileType", std::to_string(p.FileType) + " " + FileTypeText(p));
  fields.emplace_back("Width", std::to_string(p.Width));
  fields.emplace_back("Height", std::to_string(p.Height));
  fields.emplace_back("DpiX", std::to_string(p.DpiX));
  fields.emplace_back("DpiY", std::to_string(p.DpiY));
  fields.emplace_back("BitsPerSample", std::to_string(p.BitsPerSample));
  fields.emplace_back("SamplesPerPixel", std::to_string(p.SamplesPerPixel));
  fields.emplace_back("ColorMapCount", std::to_string(p.ColorMapCount()));
  for (const ParamField& field : FormatSpecificFields(p)) fields.emplace_back(field.first, field.second);
  const TImgPhotoSummary photo = SummarizePhoto(p);
  if (!photo.camera.empty()) fields.emplace_back("Camera", photo.camera);
  if (!photo.lens.empty()) fields.emplace_back("Lens", photo.lens);
  if (!photo.dateTaken.empty()) fields.emplace_back("DateTaken", photo.dateTaken);
  if (!p.ExifData.empty()) fields.emplace_back("GPS", photo.hasGps ? "present" : "none");
  if (!p.IccProfile.empty()) fields.emplace_back("ColorProfile", photo.profileName.empty() ? "unnamed" : photo.profileName);
  return true;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err, bool json) {
  int status = kExitOk;
  if (json) out << "[\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    Fields fields;
    if (!DescribeFile(files[i], fields, err)) status = kExitFailed;
    if (json) {
      PrintJson(out, fields);
      out << (i + 1 < files.size() ? ",\n" : "\n");
    } else {
      if (i > 0) out << "\n";
      PrintText(out, fields);
    }
  }
  if (json) out << "]\n";
  return status;
}

}  // namespace rasterra::cli
