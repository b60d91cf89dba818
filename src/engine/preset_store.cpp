/*
 * Keeps named presets as job files in one folder. Every method that reads, writes or removes a
 * preset file first checks the name with PresetNameProblem, so a name can only ever become one
 * entry in that folder. Save and Import create the folder when needed. Names lists only files
 * whose stem passes the same check, in natural order. Import and Export copy through the INI
 * reader and writer.
 */
#include "engine/preset_store.h"

#include <algorithm>
#include <filesystem>

#include "engine/ini_file.h"
#include "engine/job_file.h"
#include "engine/natural_order.h"
#include "engine/output_naming.h"

namespace rasterra {

namespace fs = std::filesystem;

namespace {

// Copies a job file through the INI reader and the temporary-file writer, so
// that a failed copy never leaves half a file.
Status CopyJobFile(const std::string& from, const std::string& to) {
  auto ini = IniFile::Load(from);
  // Keeps the reader's error code but names the source file in the message.
  if (!ini) return MakeError(ini.error().code, "cannot read job file " + from + ": " + ini.error().message);
  return ini->Save(to);
}

}  // namespace

std::string PresetNameProblem(const std::string& name) {
  if (name.empty()) return "A preset needs a name.";
  // Counted in bytes, so a multibyte UTF-8 name is limited sooner: 22 three-byte characters make
  // 66 bytes and are rejected.
  if (name.size() > kMaxPresetNameBytes)
    return "A preset name has at most " + std::to_string(kMaxPresetNameBytes) + " characters.";
  if (name.front() == ' ' || name.back() == ' ') return "A preset name cannot start or end with a space.";
  // Together with the ban on slashes, this excludes hidden files as well as "." and "..".
  if (name.front() == '.') return "A preset name cannot start with a dot.";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return "A preset name cannot hold \"/\" or \"\\\".";
    // Bytes of 0x80 and above pass, so UTF-8 names are accepted.
    if (c < 0x20 || c == 0x7f) return "A preset name cannot hold control characters.";
  }
  return {};
}

std::string PresetFolderOf(const std::string& settingsFolder) {
  return AddTrailingPathSeparator(settingsFolder) + "presets/";
}

// Only the last extension is dropped: "a.b.job" gives "a.b".
std::string PresetNameOfFile(const std::string& path) { return fs::path(path).stem().string(); }

PresetStore::PresetStore(std::string folder) : m_folder(AddTrailingPathSeparator(folder)) {}

std::vector<std::string> PresetStore::Names() const {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and ends the loop at once, giving an empty list. An error partway
  // through stops the listing with the names gathered so far.
  for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != kPresetExtension || !it->is_regular_file(ec)) continue;
    const std::string name = path.stem().string();
    // Files whose stems fail the check are left out, because every other method would refuse those
    // names.
    if (PresetNameProblem(name).empty()) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  return names;
}

// Does no name check of its own; the callers here check first.
std::string PresetStore::PathOf(const std::string& name) const { return m_folder + name + kPresetExtension; }

bool PresetStore::Exists(const std::string& name) const {
  std::error_code ec;
  return PresetNameProblem(name).empty() && fs::is_regular_file(PathOf(name), ec);
}

Status PresetStore::CheckedName(const std::string& name) const {
  if (std::string problem = PresetNameProblem(name); !problem.empty())
    return MakeError(ErrorCode::Unsupported, problem);
  return Ok();
}

Status PresetStore::Save(const std::string& name, const TGlobalVars& vars) const {
  RASTERRA_TRY(CheckedName(name));
  std::error_code ec;
  fs::create_directories(m_folder, ec);
  if (ec) return MakeError(ErrorCode::Io, "cannot make the presets folder " + m_folder + ": " + ec.message());
  return SaveJob(vars, PathOf(name));
}

Status PresetStore::Load(const std::string& name, TGlobalVars& vars, std::vector<std::string>& warnings) const {
  RASTERRA_TRY(CheckedName(name));
  return LoadJob(vars, PathOf(name), warnings);
}

Status PresetStore::Remove(const std::string& name) const {
  RASTERRA_TRY(CheckedName(name));
  std::error_code ec;
  // When there is no file, remove returns false without setting ec, which is reported as NotFound
  // rather than Io.
  if (!fs::remove(PathOf(name), ec))
    return MakeError(ec ? ErrorCode::Io : ErrorCode::NotFound,
                     "cannot delete preset \"" + name + "\"" + (ec ? ": " + ec.message() : ": there is none"));
  return Ok();
}

Status PresetStore::Rename(const std::string& from, const std::string& to) const {
  RASTERRA_TRY(CheckedName(from));
  RASTERRA_TRY(CheckedName(to));
  if (!Exists(from)) return MakeError(ErrorCode::NotFound, "there is no preset \"" + from + "\"");
  // Names that differ in case only are one file on some file systems.
  if (Exists(to) && from != to) return MakeError(ErrorCode::Io, "a preset \"" + to + "\" exists already");
  std::error_code ec;
  fs::rename(PathOf(from), PathOf(to), ec);
  if (ec) return MakeError(ErrorCode::Io, "cannot rename preset \"" + from + "\": " + ec.message());
  return Ok();
}

Status PresetStore::Import(const std::string& path, const std::string& name) const {
  RASTERRA_TRY(CheckedName(name));
  // The job is checked before the folder is made, so a rejected file leaves no empty presets
  // folder behind.
  RASTERRA_TRY(CheckJob(path));
  std::error_code ec;
  fs::create_directories(m_folder, ec);
  if (ec) return MakeError(ErrorCode::Io, "cannot make the presets folder " + m_folder + ": " + ec.message());
  return CopyJobFile(path, PathOf(name));
}

Status PresetStore::Export(const std::string& name, const std::string& path) const {
  RASTERRA_TRY(CheckedName(name));
  // A preset that does not exist fails inside CopyJobFile, whose message names the missing path.
  return CopyJobFile(PathOf(name), path);
}

}  // namespace rasterra
