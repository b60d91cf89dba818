#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/console_reporter.h"
#include "app/cli/convert_options.h"
#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/dry_run.h"
#include "engine/input_list.h"
#include "engine/platform.h"
#include "engine/run_control.h"
#include "engine/run_report.h"
#include "engine/temporary_files.h"
#include "imaging/image_io.h"

namespace rasterra::cli {

namespace {

namespace fs = std::filesystem;

int UsageFailure(std::ostream& err, const std::string& message) {
  err << "rasterra-cli: " << message << "\n"
      << "Try 'rasterra-cli convert --help'.\n";
  return kExitUsage;
}

// Adds the inputs in order; a folder is searched with its subfolders, except
// the output folder. Returns how many inputs or folders could not be listed;
// each has its record in `unlisted`.
int ListInputs(const std::vector<std::string>& inputs, const TGlobalVars& vars, InputList& list,
               ConsoleReporter& console, std::vector<RowRecord>& unlisted) {
  int failed = 0;
  auto fail = [&](const std::string& input, const std::string& reason) {
    console.Error("rasterra-cli: " + input + ": " + reason);
    unlisted.push_back({input, {}, RowStatus::kFailed, reason, 0, 0, 0});
    ++failed;
  };
  FileFinder finder;
  finder.OnUnreadableFolder = [&](const std::string& folder, const std::string& reason) {
    fail(folder, "cannot read folder: " + reason);
  };
  const std::string outputFolder = vars.OutputSameAsInput ? "" : vars.OutputFolder;
  for (const std::string& input : inputs) {
    std::error_code ec;
    const std::string path = fs::absolute(input, ec).lexically_normal().string();
    if (fs::is_directory(path, ec)) {
      list.SearchFolder(path, finder, outputFolder);
    } else if (!fs::is_regular_file(path, ec)) {
      fail(input, "no such file or folder");
    } else if (!IsSupportedImageExt(path)) {
      fail(input, "not a supported image file");
    } else {
      list.AddFile(path);
    }
  }
  return failed;
}

// The size the effects dialog would have measured for the watermark image;
// an error when the image cannot be read.
Status MeasureWatermark(TGlobalVars& vars) {
  if (!vars.WatermarkImageEnabled) return Ok();
  const std::string prefix = "cannot read watermark image " + vars.WatermarkImageFile + ": ";
  const int fd = open(vars.WatermarkImageFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MakeError(ErrorCode::Io, prefix + std::strerror(errno));
  close(fd);
  TImgIO io;
  Status read = io.LoadFileParams(vars.WatermarkImageFile);
  if (!read) return MakeError(read.error().code, prefix + read.error().message);
  vars.WatermarkImageWidth = io.Params.Width;
  vars.WatermarkImageHeight = io.Params.Height;
  return Ok();
}

// Why the output folder could not be made: a file on its path, or what the
// system said when it was tried.
std::string WhyNoFolder(const std::string& folder) {
  std::error_code ec;
  for (fs::path part = fs::absolute(folder, ec).lexically_normal(); part.has_relative_path();
       part = part.parent_path()) {
    if (fs::exists(part, ec) && !fs::is_directory(part, ec)) return part.string() + " is a file, not a folder";
  }
  fs::create_directories(folder, ec);
  return ec ? ec.message() : "the folder could not be made";
}

// The paths of a --files-from list: one a line (a CR before the line end is
// dropped) or NUL-separated; empty entries are left out.
Result<std::vector<std::string>> ReadPathList(const std::string& file, bool nullSeparated) {
  std::ifstream stream;
  std::istream* in = &std::cin;
  if (file != "-") {
    stream.open(file, std::ios::binary);
    if (!stream) return MakeError(ErrorCode::Io, "cannot read --files-from list " + file + ": " + std::strerror(errno));
    in = &stream;
  }
  std::vector<std::string> paths;
  std::string entry;
  while (std::getline(*in, entry, nullSeparated ? '\0' : '\n')) {
    if (!nullSeparated && !entry.empty() && entry.back() == '\r') entry.pop_back();
    if (!entry.empty()) paths.push_back(entry);
  }
  if (in->bad()) return MakeError(ErrorCode::Io, "cannot read --files-from list " + file);
  return paths;
}

// Prints what a run would do; the exit status says whether every row could go.
int PrintDryRun(const InputList& list, const TGlobalVars& vars, int unlisted, std::ostream& out) {
  int converting = 0, skipping = 0, failing = unlisted;
  for (const DryRunRow& row : PlanDryRun(list, vars)) {
    switch (row.action) {
      case DryRunRow::Action::kConvert:
        ++converting;
        out << row.source << " -> " << row.output << "\n";
        if (!row.note.empty()) out << "  " << row.note << "\n";
        break;
      case DryRunRow::Action::kSkip:
        ++skipping;
        out << row.source << ": skipped: " << row.note << "\n";
        break;
      case DryRunRow::Action::kFail:
        ++failing;
        out << row.source << ": would fail: " << row.note << "\n";
        break;
    }
    for (const std::string& warning : row.warnings) out << "  warning: " << warning << "\n";
  }
  out << "dry run: " << converting << " to convert, " << failing << " failing";
  if (skipping > 0) out << ", " << skipping << " skipped";
  out << "\n";
  return failing == 0 ? kExitOk : kExitFailed;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto options = ParseConvertOptions(args);
  if (!options) return UsageFailure(err, options.error().message);
  if (options->help) {
    out << ConvertUsage();
    return kExitOk;
  }
  TGlobalVars& vars = options->vars;
  // The command line reports through its own output, never with dialogs.
  vars.PromptOpenOuput = false;
  vars.PlayASoundWhenFinished = false;
  if (Status watermark = MeasureWatermark(vars); !watermark) return UsageFailure(err, watermark.error().message);

  ConsoleReporter console(out, err, options->quiet, ConsoleReporter::BarForStandardError());
  for (const std::string& warning : options->warnings) console.Error("rasterra-cli: warning: " + warning);
  if (!options->filesFrom.empty()) {
    auto listed = ReadPathList(options->filesFrom, options->nullSeparated);
    if (!listed) return UsageFailure(err, listed.error().message);
    options->inputs.insert(options->inputs.end(), listed->begin(), listed->end());
  }
  InputList list;
  std::vector<RowRecord> unlistedRecords;
  const int unlisted = ListInputs(options->inputs, vars, list, console, unlistedRecords);
  RunReport report;
  for (const RowRecord& record : unlistedRecords) report.Record(record);
  // The report is written however the run ends; a report that cannot be
  // written fails the run.
  auto finish = [&](int status) {
    if (options->reportFile.empty() || options->dryRun) return status;
    if (Status written = WriteReport(report.Rows(), options->reportFile); !written) {
      console.Error("rasterra-cli: cannot write report: " + written.error().message);
      return status == kExitOk ? kExitFailed : status;
    }
    return status;
  };
  auto summary = [&](int converted, int failed, int skipped = 0) {
    out << RunSummaryText({converted, failed, skipped}) << "\n";
    return failed == 0 ? kExitOk : kExitFailed;
  };
  if (list.Count() == 0) {
    console.Error("rasterra-cli: no image files found");
    summary(0, unlisted);
    return finish(kExitFailed);
  }
  if (options->shard) KeepShard(list, options->inputs, vars.OutputSameAsInput, *options->shard);
  if (options->dryRun) return PrintDryRun(list, vars, unlisted, out);

  TImgView source;
  TImageVect dest;
  SilentFeedback feedback;
  // Ctrl+C stops after the current file; pressed again, it stops at once.
  SetFirstInterruptHandler([&console] {
    console.RequestCancel();
    console.Error("rasterra-cli: stopping after the current file; press Ctrl+C again to stop at once");
  });
  // Nothing shows the source view here, so each image moves into the destination.
  RunResult result = RunConversion(vars, list, {source, dest, false}, console, console, feedback,
                                   DataFolder("done.wav") + "done.wav", &report);
  SetFirstInterruptHandler({});
  if (result.folderFailed) {
    console.Error("rasterra-cli: cannot create output folder " + vars.OutputFolder + ": " +
                  WhyNoFolder(vars.OutputFolder));
    console.Error(std::string("rasterra-cli: ") + kFolderCreationFailed);
    for (const InputRow& row : list.Rows())
      report.Record({row.FullPath(), {}, RowStatus::kFailed, "cannot create output folder " + vars.OutputFolder, 0, 0, 0});
    return finish(summary(0, list.Count() + unlisted));
  }
  int status = summary(result.stats.converted, result.stats.failed + unlisted, result.stats.skipped);
  // A log nobody could read (a closed pipe) is a failure to report, not a
  // reason to stop converting.
  if (!out.flush()) {
    err << "rasterra-cli: cannot write the log to standard output\n";
    status = kExitFailed;
  }
  // An interrupted run says so to the shell, as if SIGINT had ended it.
  return finish(console.CancelRequested() ? kExitInterrupted : status);
}

}  // namespace rasterra::cli
