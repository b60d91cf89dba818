/*
 * Predicts a run without writing anything. For each row it reads only the file header, works out
 * the plain output name and decides convert, skip or fail by the conflict policy. Outputs claimed
 * by earlier rows are kept in a map keyed by resolved path, so two rows aiming at one file are
 * caught even when the paths are spelled differently. OutputLosses compares the source's samples,
 * alpha and carried metadata with what the chosen format and encoder keep.
 */
#include "engine/dry_run.h"

#include <filesystem>
#include <unordered_map>

#include "effects/effect_chain.h"
#include "engine/conflict_policy.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_layout.h"
#include "engine/output_naming.h"
#include "engine/photo_output.h"
#include "imaging/color/icc_profile.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace rasterra {

namespace {

namespace fs = std::filesystem;

// The colour bits an output keeps, by format and encoder choice.
int OutputColourBits(const TGlobalVars& vars, bool& keepsAlpha) {
  const std::string ext = OutputExtensionOf(vars.OutputFormat);
  keepsAlpha = false;
  if (ext == ".png" || ext == ".tga") {
    keepsAlpha = true;
    return 24;
  }
  if (ext == ".tif") {
    // TIFF compression indices 1 to 4 give a one-bit output without alpha; any other index keeps
    // 24-bit colour and alpha.
    const bool fax = vars.TIFFCompressionIndex >= 1 && vars.TIFFCompressionIndex <= 4;
    keepsAlpha = !fax;
    return fax ? 1 : 24;
  }
  if (ext == ".bmp") {
    static constexpr int kBits[] = {24, 16, 8, 4, 1};
    // The BMP index picks 24, 16, 8, 4 or 1 bits; an index out of range reads as 24.
    return vars.BMPColorIndex >= 0 && vars.BMPColorIndex < 5 ? kBits[vars.BMPColorIndex] : 24;
  }
  if (ext == ".gif") {
    static constexpr int kBits[] = {8, 7, 6, 5, 4, 3, 2, 1};
    return vars.GIFColorIndex >= 0 && vars.GIFColorIndex < 8 ? kBits[vars.GIFColorIndex] : 8;
  }
  if (ext == ".webp" || ext == ".heic") {
    keepsAlpha = true;
    return 24;
  }
  if (ext == ".avif") {
    keepsAlpha = true;
    // A depth below 8 counts as 8, times three channels; e.g. depth 10 gives 30 bits.
    return std::max(vars.AVIFDepth, 8) * 3;
  }
  if (ext == ".jxl") {
    keepsAlpha = true;
    return 48;
  }
  return 24;  // JPEG, PCX
}

std::string ColourCountOfBits(int bits) {
  if (bits >= 24) return "8 bits per channel";
  if (bits == 1) return "black and white";
  // Bits from 2 to 23 give 2^bits colours; e.g. 8 bits gives "256 colours".
  return std::to_string(1L << bits) + " colours";
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string Numbered(const std::string& plain, int n) {
  return NameWithoutExtension(plain) + "(" + std::to_string(n) + ")" + ExtensionOf(plain);
}

// Paths compared as the file system would resolve them.
std::string KeyOf(const std::string& path) {
  std::error_code ec;
  // If either step fails, the path as written is the key, so such paths match only by spelling.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : resolved.string();
}

}  // namespace

std::vector<std::string> OutputLosses(const TImgIOParams& params, const TGlobalVars& vars) {
  std::vector<std::string> losses;
  bool keepsAlpha = false;
  const int outputBits = OutputColourBits(vars, keepsAlpha);
  // Two or four samples, or the BMP alpha flag, count as alpha.
  const bool hasAlpha = params.SamplesPerPixel == 2 || params.SamplesPerPixel == 4 || params.BMP_UseAlpha;
  if (hasAlpha && !keepsAlpha) losses.push_back("alpha flattened");
  const int colourSamples = hasAlpha ? params.SamplesPerPixel - 1 : params.SamplesPerPixel;
  // E.g. 8-bit RGBA has 3 colour samples and so 24 bits; at least one sample is always counted.
  const int sourceBits = params.BitsPerSample * std::max(colourSamples, 1);
  if (sourceBits > outputBits) losses.push_back("colours reduced to " + ColourCountOfBits(outputBits));
  // What the metadata choice carries, checked against what the writer embeds.
  TImgIOParams carried;
  // The metadata goes through the same carry step a run uses into a scratch record, so only blocks
  // the metadata choice keeps are checked.
  CarryMetadata(PhotoMetadataOf(params), params.Width, params.Height, MetadataPolicyOf(vars), carried);
  const unsigned embeds = MetadataEmbeddedBy(OutputExtensionOf(vars.OutputFormat));
  std::string dropped;
  auto add = [&](bool present, unsigned block, const char* name) {
    if (present && !(embeds & block)) dropped += (dropped.empty() ? "" : ", ") + std::string(name);
  };
  add(!carried.ExifData.empty(), kEmbedsExif, "EXIF");
  // A profile the output cannot hold is converted into sRGB pixels; asked
  // for sRGB, the profile is dropped by choice. A grey profile no output
  // holds, as the pixels are written in colour.
  const bool greyProfile = ProfileSpaceOf(carried.IccProfile) == TImgProfileSpace::Grey;
  // With sRGB conversion chosen, the profile is never listed as dropped. A grey profile is checked
  // against an empty mask, so it is always listed when present.
  add(!carried.IccProfile.empty() && !vars.ConvertToSRGB, greyProfile ? 0u : kEmbedsIcc, "ICC profile");
  add(!carried.IptcData.empty(), kEmbedsIptc, "IPTC");
  add(!carried.XmpData.empty(), kEmbedsXmp, "XMP");
  if (!dropped.empty()) losses.push_back("metadata dropped (" + dropped + ")");
  return losses;
}

std::vector<DryRunRow> PlanDryRun(const InputList& list, const TGlobalVars& vars) {
  const std::string outputExt = OutputExtensionOf(vars.OutputFormat);
  const ConflictPolicy policy = ConflictPolicyOf(vars);
  // Outputs earlier rows would write, and the row that writes each.
  std::unordered_map<std::string, std::string> written;
  std::vector<DryRunRow> rows;
  for (int i = 0; i < list.Count(); ++i) {
    const InputRow& row = list.Row(i);
    DryRunRow planned;
    planned.source = row.FullPath();
    TImgIO io;
    // An unreadable row fails with an empty output and claims no name.
    if (Status read = io.LoadFileParams(planned.source); !read) {
      planned.action = DryRunRow::Action::kFail;
      planned.note = "cannot be read: " + read.error().message;
      rows.push_back(std::move(planned));
      continue;
    }
    OutputSource source{planned.source, row.root, list.NumberOf(i)};
    // A resized size is used only when OutputSizeOf gives one; otherwise naming sees no size from
    // here.
    if (auto size = OutputSizeOf(vars, {io.Params.Width, io.Params.Height})) {
      source.width = size->width;
      source.height = size->height;
    }
    source.date = DateTakenOr(io.Params, planned.source);
    const std::string plain = PlainOutputPath(vars, source, outputExt);
    // An empty file is a claim a stopped run left; a run removes it first.
    std::error_code ec;
    // A zero-length file counts as absent.
    const bool onDisk = IsFile(plain) && fs::file_size(plain, ec) != 0;
    const auto earlier = written.find(KeyOf(plain));

    planned.output = plain;
    // Skipping applies only when no earlier row claims the name. kSkip skips any existing file;
    // SkipExisting skips only when the output is not older than the source.
    if (onDisk && earlier == written.end() && (policy == ConflictPolicy::kSkip || vars.SkipExisting)) {
      const bool upToDate = fs::last_write_time(plain, ec) >= fs::last_write_time(planned.source, ec);
      if (policy == ConflictPolicy::kSkip || upToDate) {
        planned.action = DryRunRow::Action::kSkip;
        planned.note = plain + (policy == ConflictPolicy::kSkip ? " exists" : " is up to date");
        rows.push_back(std::move(planned));
        continue;
      }
    }
    // With overwrite set, the row keeps the plain name and the note says what it replaces.
    if (vars.OverwriteFile) {
      if (earlier != written.end())
        planned.note = "replaces the output of " + earlier->second;
      else if (onDisk)
        planned.note = "replaces the existing file";
    } else if (onDisk || earlier != written.end()) {
      std::string name;
      // Tries name(1), name(2) and so on up to kMaxOutputNumber, taking the first that is neither
      // on disk (even empty) nor claimed; e.g. with photo.jpg and photo(1).jpg taken, photo(2).jpg
      // is chosen.
      for (int n = 1; n <= kMaxOutputNumber && name.empty(); ++n) {
        const std::string candidate = Numbered(plain, n);
        if (!IsFile(candidate) && written.find(KeyOf(candidate)) == written.end()) name = candidate;
      }
      const std::string taken = earlier != written.end() ? "the output of " + earlier->second : "a file";
      if (name.empty()) {
        planned.action = DryRunRow::Action::kFail;
        planned.note = plain + " is taken by " + taken + " and so is every numbered name";
      } else {
        planned.note = plain + " is taken by " + taken + ", numbered";
        planned.output = name;
      }
    }
    planned.warnings = OutputLosses(io.Params, vars);
    // Only rows that would convert claim their output; skipped and failed rows leave the map as it
    // is.
    if (planned.action == DryRunRow::Action::kConvert) written[KeyOf(planned.output)] = planned.source;
    rows.push_back(std::move(planned));
  }
  return rows;
}

}  // namespace rasterra
