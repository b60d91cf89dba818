#pragma once

#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

struct TGlobalVars;

/// The longest preset name, in bytes.
inline constexpr std::size_t kMaxPresetNameBytes = 64;
/// The extension of a preset's job file.
inline constexpr const char* kPresetExtension = ".job";

/// Why `name` cannot name a preset, or empty when it can: it must not be
/// empty, start or end with a space, start with ".", hold "/", "\" or a
/// control character, or be longer than kMaxPresetNameBytes.
std::string PresetNameProblem(const std::string& name);

/// The presets folder below the per-user settings folder.
std::string PresetFolderOf(const std::string& settingsFolder);

/// Named presets: one job file "<name>.job" each in one folder, which is
/// made when the first preset is saved. Every name is checked with
/// PresetNameProblem before a file is touched.
class PresetStore {
 public:
  explicit PresetStore(std::string folder);

  const std::string& Folder() const { return m_folder; }
  /// The saved presets' names in natural order; none when the folder is missing.
  std::vector<std::string> Names() const;
  bool Exists(const std::string& name) const;
  /// The job file of a preset name.
  std::string PathOf(const std::string& name) const;

  /// Saves the record's job keys as preset `name`, replacing one of that name.
  Status Save(const std::string& name, const TGlobalVars& vars) const;
  /// Reads preset `name` over the record, as a job file is read.
  Status Load(const std::string& name, TGlobalVars& vars, std::vector<std::string>& warnings) const;
  Status Remove(const std::string& name) const;
  /// Renames a preset; fails when `to` is taken.
  Status Rename(const std::string& from, const std::string& to) const;
  /// Takes in the job file at `path` as preset `name` (replacing one of that
  /// name) once CheckJob finds nothing wrong with it.
  Status Import(const std::string& path, const std::string& name) const;
  /// Writes a copy of preset `name` to `path`.
  Status Export(const std::string& name, const std::string& path) const;

 private:
  Status CheckedName(const std::string& name) const;

  std::string m_folder;
};

/// A preset name for a job file being imported: its file name without the
/// extension.
std::string PresetNameOfFile(const std::string& path);

}  // namespace rasterra
