/*
 * Saves and loads the run record as INI text through one table that pairs each section and key
 * with a member of TGlobalVars. The variant in each row tells SaveJob and LoadJob the member's
 * type, so both walk the same rows in the same order and convert each value the same way. Bools
 * and ints are written by the INI helpers and read back with ParseInteger; doubles are stored as
 * six-significant-digit text; strings are stored with their line breaks escaped. CheckJob loads a
 * file into a default record and turns any warning, out-of-list index or bad name template into an
 * error.
 */
#include "engine/job_file.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "engine/globals.h"
#include "engine/ini_file.h"
#include "engine/name_template.h"
#include "engine/settings_file.h"

namespace rasterra {

namespace {

using FieldRef = std::variant<bool TGlobalVars::*, int TGlobalVars::*, std::string TGlobalVars::*, double TGlobalVars::*>;

// One row of the table: the INI section and key, and a pointer to the record member whose type
// picks the conversion.
struct JobField {
  const char* section;
  const char* key;
  FieldRef field;
};

// Built once on first use. Its row order is the order in which SaveJob writes keys and LoadJob
// reports warnings. A member reaches job files only through a row here.
const std::vector<JobField>& JobFields() {
  static const std::vector<JobField> fields = {
      {kJobSection, "OutputSameAsInput", &TGlobalVars::OutputSameAsInput},
      {kJobSection, "OutputFolder", &TGlobalVars::OutputFolder},
      {kJobSection, "OverwriteFile", &TGlobalVars::OverwriteFile},
      {kJobSection, "OutputFormat", &TGlobalVars::OutputFormat},
      {kJobSection, "BMPColorIndex", &TGlobalVars::BMPColorIndex},
      {kJobSection, "JPGQualityIndex", &TGlobalVars::JPGQualityIndex},
      {kJobSection, "PNGCompressionIndex", &TGlobalVars::PNGCompressionIndex},
      {kJobSection, "TIFFCompressionIndex", &TGlobalVars::TIFFCompressionIndex},
      {kJobSection, "GIFColorIndex", &TGlobalVars::GIFColorIndex},
      {kJobSection, "Jobs", &TGlobalVars::Jobs},
      {kJobSection, "MaxPixels", &TGlobalVars::MaxPixels},
      {kJobSection, "PNGFilterIndex", &TGlobalVars::PNGFilterIndex},
      {kJobSection, "WebPQuality", &TGlobalVars::WebPQuality},
      {kJobSection, "WebPLossless", &TGlobalVars::WebPLossless},
      {kJobSection, "WebPMethod", &TGlobalVars::WebPMethod},
      {kJobSection, "AVIFQuality", &TGlobalVars::AVIFQuality},
      {kJobSection, "AVIFSpeed", &TGlobalVars::AVIFSpeed},
      {kJobSection, "AVIFDepth", &TGlobalVars::AVIFDepth},
      {kJobSection, "AVIFChroma", &TGlobalVars::AVIFChroma},
      {kJobSection, "JXLQuality", &TGlobalVars::JXLQuality},
      {kJobSection, "JXLDistance", &TGlobalVars::JXLDistance},
      {kJobSection, "JXLEffort", &TGlobalVars::JXLEffort},
      {kJobSection, "JXLLossless", &TGlobalVars::JXLLossless},
      {kJobSection, "HEICQuality", &TGlobalVars::HEICQuality},
      {kJobSection, "KeepFolderTree", &TGlobalVars::KeepFolderTree},
      {kJobSection, "OutputNameTemplate", &TGlobalVars::OutputNameTemplate},
      {kJobSection, "SkipExisting", &TGlobalVars::SkipExisting},
      {kJobSection, "SkipIfOutputExists", &TGlobalVars::SkipIfOutputExists},
      {kJobSection, "KeepFileDates", &TGlobalVars::KeepFileDates},
      {kJobSection, "AutoOrient", &TGlobalVars::AutoOrient},
      {kJobSection, "MetadataMode", &TGlobalVars::MetadataMode},
      {kJobSection, "StripGPS", &TGlobalVars::StripGPS},
      {kJobSection, "ConvertToSRGB", &TGlobalVars::ConvertToSRGB},
      {kJobEffectsSection, "ResizeEnabled", &TGlobalVars::ResizeEnabled},
      {kJobEffectsSection, "FlipEnabled", &TGlobalVars::FlipEnabled},
      {kJobEffectsSection, "RotateEnabled", &TGlobalVars::RotateEnabled},
      {kJobEffectsSection, "WatermarkImageEnabled", &TGlobalVars::WatermarkImageEnabled},
      {kJobEffectsSection, "WatermarkTextEnabled", &TGlobalVars::WatermarkTextEnabled},
      {kJobEffectsSection, "ResampleFilter", &TGlobalVars::ResampleFilter},
      {kJobEffectsSection, "ResizeInPixels", &TGlobalVars::ResizeInPixels},
      {kJobEffectsSection, "ResizeInPercentage", &TGlobalVars::ResizeInPercentage},
      {kJobEffectsSection, "ResizeOneSide", &TGlobalVars::ResizeOneSide},
      {kJobEffectsSection, "ResizeFitInBox", &TGlobalVars::ResizeFitInBox},
      {kJobEffectsSection, "ResizeToMegapixels", &TGlobalVars::ResizeToMegapixels},
      {kJobEffectsSection, "ResizeMegapixels", &TGlobalVars::ResizeMegapixels},
      {kJobEffectsSection, "ResizeNoEnlarge", &TGlobalVars::ResizeNoEnlarge},
      {kJobEffectsSection, "NewWidth", &TGlobalVars::NewWidth},
      {kJobEffectsSection, "NewHeight", &TGlobalVars::NewHeight},
      {kJobEffectsSection, "ResizePercentage", &TGlobalVars::ResizePercentage},
      {kJobEffectsSection, "PredefinedSide", &TGlobalVars::PredefinedSide},
      {kJobEffectsSection, "OneSidePixels", &TGlobalVars::OneSidePixels},
      {kJobEffectsSection, "FastDownscale", &TGlobalVars::FastDownscale},
      {kJobEffectsSection, "FlipHorizontally", &TGlobalVars::FlipHorizontally},
      {kJobEffectsSection, "FlipVertically", &TGlobalVars::FlipVertically},
      {kJobEffectsSection, "RotateMinus90", &TGlobalVars::RotateMinus90},
      {kJobEffectsSection, "Rotate90", &TGlobalVars::Rotate90},
      {kJobEffectsSection, "Rotate180", &TGlobalVars::Rotate180},
      {kJobEffectsSection, "WatermarkImageFile", &TGlobalVars::WatermarkImageFile},
      {kJobEffectsSection, "WatermarkImageTransparency", &TGlobalVars::WatermarkImageTransparency},
      {kJobEffectsSection, "WatermarkImagePosition", &TGlobalVars::WatermarkImagePosition},
      {kJobEffectsSection, "WatermarkImageXOffset", &TGlobalVars::WatermarkImageXOffset},
      {kJobEffectsSection, "WatermarkImageYOffset", &TGlobalVars::WatermarkImageYOffset},
      {kJobEffectsSection, "WatermarkText", &TGlobalVars::WatermarkText},
      {kJobEffectsSection, "TextAlignLeft", &TGlobalVars::TextAlignLeft},
      {kJobEffectsSection, "TextAlignCenter", &TGlobalVars::TextAlignCenter},
      {kJobEffectsSection, "TextAlignRight", &TGlobalVars::TextAlignRight},
      {kJobEffectsSection, "TextShadow", &TGlobalVars::TextShadow},
      {kJobEffectsSection, "TextBackground", &TGlobalVars::TextBackground},
      {kJobEffectsSection, "TextBackgroundColor", &TGlobalVars::TextBackgroundColor},
      {kJobEffectsSection, "TextFontName", &TGlobalVars::TextFontName},
      {kJobEffectsSection, "TextFontSize", &TGlobalVars::TextFontSize},
      {kJobEffectsSection, "TextFontColor", &TGlobalVars::TextFontColor},
      {kJobEffectsSection, "TextFontStyle", &TGlobalVars::TextFontStyle},
      {kJobEffectsSection, "TextPosition", &TGlobalVars::TextPosition},
      {kJobEffectsSection, "TextXOffset", &TGlobalVars::TextXOffset},
      {kJobEffectsSection, "TextYOffset", &TGlobalVars::TextYOffset},
      {kJobEffectsSection, "TextWidth", &TGlobalVars::TextWidth},
      {kJobEffectsSection, "TextHeight", &TGlobalVars::TextHeight},
      {kJobEffectsSection, "TextTransparency", &TGlobalVars::TextTransparency},
  };
  return fields;
}

// Line breaks of a text value are kept as "\n" (and a backslash as "\\"),
// so that every value stays on its INI line.
std::string EscapeLines(const std::string& text) {
  // A CR LF pair, a lone CR and a lone LF each become the two characters backslash and n, and a
  // backslash is doubled. For example, "a", CR, LF, "b" is stored as a\nb.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') out += "\\\\";
    else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') out += "\\n", ++i;
    else if (text[i] == '\n' || text[i] == '\r') out += "\\n";
    else out += text[i];
  }
  return out;
}

// Reverses EscapeLines: backslash-n becomes CR LF and a doubled backslash becomes one backslash. A
// backslash before any other character, or at the end, is kept as it is, so a text saved with a
// lone LF loads back with CR LF.
std::string UnescapeLines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? "\r\n" : "\\";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// %.6g keeps six significant digits, so 2.5 is written "2.5", 0.1234567 as "0.123457" and 12345678
// as "1.23457e+07"; ParseDouble reads the exponent form back.
std::string DoubleText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// The whole text must be a number: "1.5" parses, while "1.5x", " 1.5", "+1.5" and an empty text
// give nullopt, since from_chars takes no leading space or plus sign and stops at the first
// character it cannot use.
std::optional<double> ParseDouble(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Status SaveJob(const TGlobalVars& vars, const std::string& path) {
  IniFile ini;
  for (const JobField& f : JobFields()) {
    // vars is const here, so each member's type carries const and the tests below compare against
    // const bool, const int and const double; every other row is a string.
    std::visit(
        [&](auto member) {
          using Value = std::remove_reference_t<decltype(vars.*member)>;
          if constexpr (std::is_same_v<Value, const bool>) ini.WriteBool(f.section, f.key, vars.*member);
          else if constexpr (std::is_same_v<Value, const int>) ini.WriteInteger(f.section, f.key, vars.*member);
          else if constexpr (std::is_same_v<Value, const double>) ini.Set(f.section, f.key, DoubleText(vars.*member));
          else ini.Set(f.section, f.key, EscapeLines(vars.*member));
        },
        f.field);
  }
  return ini.Save(path);
}

Status LoadJob(TGlobalVars& vars, const std::string& path, std::vector<std::string>& warnings) {
  std::error_code ec;
  // When the size cannot be learned, ec is set and the limit check is skipped, leaving the file to
  // IniFile::Load.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A file of 1048577 bytes is refused before it is parsed, while one of 1048576 bytes passes.
  if (!ec && size > kMaxJobFileBytes)
    return MakeError(ErrorCode::LimitExceeded, "job file " + path + " has " + std::to_string(size) +
                                                   " bytes, at most " + std::to_string(kMaxJobFileBytes));
  auto ini = IniFile::Load(path);
  if (!ini) return MakeError(ini.error().code, "cannot read job file " + path + ": " + ini.error().message);
  for (const JobField& f : JobFields()) {
    const std::optional<std::string> text = ini->Get(f.section, f.key);
    if (!text) continue;
    bool parsed = true;
    std::visit(
        [&](auto member) {
          using Value = std::remove_reference_t<decltype(vars.*member)>;
          // Strings are never refused: any text, empty included, replaces the member after
          // UnescapeLines.
          if constexpr (std::is_same_v<Value, std::string>) {
            vars.*member = UnescapeLines(*text);
          } else if constexpr (std::is_same_v<Value, double>) {
            auto number = ParseDouble(*text);
            // The assignment inside the condition records the outcome for the warning and stores
            // the value only when a number parsed.
            if ((parsed = number.has_value())) vars.*member = *number;
          } else {
            // Bools and ints both land here. The integer is cast to the member's type, so for a
            // bool any non-zero number gives true and 0 gives false.
            auto number = ParseInteger(*text);
            if ((parsed = number.has_value())) vars.*member = static_cast<Value>(*number);
          }
        },
        f.field);
    // One warning per bad value, quoting the text as found. The member keeps its earlier value and
    // loading goes on.
    if (!parsed) warnings.push_back(path + ": " + f.key + "=" + *text + " is not a number, ignored");
  }
  return Ok();
}

Status CheckJob(const std::string& path) {
  TGlobalVars vars;
  // The file is read over a record of startup defaults, not over the run's own settings, so
  // nothing of the current run is touched.
  SetStartupDefaults(vars, {});
  std::vector<std::string> problems;
  // Warnings from LoadJob about numbers that do not parse become the first entries of problems.
  RASTERRA_TRY(LoadJob(vars, path, problems));
  // The file is read a second time because LoadJob does not say whether any key was found.
  auto ini = IniFile::Load(path);
  if (!ini) return MakeError(ini.error().code, "cannot read job file " + path + ": " + ini.error().message);
  bool anyKey = false;
  // A file whose keys all lie outside the table, or an empty file, counts as no job file.
  for (const JobField& f : JobFields()) anyKey = anyKey || ini->Get(f.section, f.key).has_value();
  if (!anyKey)
    return MakeError(ErrorCode::BadSignature, path + " is no job file: it has no key of section [" +
                                                  std::string(kJobSection) + "] or [" + kJobEffectsSection + "]");
  // "OutputFormat=12 is not in 0..10, using 1": nothing is used of a file refused.
  for (const std::string& reset : ResetIndicesOutsideTheirLists(vars))
    problems.push_back(path + ": " + reset.substr(0, reset.find(", using ")));
  // An empty template means none is set and is not checked here; Parse would refuse it as an empty
  // name.
  if (!vars.OutputNameTemplate.empty())
    if (auto parsed = NameTemplate::Parse(vars.OutputNameTemplate); !parsed)
      problems.push_back(path + ": OutputNameTemplate: " + parsed.error().message);
  // Only the first problem is reported, taken in this order: number warnings, then out-of-list
  // indices, then the template.
  if (!problems.empty()) return MakeError(ErrorCode::Corrupt, problems.front());
  return Ok();
}

}  // namespace rasterra
