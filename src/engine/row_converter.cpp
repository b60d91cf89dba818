#include "engine/row_converter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "effects/effect_chain.h"
#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/format_prep.h"
#include "engine/globals.h"
#include "engine/output_layout.h"
#include "engine/output_naming.h"
#include "engine/output_writer.h"
#include "engine/photo_output.h"
#include "engine/run_ledger.h"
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

// Why `path` is no file to read; empty when it is one.
std::string WhyNotAFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  return S_ISREG(info.st_mode) ? std::string() : "not a regular file";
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

// A distance with one decimal, as the command line takes it ("1.0").
std::string DistanceText(double distance) {
  const long tenths = std::lround(distance * 10.0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void EndRow(IStatusLog& log) {
  log.AddLine("");
  log.Repaint();
}

RowOutcome Because(std::string reason) {
  RowOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

RowOutcome ReadFailed(IStatusLog& log, const std::string& fileName, const std::string& reason) {
  log.AddLine("Error reading " + fileName + " ...");
  log.Detail(fileName + ": " + reason);
  EndRow(log);
  return Because(reason);
}

RowOutcome Failed(IStatusLog& log, const std::string& fileName, const std::string& reason) {
  log.AddLine("Error converting " + fileName + ": " + reason + " ...");
  EndRow(log);
  return Because(reason);
}

RowOutcome Skipped(IStatusLog& log, const std::string& inputPath, const std::string& why) {
  log.AddLine("Skipping " + inputPath + ": " + why + " ...");
  EndRow(log);
  RowOutcome outcome = Because(why);
  outcome.skipped = true;
  return outcome;
}

std::string SkipReason(const OutputSkip& skip) { return skip.output + " " + skip.why; }

std::uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The output takes the source's modification time; a failure leaves the
// output as written, with the reason in the details.
void CopyModificationTime(const std::string& from, const std::string& to, IStatusLog& log) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(from, ec);
  if (!ec) std::filesystem::last_write_time(to, time, ec);
  if (ec) log.Detail(to + ": cannot set the modification time: " + ec.message());
}

}  // namespace

RowConverter::RowConverter(const TGlobalVars& vars, ConversionViews views, std::string outputExt,
                           RunLedger& ledger, bool readAhead, bool measureSizes)
    : m_vars(vars), m_views(views), m_outputExt(std::move(outputExt)), m_ledger(ledger), m_measureSizes(measureSizes) {
  // Set before the first read, the read-ahead's included.
  m_views.source.IO.MaxPixels = PixelLimitOf(vars);
  m_views.dest.IO.MaxPixels = PixelLimitOf(vars);  // what the effects may make
  m_views.source.IO.Params.EnableAdjustOrientation = vars.AutoOrient;
  m_views.source.IO.RawPreviewWanted = RawPreviewWantedOf(vars);
  // A source view that is shown keeps the image as stored.
  if (vars.ResizeEnabled && vars.FastDownscale && !views.keepSourceImage) {
    // Decoded at twice the target size at least, the resampling that
    // follows still has every detail the target can show. The image may yet
    // be turned by its orientation, so either way round.
    m_views.source.IO.MinimumDecodeSize = [&vars](int width, int height) {
      const TSourceSize upright = ResizedSizeOf(vars, width, height);
      const TSourceSize turned = ResizedSizeOf(vars, height, width);
      return TImgSize{2 * std::max(upright.width, turned.height), 2 * std::max(upright.height, turned.width)};
    };
  }
  if (readAhead) m_prefetch.emplace(views.source);
}

RowConverter::~RowConverter() {
  m_prefetch.reset();  // the read ahead may still use the size
  m_views.source.IO.MinimumDecodeSize = nullptr;
}

RowOutcome RowConverter::Convert(int index, const PlannedRow& row, const PlannedRow* next, IStatusLog& log) {
  const auto start = std::chrono::steady_clock::now();
  RowOutcome outcome = ConvertRow(index, row, next, log);
  outcome.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Sizes go only into reports: no file system calls for them otherwise.
  if (m_measureSizes) {
    outcome.bytesIn = SizeOf(row.inputPath);
    if (outcome.written) outcome.bytesOut = SizeOf(*outcome.written);
  }
  return outcome;
}

RowOutcome RowConverter::ConvertRow(int index, const PlannedRow& row, const PlannedRow* next, IStatusLog& log) {
  const std::string& inputPath = row.inputPath;
  if (row.skip) {
    RowOutcome skipped = Skipped(log, inputPath, SkipReason(*row.skip));
    skipped.output = row.skip->output;
    return skipped;
  }
  if (row.inputGroup) {
    // An earlier row may write this very file; what it wrote is not converted again.
    m_ledger.WaitForEarlierInGroup(index, *row.inputGroup);
    if (m_ledger.WrittenBefore(index, *row.inputGroup, inputPath))
      return Skipped(log, inputPath, "written by this run");
  }
  // A file that went away since it was listed makes no log line; the reason
  // goes with the error details.
  if (std::string why = WhyNotAFile(inputPath); !why.empty()) {
    log.Detail(inputPath + ": cannot be read: " + why);
    return Because("cannot be read: " + why);
  }

  const std::string fileName = FileNameOf(inputPath);
  log.AddLine("Reading " + inputPath + " ...");
  log.Repaint();
  try {
    // Every path below either puts a new image into the destination or
    // writes nothing, so its old raster is released rather than painted.
    m_views.dest.Layers.DeleteAllButFirst();
    m_views.dest.Bitmap().Clear();
    // A row writes with the parameters its own preparation sets, never with
    // what an earlier row's file left in the record.
    m_views.dest.IO.Params.ResetToDefaults();
    m_views.dest.IO.Params.EnableAdjustOrientation = m_vars.AutoOrient;
    if (!IsReadableInput(inputPath)) {
      log.AddLine("Error reading " + fileName + " ...");
      const std::string why = UpperCase(ExtensionOf(inputPath)) + " files are not supported";
      log.AddLine(why + " ...");
      EndRow(log);
      return Because(why);
    }
    return Process(index, row, next, fileName, log);
  } catch (const std::exception& error) {
    // Whatever an effect, a writer or an allocation raised ends this row only.
    return Failed(log, fileName, error.what());
  }
}

RowOutcome RowConverter::Process(int index, const PlannedRow& row, const PlannedRow* next,
                                 const std::string& fileName, IStatusLog& log) {
  const std::string& inputPath = row.inputPath;
  std::optional<Status> readAhead = m_prefetch ? m_prefetch->Take(inputPath) : std::nullopt;
  Status read = readAhead ? std::move(*readAhead) : m_views.source.LoadImageFile(inputPath);
  if (!read) return ReadFailed(log, fileName, read.error().message);
  if (!m_views.source.IO.ReadNote().empty()) log.Detail(fileName + ": " + m_views.source.IO.ReadNote());
  TSourceSize sourceSize{m_views.source.Bitmap().Width(), m_views.source.Bitmap().Height()};
  const TImgIOParams& stored = m_views.source.IO.Params;
  if (stored.JPEG_ScaleUsed > 1) {
    // An image decoded at a reduced scale is resized as from its stored
    // size, turned as its orientation turned the image.
    const bool turned = (sourceSize.width > sourceSize.height && stored.OriginalWidth < stored.OriginalHeight) ||
                        (sourceSize.width < sourceSize.height && stored.OriginalWidth > stored.OriginalHeight);
    sourceSize = turned ? TSourceSize{stored.OriginalHeight, stored.OriginalWidth}
                        : TSourceSize{stored.OriginalWidth, stored.OriginalHeight};
  }
  // Taken while the source view still holds the file's record.
  const std::string plain = PlainOutputOf(row, sourceSize);
  Status copied = m_views.keepSourceImage ? m_views.dest.CopyFrom(m_views.source)
                                          : m_views.dest.TakeOverFrom(m_views.source);
  if (!copied) return ReadFailed(log, fileName, copied.error().message);
  // Whatever view the file was read into, merging flattens onto one colour.
  m_views.dest.BackgroundColor = kConversionBackground;
  TImgPhotoMetadata photo = PhotoMetadataOf(m_views.source.IO.Params);
  if (Status colours = MatchOutputColours(m_views.dest.Bitmap(), photo, m_vars, m_outputExt); !colours)
    log.Detail(fileName + ": colours kept as stored: " + colours.error().message);

  // The earlier rows that may take this row's name have finished, so the
  // name is the one they leave, as in list order.
  m_ledger.WaitForEarlierInGroup(index, row.group);
  if (m_vars.KeepFolderTree) {
    // A folder that cannot be made fails the write below, which says why.
    std::error_code ec;
    if (!FolderOf(plain).empty()) std::filesystem::create_directories(FolderOf(plain), ec);
  }
  std::optional<OutputClaim> claim;
  if (m_vars.SkipExisting || m_vars.SkipIfOutputExists) {
    // Names that need the image are known only now. Every other name was
    // planned, but a run started beside this one may have claimed or written
    // it since: that output is theirs, not a reason for a numbered copy.
    // The plain name is claimed alone first, and looked at again when it was
    // taken between the look and the claim. What an earlier row of this run
    // wrote there is a collision, numbered as any other.
    for (int look = 0; look < 2 && !claim; ++look) {
      auto existing = OutputToSkipFor(inputPath, plain, m_vars);
      if (existing && !m_ledger.WrittenBefore(index, row.group, plain)) {
        RowOutcome skipped = Skipped(log, inputPath, SkipReason(*existing));
        skipped.output = existing->output;
        return skipped;
      }
      if (existing) break;
      claim = ClaimOutputName(m_vars, plain, 0);
    }
  }
  if (!claim) claim = ClaimOutputName(m_vars, plain);
  if (next) ReadNextInputAhead(*next, claim ? claim->Path() : std::string());
  if (!claim) {
    const std::string why = "every numbered output name up to " + std::to_string(kMaxOutputNumber) + " is taken";
    log.AddLine("Error writing file ...");
    log.Detail(fileName + ": " + why);
    EndRow(log);
    return Because(why);
  }
  const std::string outputPath = claim->Path();

  if (Status effects = ApplyEffectChain(m_views.dest, sourceSize, m_vars); !effects) {
    RowOutcome failed = Failed(log, fileName, effects.error().message);
    failed.output = outputPath;
    return failed;
  }
  PrepareOutputFormat(m_views.dest.Processor, m_views.dest.IO.Params, m_outputExt, m_vars, log);
  PutPhotoMetadata(photo, m_views.dest.Bitmap(), m_vars, m_views.dest.IO.Params);

  log.AddLine("Writing " + outputPath + " ...");
  std::vector<std::uint8_t> encoded;
  Status written = WriteClaimedOutput(m_views.dest.IO, *claim, &encoded);
  claim.reset();
  // A successful write has moved the file onto its name.
  const bool ok = static_cast<bool>(written);
  RowOutcome outcome;
  outcome.converted = ok;
  outcome.reachedEnd = true;
  outcome.output = outputPath;
  if (ok) {
    log.AddLine("File written sucessfully ...");
    if (m_vars.KeepFileDates) CopyModificationTime(inputPath, outputPath, log);
  } else {
    log.AddLine("Error writing file ...");
    if (!written) log.Detail(outputPath + ": " + written.error().message);
    outcome.reason = written.error().message;
  }
  LogWrittenFile(outputPath, encoded, log);
  EndRow(log);
  if (ok) outcome.written = outputPath;
  return outcome;
}

std::string RowConverter::PlainOutputOf(const PlannedRow& row, TSourceSize sourceSize) const {
  OutputSource source{row.inputPath, row.root, row.number};
  if (NamesNeedTheImage(m_vars)) {
    if (auto size = OutputSizeOf(m_vars, sourceSize)) {
      source.width = size->width;
      source.height = size->height;
    }
    source.date = DateTakenOr(m_views.source.IO.Params, row.inputPath);
  }
  return PlainOutputPath(m_vars, source, m_outputExt);
}

// The source view is idle until the next row. The next file is not read
// ahead when this row's output may replace it: that row must read what this
// one writes, as it would without reading ahead.
void RowConverter::ReadNextInputAhead(const PlannedRow& next, const std::string& outputPath) {
  if (!m_prefetch || next.skip) return;
  if (!outputPath.empty() && MaybeSameFile(outputPath, next.inputPath)) return;
  if (IsReadableInput(next.inputPath)) m_prefetch->Start(next.inputPath);
}

void RowConverter::LogWrittenFile(const std::string& outputPath, const std::vector<std::uint8_t>& encoded,
                                  IStatusLog& log) {
  TImgIO& io = m_views.dest.IO;
  // The bytes just written, when still at hand, spare reading the file again.
  const bool inMemory = !encoded.empty();
  if (inMemory)
    (void)io.LoadParamsFromBytes(encoded.data(), encoded.size(), outputPath);
  else
    (void)io.LoadFileParams(outputPath);
  const TImgIOParams& p = io.Params;
  log.AddLine("FileType: " + FileTypeText(p) + " ...");
  log.AddLine("Dimensions: " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels ...");
  log.AddLine("DPI: " + std::to_string(p.DpiX) + " ...");
  log.AddLine("Color: " + ColorCountText(p.BitsPerSample * p.SamplesPerPixel) + " colors ...");
  log.AddLine("BitsPerSample: " + std::to_string(p.BitsPerSample) + " ...");
  log.AddLine("SamplesPerPixel: " + std::to_string(p.SamplesPerPixel) + " ...");
  log.AddLine("ColorMapCount: " + std::to_string(p.ColorMapCount()) + " ...");
  if (!inMemory && !FileExists(outputPath)) return;
  const int format = inMemory ? DetectFormatOfBytes(encoded.data(), encoded.size(), outputPath, false)
                              : DetectFileFormat(outputPath, false);
  switch (format) {
    case ftPNG:
      log.AddLine("PNG Compression: " + std::to_string(p.PNG_Compression) + " ...");
      break;
    case ftJPEG:
      log.AddLine("JPEG Quality: " + std::to_string(p.JPEG_Quality) + " ...");
      break;
    case ftTIFF:
      m_lastTiffName = TiffCompressionName(p.TIFF_Compression, m_lastTiffName);
      log.AddLine("TIFF Compression: " + m_lastTiffName + " ...");
      log.AddLine("TIFF JPEGQuality: " + std::to_string(p.TIFF_JPEGQuality) + " ...");
      break;
    case ftWEBP:
      // The reader names the bitstream: VP8L is the lossless one.
      log.AddLine(p.CodecName == "VP8L" ? std::string("WebP Compression: Lossless ...")
                                  : "WebP Quality: " + std::to_string(p.WEBP_Quality) + " ...");
      break;
    case ftAVIF:
      log.AddLine("AVIF Quality: " + std::to_string(p.AVIF_Quality) + " ...");
      log.AddLine(std::string("AVIF Chroma: ") + (p.AVIF_Chroma == 444 ? "4:4:4" : "4:2:0") + " ...");
      break;
    case ftJXL:
      log.AddLine(p.JXL_Lossless ? std::string("JPEG XL Compression: Lossless ...")
                                 : "JPEG XL Distance: " + DistanceText(p.JXL_Distance) + " ...");
      break;
    case ftHEIF:
      log.AddLine("HEIC Quality: " + std::to_string(p.HEIC_Quality) + " ...");
      break;
    default:
      break;
  }
}

}  // namespace rasterra
