#include "engine/convert_driver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>

#include "effects/effect_chain.h"
#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/format_prep.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/input_prefetch.h"
#include "engine/output_naming.h"
#include "engine/output_writer.h"
#include "engine/status_log.h"
#include "imaging/format_detect.h"
#include "imaging/format_registry.h"
#include "imaging/format_text.h"

namespace rasterra {

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Whether a row's file is there and has a reader, so that it is read at all.
bool IsReadableInput(const std::string& path) { return FileExists(path) && HasReaderForFile(path, false); }

// Whether two paths may name one file; when that cannot be told, they may.
bool MaybeSameFile(const std::string& a, const std::string& b) {
  std::error_code errorA, errorB;
  const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(a, errorA);
  const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(b, errorB);
  return errorA || errorB || canonicalA == canonicalB;
}

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Log name of a TIFF compression code; codes without a name keep the last one logged.
std::string TiffCompressionName(int code, const std::string& lastName) {
  switch (code) {
    case 0: return "Uncompressed TIFF";
    case 1: return "TIFF_CCITT1D Bilevel Huffman compression";
    case 2: return "Bilevel Group 3 CCITT compression, monodimensional";
    case 3: return "Bilevel Group 3 CCITT compression, bidimensional";
    case 4: return "Bilevel Group 4 CCITT compression, bidimensional";
    case 5: return "LZW compression";
    case 6: return "Old-style JPEG compression";
    case 7: return "JPEG compression";
    case 8: return "RLE compression";
    case 9:
    case 10: return "Deflate compression";
    default: return lastName;
  }
}

class RowConverter {
 public:
  RowConverter(const TGlobalVars& vars, ConversionViews views, IStatusLog& log, std::string outputExt)
      : m_vars(vars), m_views(views), m_log(log), m_outputExt(std::move(outputExt)) {
    // Nothing shows the source view between rows, so the next file can be
    // read into it while this one is converted.
    if (!views.keepSourceImage) m_prefetch.emplace(views.source);
  }

  /// What became of one row.
  struct Outcome {
    bool converted = false;
    bool reachedEnd = false;  // the row went through writing and the read-back
  };
  /// Converts one input file; `nextInputPath` is the row after it, if any.
  Outcome Convert(const std::string& inputPath, const std::optional<std::string>& nextInputPath);

 private:
  void Log(const std::string& line) { m_log.AddLine(line); }
  void EndRow() {
    Log("");
    m_log.Repaint();
  }
  Outcome ReadFailed(const std::string& fileName, const std::string& reason) {
    Log("Error reading " + fileName + " ...");
    m_log.Detail(fileName + ": " + reason);
    EndRow();
    return {};
  }
  Outcome Failed(const std::string& fileName, const std::string& reason) {
    Log("Error converting " + fileName + ": " + reason + " ...");
    EndRow();
    return {};
  }
  Outcome Process(const std::string& inputPath, const std::string& fileName,
                  const std::optional<std::string>& nextInputPath);
  void ReadNextInputAhead(const std::string& nextInputPath, const std::optional<std::string>& outputPath);
  void LogWrittenFile(const std::string& outputPath);

  const TGlobalVars& m_vars;
  ConversionViews m_views;
  IStatusLog& m_log;
  std::string m_outputExt;
  std::string m_lastTiffName;
  std::optional<InputPrefetch> m_prefetch;
};

RowConverter::Outcome RowConverter::Convert(const std::string& inputPath,
                                            const std::optional<std::string>& nextInputPath) {
  const std::string fileName = FileNameOf(inputPath);
  Log("Reading " + inputPath + " ...");
  m_log.Repaint();
  try {
    // Every path below either puts a new image into the destination or
    // writes nothing, so its old raster is released rather than painted.
    m_views.dest.Layers.DeleteAllButFirst();
    m_views.dest.Bitmap().Clear();
    if (!IsReadableInput(inputPath)) {
      Log("Error reading " + fileName + " ...");
      Log(UpperCase(ExtensionOf(inputPath)) + " files are not supported ...");
      EndRow();
      return {};
    }
    return Process(inputPath, fileName, nextInputPath);
  } catch (const std::exception& error) {
    // Whatever an effect, a writer or an allocation raised ends this row only.
    return Failed(fileName, error.what());
  }
}

RowConverter::Outcome RowConverter::Process(const std::string& inputPath, const std::string& fileName,
                                            const std::optional<std::string>& nextInputPath) {
  std::optional<Status> readAhead = m_prefetch ? m_prefetch->Take(inputPath) : std::nullopt;
  Status read = readAhead ? std::move(*readAhead) : m_views.source.LoadImageFile(inputPath);
  if (!read) return ReadFailed(fileName, read.error().message);
  const TSourceSize sourceSize{m_views.source.Bitmap().Width(), m_views.source.Bitmap().Height()};
  Status copied = m_views.keepSourceImage ? m_views.dest.CopyFrom(m_views.source)
                                          : m_views.dest.TakeOverFrom(m_views.source);
  if (!copied) return ReadFailed(fileName, copied.error().message);

  std::optional<std::string> outputPath = BuildOutputPath(m_vars, inputPath, m_outputExt);
  if (nextInputPath) ReadNextInputAhead(*nextInputPath, outputPath);
  if (!outputPath) {
    Log("Error writing file ...");
    m_log.Detail(fileName + ": every numbered output name up to " + std::to_string(kMaxOutputNumber) +
                 " is taken");
    EndRow();
    return {};
  }

  if (Status effects = ApplyEffectChain(m_views.dest, sourceSize, m_vars); !effects)
    return Failed(fileName, effects.error().message);
  PrepareOutputFormat(m_views.dest.Processor, m_views.dest.IO.Params, m_outputExt, m_vars, m_log);

  Log("Writing " + *outputPath + " ...");
  Status written = WriteOutputFile(m_views.dest.IO, *outputPath);
  const bool ok = written && FileExists(*outputPath);
  if (ok) {
    Log("File written sucessfully ...");
  } else {
    Log("Error writing file ...");
    if (!written) m_log.Detail(*outputPath + ": " + written.error().message);
  }
  LogWrittenFile(*outputPath);
  EndRow();
  return {ok, true};
}

// The source view is idle until the next row. The next file is not read
// ahead when this row's output may replace it: that row must read what this
// one writes, as it would without reading ahead.
void RowConverter::ReadNextInputAhead(const std::string& nextInputPath, const std::optional<std::string>& outputPath) {
  if (!m_prefetch) return;
  if (outputPath && MaybeSameFile(*outputPath, nextInputPath)) return;
  if (IsReadableInput(nextInputPath)) m_prefetch->Start(nextInputPath);
}

void RowConverter::LogWrittenFile(const std::string& outputPath) {
  TImgIO& io = m_views.dest.IO;
  (void)io.LoadFileParams(outputPath);
  const TImgIOParams& p = io.Params;
  Log("FileType: " + FileTypeText(p) + " ...");
  Log("Dimensions: " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels ...");
  Log("DPI: " + std::to_string(p.DpiX) + " ...");
  Log("Color: " + ColorCountText(p.BitsPerSample * p.SamplesPerPixel) + " colors ...");
  Log("BitsPerSample: " + std::to_string(p.BitsPerSample) + " ...");
  Log("SamplesPerPixel: " + std::to_string(p.SamplesPerPixel) + " ...");
  Log("ColorMapCount: " + std::to_string(p.ColorMapCount()) + " ...");
  if (!FileExists(outputPath)) return;
  switch (DetectFileFormat(outputPath, false)) {
    case ftPNG:
      Log("PNG Compression: " + std::to_string(p.PNG_Compression) + " ...");
      break;
    case ftJPEG:
      Log("JPEG Quality: " + std::to_string(p.JPEG_Quality) + " ...");
      break;
    case ftTIFF:
      m_lastTiffName = TiffCompressionName(p.TIFF_Compression, m_lastTiffName);
      Log("TIFF Compression: " + m_lastTiffName + " ...");
      Log("TIFF JPEGQuality: " + std::to_string(p.TIFF_JPEGQuality) + " ...");
      break;
    default:
      break;
  }
}

}  // namespace

ConvertStats ConvertFiles(const InputList& list, const TGlobalVars& vars, ConversionViews views, IStatusLog& log,
                          IRunProgress& progress) {
  ConvertStats stats;
  log.Clear();
  progress.Start(list.Count() - 1);
  RowConverter converter(vars, views, log, OutputExtensionOf(vars.OutputFormat));
  auto pathOfRow = [&list](int i) {
    const InputRow& row = list.Row(i);
    return AddTrailingPathSeparator(row.folder) + row.fileName;
  };
  for (int i = 0; i < list.Count(); ++i) {
    if (progress.CancelRequested()) {
      log.AddLine(kConversionCancelled);
      log.Repaint();
      stats.failed += list.Count() - i;
      stats.cancelled = true;
      break;
    }
    const std::string inputPath = pathOfRow(i);
    // A file that vanished since it was listed is skipped without a word.
    if (!FileExists(inputPath)) {
      ++stats.failed;
      continue;
    }
    std::optional<std::string> nextInputPath;
    if (i + 1 < list.Count()) nextInputPath = pathOfRow(i + 1);
    RowConverter::Outcome outcome = converter.Convert(inputPath, nextInputPath);
    if (outcome.converted)
      ++stats.converted;
    else
      ++stats.failed;
    if (outcome.reachedEnd) progress.SetPosition(i);
  }
  progress.Finish();
  return stats;
}

}  // namespace rasterra
