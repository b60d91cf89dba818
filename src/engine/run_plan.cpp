#include "engine/run_plan.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "effects/effect_chain.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_layout.h"
#include "engine/output_naming.h"
#include "engine/platform.h"
#include "imaging/image_io.h"

namespace rasterra {

namespace {

namespace fs = std::filesystem;

// "name(12)" -> "name", "name(1)(2)" -> "name": numbered names, and the
// numbered names of those, share their base.
std::string WithoutNumbers(std::string stem) {
  for (;;) {
    if (stem.size() < 3 || stem.back() != ')') return stem;
    const std::size_t open = stem.find_last_of('(');
    if (open == std::string::npos || open == 0 || open + 2 > stem.size() - 1) return stem;
    for (std::size_t i = open + 1; i + 1 < stem.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return stem;
    stem.erase(open);
  }
}

// Folders as the file system resolves them, each asked once.
class CanonicalFolders {
 public:
  const std::string& Of(const std::string& folder) {
    auto found = m_cache.find(folder);
    if (found != m_cache.end()) return found->second;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    std::string text = AddTrailingPathSeparator(ec ? folder : canonical.string());
    return m_cache.emplace(folder, std::move(text)).first->second;
  }

 private:
  std::unordered_map<std::string, std::string> m_cache;
};

// With names that need the image, any two names in one folder may meet, so
// the folder and extension alone make the key.
std::string GroupKey(const std::string& canonicalFolder, const std::string& fileName, bool anyName) {
  if (anyName) return canonicalFolder + '\0' + ExtensionOf(fileName);
  return canonicalFolder + OutputGroupStem(fileName) + ExtensionOf(fileName);
}

// The output a row gets in a run of its own when it is the `rank`-th row
// (from 0) whose output would be `candidate`.
std::string OwnOutput(const std::string& candidate, int rank, bool overwrite) {
  if (overwrite || rank == 0) return candidate;
  return NameWithoutExtension(candidate) + "(" + std::to_string(rank) + ")" + ExtensionOf(candidate);
}

// The size the effects give `inputPath`, or nullopt when its header cannot be read.
std::optional<std::pair<int, int>> ExpectedOutputSize(const std::string& inputPath, const TGlobalVars& vars) {
  TImgIO input;
  if (!input.LoadFileParams(inputPath)) return std::nullopt;
  auto size = OutputSizeOf(vars, {input.Params.Width, input.Params.Height});
  if (!size) return std::nullopt;
  return std::make_pair(size->width, size->height);
}

// Whether `output` decodes whole at the size the input would give now: an
// output cut short by a crash or a full disk is no reason to skip the row.
bool OutputIsWhole(const std::string& inputPath, const std::string& output, const TGlobalVars& vars) {
  TImgBitmap bitmap;
  TImgIO io(&bitmap);
  io.MaxPixels = PixelLimitOf(vars);
  if (!io.LoadImageFile(output)) return false;
  const auto expected = ExpectedOutputSize(inputPath, vars);
  return expected && bitmap.Width() == expected->first && bitmap.Height() == expected->second;
}

}  // namespace

std::optional<OutputSkip> OutputToSkipFor(const std::string& inputPath, const std::string& output,
                                          const TGlobalVars& vars) {
  std::error_code ec;
  if (!fs::is_regular_file(output, ec)) return std::nullopt;
  if (fs::file_size(output, ec) == 0 && !ec) {
    // Another live run writes this output; two runs resuming one batch must
    // not both write it, nor the second a numbered copy beside it. Only
    // what a stopped run left goes.
    switch (EmptyFileClaimAt(output, true)) {
      case EmptyFileClaim::kHeldByLiveProcess: return OutputSkip{output, "is being written by another run"};
      case EmptyFileClaim::kUnowned: return std::nullopt;  // what a stopped run left, removed
      case EmptyFileClaim::kNone:
        // The claim's owner may just have moved its output onto the name.
        if (!fs::is_regular_file(output, ec) || fs::file_size(output, ec) == 0 || ec) return std::nullopt;
        break;
    }
  }
  if (!vars.SkipIfOutputExists) {
    const auto outputTime = fs::last_write_time(output, ec);
    if (ec) return std::nullopt;
    const auto inputTime = fs::last_write_time(inputPath, ec);
    if (ec || outputTime < inputTime) return std::nullopt;
  }
  // Resuming with --skip-existing trusts only an output that decodes whole; the
  // skip and newer policies leave whatever file is there alone, as asked.
  const bool explicitPolicy = vars.SkipIfOutputExists || vars.OverwriteFile;
  if (!explicitPolicy && !OutputIsWhole(inputPath, output, vars)) return std::nullopt;
  return OutputSkip{output, vars.SkipIfOutputExists ? "exists" : "is up to date"};
}

std::string OutputGroupStem(const std::string& fileName) { return WithoutNumbers(NameWithoutExtension(fileName)); }

std::vector<PlannedRow> PlanRows(const InputList& list, const TGlobalVars& vars, const std::string& outputExt) {
  std::vector<PlannedRow> rows;
  rows.reserve(static_cast<std::size_t>(list.Count()));
  CanonicalFolders folders;
  std::unordered_map<std::string, int> groups;
  std::map<std::string, int> rowsPerCandidate;
  const bool anyName = NamesNeedTheImage(vars);
  const bool skipping = vars.SkipExisting || vars.SkipIfOutputExists;
  for (int index = 0; index < list.Count(); ++index) {
    const InputRow& row = list.Row(index);
    PlannedRow planned;
    planned.inputPath = AddTrailingPathSeparator(row.folder) + row.fileName;
    planned.root = row.root;
    planned.number = list.NumberOf(index);
    auto input = groups.find(GroupKey(folders.Of(row.folder), row.fileName, anyName));
    if (input != groups.end()) planned.inputGroup = input->second;

    const std::string candidate = PlainOutputPath(vars, {planned.inputPath, row.root, planned.number}, outputExt);
    const std::string key = GroupKey(folders.Of(FolderOf(candidate)), FileNameOf(candidate), anyName);
    planned.group = groups.emplace(key, static_cast<int>(groups.size())).first->second;

    // Names that need the image are checked when the row has read it.
    if (skipping && !anyName) {
      const int rank = rowsPerCandidate[candidate]++;
      planned.skip = OutputToSkipFor(planned.inputPath, OwnOutput(candidate, rank, vars.OverwriteFile), vars);
    }
    rows.push_back(std::move(planned));
  }
  return rows;
}

}  // namespace rasterra
