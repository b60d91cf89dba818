/*
 * Works out where a row's output goes and what it is named. OutputFolderFor chooses the source's
 * own folder or the configured output folder, optionally extended by the source's folder below its
 * root. PlainOutputPath joins that folder with the source's base name, or with a rendered name
 * template, and the output extension. NamesNeedTheImage tells whether the template needs the
 * image's size or date, and DateTakenOr supplies that date from EXIF or the file's modification
 * time.
 */
#include "engine/output_layout.h"

#include <sys/stat.h>

#include "engine/globals.h"
#include "engine/name_template.h"
#include "engine/output_naming.h"
#include "imaging/io_params.h"
#include "imaging/readers/exif_resolution.h"

namespace rasterra {

namespace {

// The source's folder below its root: "" when the row has no root or lies
// outside it.
std::string FolderBelowRoot(const std::string& inputPath, const std::string& root) {
  const std::string folder = FolderOf(inputPath);
  // The root must be a prefix of the source's folder: root "/in/" and input "/in/a/x.jpg" give
  // folder "/in/a/", so the result is "a/".
  if (root.empty() || folder.size() < root.size() || folder.compare(0, root.size(), root) != 0) return {};
  return folder.substr(root.size());
}

// The last part of a folder path ("/a/b/" -> "b").
std::string LastFolderName(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return FileNameOf(trimmed);
}

}  // namespace

std::string OutputFolderFor(const TGlobalVars& vars, const std::string& inputPath, const std::string& root) {
  if (vars.OutputSameAsInput) return FolderOf(inputPath);
  // A bare file name stays relative to the working folder.
  std::string folder = vars.OutputFolder.empty() ? vars.OutputFolder : AddTrailingPathSeparator(vars.OutputFolder);
  if (vars.KeepFolderTree) folder += FolderBelowRoot(inputPath, root);
  return folder;
}

std::string PlainOutputPath(const TGlobalVars& vars, const OutputSource& source, const std::string& outputExt) {
  const std::string folder = OutputFolderFor(vars, source.inputPath, source.root);
  const std::string fileName = FileNameOf(source.inputPath);
  std::string name = NameWithoutExtension(fileName);
  if (!vars.OutputNameTemplate.empty()) {
    if (auto parsed = NameTemplate::Parse(vars.OutputNameTemplate)) {
      NameFields fields;
      fields.name = name;
      const std::string ext = ExtensionOf(fileName);
      // ExtensionOf keeps the dot, so ".jpg" becomes "jpg" for the template field.
      fields.ext = ext.empty() ? ext : ext.substr(1);
      fields.folder = LastFolderName(FolderOf(source.inputPath));
      fields.number = source.number;
      fields.width = source.width;
      fields.height = source.height;
      fields.date = source.date;
      name = parsed->Render(fields);
    }
  }
  return folder + name + outputExt;
}

bool NamesNeedTheImage(const TGlobalVars& vars) {
  if (vars.OutputNameTemplate.empty()) return false;
  auto parsed = NameTemplate::Parse(vars.OutputNameTemplate);
  return parsed && (parsed->UsesSize() || parsed->UsesDate());
}

std::time_t DateTakenOr(const TImgIOParams& params, const std::string& path) {
  if (auto text = ParseExifDateTaken(params.ExifData.data(), params.ExifData.size())) {
    std::tm taken{};
    // The EXIF text has fixed positions (year, month, day, hour, minute, second), and std::tm
    // counts years from 1900 and months from 0.
    taken.tm_year = std::stoi(text->substr(0, 4)) - 1900;
    taken.tm_mon = std::stoi(text->substr(5, 2)) - 1;
    taken.tm_mday = std::stoi(text->substr(8, 2));
    taken.tm_hour = std::stoi(text->substr(11, 2));
    taken.tm_min = std::stoi(text->substr(14, 2));
    taken.tm_sec = std::stoi(text->substr(17, 2));
    // A value of -1 lets mktime work out whether daylight saving time applies.
    taken.tm_isdst = -1;
    // "0000:00:00 00:00:00" stands for an unknown date.
    if (taken.tm_mday > 0 && taken.tm_mon >= 0) {
      const std::time_t time = std::mktime(&taken);
      if (time != -1) return time;
    }
  }
  struct stat info {};
  // When stat also fails, the date stays unknown as -1, matching OutputSource.
  if (::stat(path.c_str(), &info) != 0) return -1;
  return info.st_mtime;
}

}  // namespace rasterra
