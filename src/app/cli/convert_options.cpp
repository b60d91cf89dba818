/*
 * Turns the arguments after "convert" into a ConvertOptions, and supplies the help text for the
 * command. SplitOptionTokens first rewrites the GNU spellings into one option or value per
 * argument. Start-up defaults are laid down next, then a settings file, then a job file, and last
 * the options in the order given, so a later layer overrides an earlier one. Each option is
 * checked against a name list, an integer range or a small value parser in the anonymous
 * namespace, and the result is written into the TGlobalVars fields. The first bad option or value
 * stops the parse with a Usage error.
 */
#include "app/cli/convert_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "app/cli/option_tokens.h"
#include "effects/color_text.h"
#include "engine/conflict_policy.h"
#include "engine/ini_file.h"
#include "engine/job_file.h"
#include "engine/name_template.h"
#include "engine/platform.h"
#include "engine/settings_file.h"

namespace rasterra::cli {

namespace {

// Every parse error in this file comes from here, so all of them carry ErrorCode::Unsupported and
// differ only in the message, which names the option and the value.
Error Usage(const std::string& message) { return MakeError(ErrorCode::Unsupported, message); }

// Takes its argument by value and lowers the copy; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Index of `value` in `names`, compared without regard to case.
std::optional<int> IndexOf(const std::vector<std::string>& names, const std::string& value) {
  // Only the value is lowered, so this is case-blind only because every list it is given is
  // written in lower case. The result is a position in the list, so "PNG" in kFormats gives 2.
  auto it = std::find(names.begin(), names.end(), Lower(value));
  if (it == names.end()) return std::nullopt;
  return static_cast<int>(it - names.begin());
}

// Both bounds are inclusive: IntegerIn("10", 8, 10) gives 10 and IntegerIn("11", 8, 10) gives
// nullopt.
std::optional<int> IntegerIn(const std::string& text, int low, int high) {
  auto value = ParseInteger(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// "X,Y" as two integers.
std::optional<std::pair<int, int>> Pair(const std::string& text) {
  // Splits at the first comma only, and everything after it goes to ParseInteger. Negative numbers
  // are not refused here, so offsets such as "-10,20" pass.
  std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto first = ParseInteger(text.substr(0, comma));
  auto second = ParseInteger(text.substr(comma + 1));
  if (!first || !second) return std::nullopt;
  return std::make_pair(*first, *second);
}

// A colour name such as "red" or "white", or "#RRGGBB"; as the settings hold it.
std::optional<std::string> ColourText(const std::string& text) {
  // Each of the six digits is checked with isxdigit before stoi reads it, so stoi cannot throw
  // here. Digits accumulate from the high end, so "#FF8000" builds 0xFF8000 before UnpackRGB
  // splits it.
  if (text.size() == 7 && text[0] == '#') {
    unsigned value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(std::stoi(text.substr(i, 1), nullptr, 16));
    }
    return ColorToText(UnpackRGB(value));
  }
  // Names are put into the settings spelling: the case is lowered, a leading "cl" is dropped, the
  // first letter is raised and "cl" is put back, so "RED", "red" and "clred" all become "clRed"
  // before TextToColor looks it up.
  std::string name = Lower(text);
  if (name.rfind("cl", 0) == 0) name = name.substr(2);
  // Catches "" and a bare "cl", which would otherwise index an empty string at name[0].
  if (name.empty()) return std::nullopt;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  auto colour = TextToColor("cl" + name);
  if (!colour) return std::nullopt;
  return ColorToText(*colour);
}

// The option fields store positions in these lists, not the names, so each list's order is part of
// what a stored index means. Moving or inserting an entry changes which choice an existing index
// selects.
const std::vector<std::string> kFormats = {"bmp", "jpg", "png", "tif", "gif", "pcx",
                                           "tga", "webp", "avif", "jxl", "heic"};
const std::vector<std::string> kPngFilters = {"none", "sub", "up", "average", "paeth", "adaptive"};
const std::vector<std::string> kTiffCompressions = {"none", "ccitt1d", "g3fax1d", "g3fax2d",
                                                    "g4fax", "lzw",     "packbits"};
// These are matched as text, so "256" is accepted and "0256" is not.
const std::vector<std::string> kBmpColors = {"24bit", "65536", "256", "16", "bw"};
const std::vector<std::string> kGifColors = {"256", "128", "64", "32", "16", "8", "4", "bw"};
const std::vector<std::string> kFilters = {"none",    "triangle", "hermite", "bell",       "spline",   "lanczos3",
                                           "mitchell", "nearest", "linear",  "fastlinear", "bilinear", "bicubic"};
// One list serves both --watermark-position and --text-position, so the two fields share its
// indices.
const std::vector<std::string> kPositions = {"top-left",    "top-center", "top-right",
                                             "center-left", "center",     "center-right",
                                             "bottom-left", "bottom-center", "bottom-right"};
const std::vector<std::string> kAligns = {"left", "center", "right"};
const std::vector<std::string> kMetadataModes = {"keep", "strip", "keep-icc"};

// A plain decimal number ("2", "0.5") in low..high.
std::optional<double> DecimalIn(const std::string& text, double low, double high) {
  // Empty text and text longer than 16 characters are refused before std::stod runs.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::size_t used = 0;
  double value = 0.0;
  try {
    // std::stod throws invalid_argument when nothing parses and out_of_range when the value
    // overflows; both turn into nullopt.
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Requiring used == size refuses trailing characters, as in "2x". The negated comparison also
  // refuses NaN, because any comparison with NaN is false.
  if (used != text.size() || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

// "2mp", "0.5MP": megapixels as a decimal number.
std::optional<double> Megapixels(const std::string& value) {
  const std::string lower = Lower(value);
  // At least one character must come before the suffix, so a bare "mp" is refused. "2MP" and "2mp"
  // both pass because the text is lowered first.
  if (lower.size() < 3 || lower.compare(lower.size() - 2, 2, "mp") != 0) return std::nullopt;
  const std::string number = lower.substr(0, lower.size() - 2);
  // Only digits and dots may remain, which rules out signs, exponents and spaces. "1.2.3" passes
  // this filter, but stod stops at the second dot, so DecimalIn refuses it.
  if (number.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  // The lower bound of 1e-6 refuses "0mp".
  return DecimalIn(number, 1e-6, 1e6);
}

// A Butteraugli distance for --jxl-distance: a decimal number in 0.1..25.
std::optional<double> JxlDistance(const std::string& text) { return DecimalIn(text, 0.1, 25.0); }

// Every mode flag is cleared first, so when --resize is given more than once the last one wins and
// only one mode is left set. ResizeEnabled is set even when the value later proves bad; the whole
// parse then fails, so that state is never used.
Status ApplyResize(TGlobalVars& v, const std::string& value) {
  v.ResizeEnabled = true;
  v.ResizeInPixels = v.ResizeInPercentage = v.ResizeOneSide = false;
  v.ResizeFitInBox = v.ResizeToMegapixels = false;
  // Megapixels is tried first because neither the colon form nor the WxH form would accept a value
  // such as "2mp".
  std::size_t colon = value.find(':');
  if (auto megapixels = Megapixels(value)) {
    v.ResizeToMegapixels = true;
    v.ResizeMegapixels = *megapixels;
    return Ok();
  }
  // When there is no colon, substr(0, npos) is the whole value. A bare "fit" therefore fails the
  // colon test here, falls through to the WxH branch, finds no 'x' and is reported as invalid.
  if (Lower(value.substr(0, colon)) == "fit" && colon != std::string::npos) {
    const std::string box = value.substr(colon + 1);
    std::size_t x = Lower(box).find('x');
    // Both sides of the box must be between 1 and 1 << 20 (1048576): "fit:800x600" gives 800 and
    // 600, and "fit:0x600" is refused. The 'x' is looked up in the lowered copy, so "800X600"
    // works as well.
    auto width = x == std::string::npos ? std::nullopt : IntegerIn(box.substr(0, x), 1, 1 << 20);
    auto height = x == std::string::npos ? std::nullopt : IntegerIn(box.substr(x + 1), 1, 1 << 20);
    if (!width || !height) return Usage("invalid value for --resize: " + value);
    v.ResizeFitInBox = true;
    v.NewWidth = *width;
    v.NewHeight = *height;
    return Ok();
  }
  // Only a trailing percent sign selects this form: "50%" sets ResizePercentage to 50, within
  // 1..100000.
  if (!value.empty() && value.back() == '%') {
    auto percent = IntegerIn(value.substr(0, value.size() - 1), 1, 100000);
    if (!percent) return Usage("invalid value for --resize: " + value);
    v.ResizeInPercentage = true;
    v.ResizePercentage = *percent;
  } else if (colon != std::string::npos) {
    // PredefinedSide receives the position in this list (width 0, height 1, long 2, short 3), so
    // "long:1200" gives side 2 and 1200 pixels. The side name is compared without regard to case.
    static const std::vector<std::string> kSides = {"width", "height", "long", "short"};
    auto side = IndexOf(kSides, value.substr(0, colon));
    auto pixels = IntegerIn(value.substr(colon + 1), 1, 1 << 20);
    if (!side || !pixels) return Usage("invalid value for --resize: " + value);
    v.ResizeOneSide = true;
    v.PredefinedSide = *side;
    v.OneSidePixels = *pixels;
  } else {
    // One side may be 0 but not both: "800x0" gives width 800 and height 0, while "0x0" and a
    // value with no 'x' are refused.
    std::size_t x = Lower(value).find('x');
    auto width = x == std::string::npos ? std::nullopt : IntegerIn(value.substr(0, x), 0, 1 << 20);
    auto height = x == std::string::npos ? std::nullopt : IntegerIn(value.substr(x + 1), 0, 1 << 20);
    if (!width || !height || (*width == 0 && *height == 0)) return Usage("invalid value for --resize: " + value);
    v.ResizeInPixels = true;
    v.NewWidth = *width;
    v.NewHeight = *height;
  }
  return Ok();
}

// Each comma-separated word adds a bit: bold 1, italic 2, underline 4 and strikeout 8, so
// "bold,italic" gives 3. "regular" adds nothing, so "regular,bold" gives 1. The result replaces
// TextFontStyle instead of adding to it.
Status ApplyStyle(TGlobalVars& v, const std::string& value) {
  int style = 0;
  std::size_t start = 0;
  // The loop runs while start <= size, so an empty value or a trailing comma yields an empty part,
  // and that part is refused as invalid.
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string part = Lower(value.substr(start, end - start));
    if (part == "bold") style |= 1;
    else if (part == "italic") style |= 2;
    else if (part == "underline") style |= 4;
    else if (part == "strikeout") style |= 8;
    else if (part != "regular") return Usage("invalid value for --text-style: " + value);
    // After the last part, end equals size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  v.TextFontStyle = style;
  return Ok();
}

// "\n" in the text breaks lines; the settings keep CR LF between lines.
std::string WatermarkLines(const std::string& text) {
  // Looks for the two characters backslash and 'n' as typed, not a newline character: "a\nb"
  // becomes "a", CR LF, "b". Any other backslash, including one at the very end, is copied as it
  // is.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Returns a string literal, which stays valid for the whole run of the program.
const char* ConvertUsage() {
  return "Usage: rasterra-cli convert [OPTIONS] INPUT...\n"
         "\n"
         "Converts each INPUT file, or every supported image in each INPUT folder and its\n"
         "subfolders, and prints the status log.\n"
         "\n"
         "Output:\n"
         "  -f, --format FMT            bmp|jpg|png|tif|gif|pcx|tga|webp|avif|jxl|heic\n"
         "                              (default jpg)\n"
         "  -o, --output-dir DIR        write into DIR (created when missing) instead of\n"
         "                              next to each source\n"
         "  --overwrite                 replace existing files instead of numbering names\n"
         "  --settings FILE             start from the [System] section of a settings file\n"
         "  --max-pixels N              refuse inputs of more than N pixels (0: no limit;\n"
         "                              default 268435456, 256 megapixels)\n"
         "  --memory-limit MB           megabytes of images the files converted at once\n"
         "                              may hold together (0: a quarter of the memory)\n"
         "  --raw-preview               read a camera raw file's embedded preview instead of\n"
         "                              developing it when the preview is as large as the\n"
         "                              output\n"
         "Encoder:\n"
         "  --jpg-quality Q             0, 5..10, 15, 20, ... 95, 100 (default 90)\n"
         "  --png-compression N         0..9 (default 9)\n"
         "  --png-filter F              none|sub|up|average|paeth|adaptive: the row filter\n"
         "                              (default none; adaptive picks one per row)\n"
         "  --tif-compression C         none|ccitt1d|g3fax1d|g3fax2d|g4fax|lzw|packbits\n"
         "  --bmp-colors C              24bit|65536|256|16|bw\n"
         "  --gif-colors C              256|128|64|32|16|8|4|bw\n"
         "  --webp-quality Q            0..100 (default 80)\n"
         "  --webp-lossless             lossless WebP (the quality then sets the effort)\n"
         "  --webp-effort N             0 (fastest) .. 6 (smallest) (default 4)\n"
         "  --avif-quality Q            0..100 (default 60)\n"
         "  --avif-speed N              0 (slowest, smallest) .. 10 (fastest) (default 6)\n"
         "  --avif-depth 8|10           bits per sample (default 8)\n"
         "  --avif-chroma 420|444       chroma subsampling (default 420)\n"
         "  --jxl-quality Q             0..100 (default 90, distance 1)\n"
         "  --jxl-distance D            0.1..25, in place of the quality; smaller is finer\n"
         "  --jxl-effort N              1 (fastest) .. 9 (smallest) (default 7)\n"
         "  --jxl-lossless              lossless JPEG XL\n"
         "  --heic-quality Q            0..100 (default 50)\n"
         "Effects:\n"
         "  --resize SIZE               WxH (0 keeps a side), P%, width:N, height:N,\n"
         "                              long:N or short:N\n"
         "                              fit:WxH (inside the box, keeping proportions) or\n"
         "                              Nmp (about N megapixels, such as 2mp or 0.5mp)\n"
         "  --no-enlarge                leave images the resize would make larger as they are\n"
         "  --filter F                  none|triangle|hermite|bell|spline|lanczos3|mitchell|\n"
         "                              nearest|linear|fastlinear|bilinear|bicubic\n"
         "  --fast-downscale            with --resize, decode JPEGs at the smallest DCT scale\n"
         "                              still twice the target, then resample\n"
         "  --flip h|v|hv\n"
         "  --rotate -90|90|180         -90 turns counter-clockwise\n"
         "  --watermark FILE            image watermark\n"
         "  --watermark-position POS    top-left|top-center|top-right|center-left|center|\n"
         "                              center-right|bottom-left|bottom-center|bottom-right\n"
         "  --watermark-offset X,Y\n"
         "  --watermark-transparency N  0..255 (255 opaque)\n"
         "  --text TEXT                 text watermark (\\n breaks lines)\n"
         "  --text-position POS, --text-offset X,Y, --text-box W,H\n"
         "  --text-align left|center|right, --text-font FACE, --text-size PT\n"
         "  --text-color COLOR, --text-background COLOR (a name such as red, or #RRGGBB)\n"
         "  --text-style bold,italic,underline,strikeout|regular\n"
         "  --text-shadow, --text-transparency N\n"
         "Photos:\n"
         "  --no-auto-orient            keep images as stored, not turned upright by their\n"
         "                              EXIF orientation\n"
         "  --metadata keep|strip|keep-icc\n"
         "                              EXIF, XMP, IPTC and colour profile: keep all\n"
         "                              (default), strip all, or keep only the colour\n"
         "                              profile and the copyright\n"
         "  --strip-gps                 leave the GPS position out of the metadata\n"
         "  --to-srgb                   convert profiled images to sRGB for every output\n"
         "                              (always done for BMP, GIF, PCX and TGA)\n"
         "Large batches:\n"
         "  -j, --jobs N                convert N files at once (default, and 0: one per\n"
         "                              core)\n"
         "  --shard K/N                 convert only shard K of N (1 <= K <= N): running\n"
         "                              every K gives the whole batch\n"
         "  --skip-existing             skip a file whose output exists and is not older\n"
         "Layout and naming:\n"
         "  --keep-tree                 recreate each file's folder, relative to the folder\n"
         "                              it was found in, below the output folder\n"
         "  --name TEMPLATE             output names from fields: {name} {ext} {n} {n:4}\n"
         "                              {w} {h} {date} {date:%Y-%m-%d} {folder}\n"
         "  --on-conflict POLICY        number|overwrite|skip|newer: what to do when the\n"
         "                              output name is taken (default number)\n"
         "  --keep-dates                give each output its source's modification time\n"
         "Jobs and reports:\n"
         "  --job FILE                  start from a job file; options given here win\n"
         "  --dry-run                   print what would be done, write nothing\n"
         "  --report FILE               write a record per input: JSON, or CSV for *.csv\n"
         "  --files-from FILE           read more INPUTs from FILE, one a line ('-': stdin)\n"
         "  --null                      --files-from names are separated by NUL characters\n"
         "Other:\n"
         "  -q, --quiet                 print only the summary line\n"
         "  -h, --help                  show this help\n"
         "  --                          end of options: every later argument is an INPUT\n";
}

Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& given) {
  // "--opt=value", "-j2" and "-qf png" become the one-option-per-argument form below.
  auto tokens = SplitOptionTokens(given, ConvertOptionSyntax());
  // A tokenizing error, such as a value attached to a flag, is passed on unchanged.
  if (!tokens) return tokens.error();
  const std::vector<std::string>& args = *tokens;
  ConvertOptions o;
  // The defaults go in first so that the settings file, the job file and the options each
  // overwrite them.
  SetStartupDefaults(o.vars, {"", ShellFolderPath("Personal"), DataFolder("logo.png")});
  TGlobalVars& v = o.vars;
  // Settings from a file apply first, so the options override them.
  for (std::size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--settings") o.settingsFile = args[i + 1];
    if (args[i] == "--job") o.jobFile = args[i + 1];
  }
  if (!o.settingsFile.empty()) {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing; a missing or
    // non-regular file ends the parse.
    if (!std::filesystem::is_regular_file(o.settingsFile, ec))
      return Usage("settings file not found: " + o.settingsFile);
    LoadSettings(v, o.settingsFile);
    // Indices that fall outside their lists are put back to defaults; each one becomes a warning
    // that starts with the file's name.
    for (const std::string& reset : ResetIndicesOutsideTheirLists(v)) o.warnings.push_back(o.settingsFile + ": " + reset);
  }
  // A job file applies after the settings file and before the options.
  if (!o.jobFile.empty()) {
    // A failed job file ends the parse, while its own complaints are added to o.warnings.
    RASTERRA_TRY(LoadJob(v, o.jobFile, o.warnings));
    for (const std::string& reset : ResetIndicesOutsideTheirLists(v)) o.warnings.push_back(o.jobFile + ": " + reset);
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--" ends the options: what follows are inputs, even when they start with "-".
    if (arg == "--") {
      // Everything after "--" is added as an input exactly as given.
      o.inputs.insert(o.inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // All of these helpers capture i by reference, so consuming a value also moves the main loop
    // past it. A missing value gives an error that names the option.
    auto value = [&](std::string& out) -> Status {
      if (i + 1 >= args.size()) return Usage("option " + arg + " needs a value");
      out = args[++i];
      return Ok();
    };
    auto choose = [&](const std::vector<std::string>& names, int& field) -> Status {
      std::string text;
      RASTERRA_TRY(value(text));
      auto index = IndexOf(names, text);
      if (!index) return Usage("invalid value for " + arg + ": " + text);
      field = *index;
      return Ok();
    };
    auto integer = [&](int low, int high, int& field) -> Status {
      std::string text;
      RASTERRA_TRY(value(text));
      auto number = IntegerIn(text, low, high);
      if (!number) return Usage("invalid value for " + arg + ": " + text);
      field = *number;
      return Ok();
    };
    auto pair = [&](int& first, int& second) -> Status {
      std::string text;
      RASTERRA_TRY(value(text));
      auto numbers = Pair(text);
      if (!numbers) return Usage("invalid value for " + arg + ": " + text);
      first = numbers->first;
      second = numbers->second;
      return Ok();
    };
    auto colour = [&](std::string& field) -> Status {
      std::string text;
      RASTERRA_TRY(value(text));
      auto named = ColourText(text);
      if (!named) return Usage("invalid colour for " + arg + ": " + text);
      field = *named;
      return Ok();
    };
    // Scratch space for options whose value is checked here and not stored directly.
    std::string text;

    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--settings") {
      // The settings file was already loaded in the first pass; here its value only has to be
      // stepped over.
      RASTERRA_TRY(value(text));
    } else if (arg == "-f" || arg == "--format") {
      RASTERRA_TRY(choose(kFormats, v.OutputFormat));
    } else if (arg == "-o" || arg == "--output-dir") {
      RASTERRA_TRY(value(text));
      // An empty folder name is refused. Any folder that is given also clears OutputSameAsInput,
      // so outputs stop going next to their sources.
      if (text.empty()) return Usage("invalid value for " + arg + ": empty folder");
      v.OutputSameAsInput = false;
      v.OutputFolder = text;
    } else if (arg == "--overwrite") {
      v.OverwriteFile = true;
    } else if (arg == "-j" || arg == "--jobs") {
      RASTERRA_TRY(integer(0, kMaxJobs, v.Jobs));
    } else if (arg == "--shard") {
      RASTERRA_TRY(value(text));
      o.shard = ParseShard(text);
      if (!o.shard) return Usage("invalid value for --shard: " + text + " (K/N with 1 <= K <= N)");
    } else if (arg == "--skip-existing") {
      v.SkipExisting = true;
    } else if (arg == "--max-pixels") {
      // The upper bound is the largest int, so any value ParseInteger accepts from 0 upwards can
      // be stored.
      RASTERRA_TRY(integer(0, std::numeric_limits<int>::max(), v.MaxPixels));
    } else if (arg == "--memory-limit") {
      RASTERRA_TRY(integer(0, std::numeric_limits<int>::max(), v.MemoryLimit));
    } else if (arg == "--raw-preview") {
      v.RawUseEmbeddedPreview = true;
    } else if (arg == "--jpg-quality") {
      RASTERRA_TRY(value(text));
      // A quality is accepted only if it equals one of the 25 values JpegQualityOfIndex gives for
      // indices 0 to 24, and the field stores that index. Unparsable text skips the loop and
      // leaves index at -1. If two indices give the same quality, the higher index is kept.
      auto quality = ParseInteger(text);
      int index = -1;
      for (int k = 0; quality && k <= 24; ++k)
        if (JpegQualityOfIndex(k) == *quality) index = k;
      if (index < 0) return Usage("invalid value for --jpg-quality: " + text);
      v.JPGQualityIndex = index;
    } else if (arg == "--png-compression") {
      RASTERRA_TRY(integer(0, 9, v.PNGCompressionIndex));
    } else if (arg == "--png-filter") {
      RASTERRA_TRY(choose(kPngFilters, v.PNGFilterIndex));
    } else if (arg == "--tif-compression") {
      RASTERRA_TRY(choose(kTiffCompressions, v.TIFFCompressionIndex));
    } else if (arg == "--bmp-colors") {
      RASTERRA_TRY(choose(kBmpColors, v.BMPColorIndex));
    } else if (arg == "--gif-colors") {
      RASTERRA_TRY(choose(kGifColors, v.GIFColorIndex));
    } else if (arg == "--webp-quality") {
      RASTERRA_TRY(integer(0, 100, v.WebPQuality));
    } else if (arg == "--webp-lossless") {
      v.WebPLossless = true;
    } else if (arg == "--webp-effort") {
      RASTERRA_TRY(integer(0, 6, v.WebPMethod));
    } else if (arg == "--avif-quality") {
      RASTERRA_TRY(integer(0, 100, v.AVIFQuality));
    } else if (arg == "--avif-speed") {
      RASTERRA_TRY(integer(0, 10, v.AVIFSpeed));
    } else if (arg == "--avif-depth") {
      RASTERRA_TRY(integer(8, 10, v.AVIFDepth));
      // The range test allows 8 to 10, so the one value left to refuse is 9.
      if (v.AVIFDepth == 9) return Usage("invalid value for --avif-depth: 9 (8 or 10)");
    } else if (arg == "--avif-chroma") {
      int chroma = 0;
      RASTERRA_TRY(choose({"420", "444"}, chroma));
      // The choice is turned from its list position into the number itself: index 0 stores 420,
      // index 1 stores 444.
      v.AVIFChroma = chroma == 0 ? 420 : 444;
    } else if (arg == "--jxl-quality") {
      RASTERRA_TRY(integer(0, 100, v.JXLQuality));
      // No --jxl-distance value can be 0.0, since distances start at 0.1, so this clears any
      // earlier distance. Whichever of the two options comes later decides.
      v.JXLDistance = 0.0;
    } else if (arg == "--jxl-distance") {
      RASTERRA_TRY(value(text));
      auto distance = JxlDistance(text);
      if (!distance) return Usage("invalid value for --jxl-distance: " + text + " (0.1..25)");
      v.JXLDistance = *distance;
    } else if (arg == "--jxl-effort") {
      RASTERRA_TRY(integer(1, 9, v.JXLEffort));
    } else if (arg == "--jxl-lossless") {
      v.JXLLossless = true;
    } else if (arg == "--heic-quality") {
      RASTERRA_TRY(integer(0, 100, v.HEICQuality));
    } else if (arg == "--resize") {
      RASTERRA_TRY(value(text));
      RASTERRA_TRY(ApplyResize(v, text));
    } else if (arg == "--filter") {
      RASTERRA_TRY(choose(kFilters, v.ResampleFilter));
    } else if (arg == "--fast-downscale") {
      v.FastDownscale = true;
    } else if (arg == "--flip") {
      RASTERRA_TRY(value(text));
      std::string flip = Lower(text);
      // "vh" is accepted as well as "hv"; the two flags then follow from the letters present, and
      // the case of the letters does not matter.
      if (flip != "h" && flip != "v" && flip != "hv" && flip != "vh")
        return Usage("invalid value for --flip: " + text);
      v.FlipEnabled = true;
      v.FlipHorizontally = flip.find('h') != std::string::npos;
      v.FlipVertically = flip.find('v') != std::string::npos;
    } else if (arg == "--rotate") {
      RASTERRA_TRY(value(text));
      // Only the exact strings "-90", "90" and "180" are accepted, so "+90" and "270" fail. Each
      // --rotate resets all three flags, so the last one given wins.
      v.RotateMinus90 = text == "-90";
      v.Rotate90 = text == "90";
      v.Rotate180 = text == "180";
      if (!v.RotateMinus90 && !v.Rotate90 && !v.Rotate180) return Usage("invalid value for --rotate: " + text);
      v.RotateEnabled = true;
    } else if (arg == "--watermark") {
      // The path is stored as given; whether the file exists is not checked here.
      RASTERRA_TRY(value(v.WatermarkImageFile));
      v.WatermarkImageEnabled = true;
    } else if (arg == "--watermark-position") {
      RASTERRA_TRY(choose(kPositions, v.WatermarkImagePosition));
    } else if (arg == "--watermark-offset") {
      RASTERRA_TRY(pair(v.WatermarkImageXOffset, v.WatermarkImageYOffset));
    } else if (arg == "--watermark-transparency") {
      RASTERRA_TRY(integer(0, 255, v.WatermarkImageTransparency));
    } else if (arg == "--text") {
      RASTERRA_TRY(value(text));
      // The stored text has CR LF where the argument had a literal backslash-n.
      v.WatermarkText = WatermarkLines(text);
      v.WatermarkTextEnabled = true;
    } else if (arg == "--text-position") {
      RASTERRA_TRY(choose(kPositions, v.TextPosition));
    } else if (arg == "--text-offset") {
      RASTERRA_TRY(pair(v.TextXOffset, v.TextYOffset));
    } else if (arg == "--text-box") {
      RASTERRA_TRY(pair(v.TextWidth, v.TextHeight));
      // pair accepts negative numbers, so the box sides are checked here: both must be positive.
      if (v.TextWidth <= 0 || v.TextHeight <= 0) return Usage("invalid value for --text-box: sides must be positive");
    } else if (arg == "--text-align") {
      int align = 0;
      RASTERRA_TRY(choose(kAligns, align));
      // Exactly one of the three flags ends up true, chosen by the position in kAligns.
      v.TextAlignLeft = align == 0;
      v.TextAlignCenter = align == 1;
      v.TextAlignRight = align == 2;
    } else if (arg == "--text-font") {
      RASTERRA_TRY(value(v.TextFontName));
    } else if (arg == "--text-size") {
      RASTERRA_TRY(integer(1, 1000, v.TextFontSize));
    } else if (arg == "--text-color") {
      RASTERRA_TRY(colour(v.TextFontColor));
    } else if (arg == "--text-style") {
      RASTERRA_TRY(value(text));
      RASTERRA_TRY(ApplyStyle(v, text));
    } else if (arg == "--text-background") {
      RASTERRA_TRY(colour(v.TextBackgroundColor));
      // Giving a background colour is also what turns the background on.
      v.TextBackground = true;
    } else if (arg == "--text-shadow") {
      v.TextShadow = true;
    } else if (arg == "--text-transparency") {
      RASTERRA_TRY(integer(0, 255, v.TextTransparency));
    } else if (arg == "--no-auto-orient") {
      v.AutoOrient = false;
    } else if (arg == "--metadata") {
      RASTERRA_TRY(choose(kMetadataModes, v.MetadataMode));
    } else if (arg == "--strip-gps") {
      v.StripGPS = true;
    } else if (arg == "--to-srgb") {
      v.ConvertToSRGB = true;
    } else if (arg == "--keep-tree") {
      v.KeepFolderTree = true;
    } else if (arg == "--name") {
      RASTERRA_TRY(value(text));
      // The template is parsed only to catch errors; the parsed form is discarded and the raw text
      // is stored.
      if (auto parsed = NameTemplate::Parse(text); !parsed) return Usage(parsed.error().message);
      v.OutputNameTemplate = text;
    } else if (arg == "--on-conflict") {
      RASTERRA_TRY(value(text));
      // The policy name is lowered first, so "Skip" and "skip" both work.
      auto policy = ParseConflictPolicy(Lower(text));
      if (!policy) return Usage("invalid value for --on-conflict: " + text + " (number, overwrite, skip or newer)");
      SetConflictPolicy(v, *policy);
    } else if (arg == "--keep-dates") {
      v.KeepFileDates = true;
    } else if (arg == "--no-enlarge") {
      v.ResizeNoEnlarge = true;
    } else if (arg == "--job") {
      RASTERRA_TRY(value(text));
    } else if (arg == "--dry-run") {
      o.dryRun = true;
    } else if (arg == "--report") {
      RASTERRA_TRY(value(o.reportFile));
      if (o.reportFile.empty()) return Usage("invalid value for --report: empty file name");
    } else if (arg == "--files-from") {
      RASTERRA_TRY(value(o.filesFrom));
      if (o.filesFrom.empty()) return Usage("invalid value for --files-from: empty file name");
    } else if (arg == "--null") {
      o.nullSeparated = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return Usage("unknown option " + arg);
    } else {
      o.inputs.push_back(arg);
    }
  }
  // Inputs may come from the command line or from --files-from; only --help is excused from giving
  // either.
  if (!o.help && o.inputs.empty() && o.filesFrom.empty()) return Usage("convert needs at least one INPUT");
  // A template from a settings or job file is checked as one given here.
  if (!v.OutputNameTemplate.empty())
    if (auto parsed = NameTemplate::Parse(v.OutputNameTemplate); !parsed) return Usage(parsed.error().message);
  // On success the options are returned with any warnings the settings and job files produced.
  return o;
}

}  // namespace rasterra::cli
