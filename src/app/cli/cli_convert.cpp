#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/convert_options.h"
#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/input_list.h"
#include "engine/platform.h"
#include "engine/run_control.h"
#include "engine/status_log.h"
#include "imaging/image_io.h"

namespace rasterra::cli {

namespace {

// The status log as lines on standard output; reasons behind errors go to
// standard error.
class StreamStatusLog final : public IStatusLog {
 public:
  StreamStatusLog(std::ostream& out, std::ostream& err, bool quiet) : m_out(out), m_err(err), m_quiet(quiet) {}
  void Clear() override {}
  void AddLine(const std::string& line) override {
    if (!m_quiet) m_out << line << "\n";
  }
  void Repaint() override { m_out.flush(); }
  void Detail(const std::string& reason) override { m_err << "rasterra-cli: " << reason << "\n"; }

 private:
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_quiet;
};

volatile std::sig_atomic_t g_interrupted = 0;

// The first Ctrl+C stops the run after the current file; a second one ends
// the program at once.
void OnInterrupt(int) {
  g_interrupted = 1;
  std::signal(SIGINT, SIG_DFL);
}

// Installs OnInterrupt for the lifetime of a run.
class InterruptStopsRun {
 public:
  InterruptStopsRun() : m_previous(std::signal(SIGINT, OnInterrupt)) { g_interrupted = 0; }
  ~InterruptStopsRun() { std::signal(SIGINT, m_previous); }
  InterruptStopsRun(const InterruptStopsRun&) = delete;
  InterruptStopsRun& operator=(const InterruptStopsRun&) = delete;

 private:
  void (*m_previous)(int);
};

// A progress bar on standard error when it is a terminal; Ctrl+C cancels.
class TerminalProgress final : public IRunProgress {
 public:
  TerminalProgress(std::ostream& err, bool enabled) : m_err(err), m_enabled(enabled) {}
  void Start(int maximum) override {
    m_maximum = maximum;
    Draw(0);
  }
  void SetPosition(int position) override { Draw(position + 1); }
  void Finish() override {
    if (m_enabled) m_err << "\r\033[K" << std::flush;
  }
  bool CancelRequested() const override { return g_interrupted != 0; }

 private:
  void Draw(int done) {
    if (!m_enabled || m_maximum < 0) return;
    const int total = m_maximum + 1;
    const int width = 30;
    int filled = total > 0 ? done * width / total : width;
    m_err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << done << "/" << total
          << std::flush;
  }
  std::ostream& m_err;
  bool m_enabled;
  int m_maximum = -1;
};

// Adds the inputs in order; a folder is searched with its subfolders.
// Returns how many inputs could not be listed.
int ListInputs(const std::vector<std::string>& inputs, InputList& list, std::ostream& err) {
  int failed = 0;
  FileFinder finder;
  for (const std::string& input : inputs) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(input, ec).lexically_normal().string();
    if (std::filesystem::is_directory(path, ec)) {
      list.SearchFolder(path, finder);
    } else if (!std::filesystem::is_regular_file(path, ec)) {
      err << "rasterra-cli: " << input << ": no such file or folder\n";
      ++failed;
    } else if (!IsSupportedImageExt(path)) {
      err << "rasterra-cli: " << input << ": not a supported image file\n";
      ++failed;
    } else {
      list.AddFile(path);
    }
  }
  return failed;
}

// The size the effects dialog would have measured for the watermark image.
void MeasureWatermark(TGlobalVars& vars) {
  if (!vars.WatermarkImageEnabled) return;
  TImgIO io;
  if (io.LoadFileParams(vars.WatermarkImageFile)) {
    vars.WatermarkImageWidth = io.Params.Width;
    vars.WatermarkImageHeight = io.Params.Height;
  }
}

}  // namespace

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto options = ParseConvertOptions(args);
  if (!options) {
    err << "rasterra-cli: " << options.error().message << "\n"
        << "Try 'rasterra-cli convert --help'.\n";
    return kExitUsage;
  }
  if (options->help) {
    out << ConvertUsage();
    return kExitOk;
  }
  TGlobalVars& vars = options->vars;
  // The command line reports through its own output, never with dialogs.
  vars.PromptOpenOuput = false;
  vars.PlayASoundWhenFinished = false;
  MeasureWatermark(vars);

  InputList list;
  int unlisted = ListInputs(options->inputs, list, err);

  TImgView source;
  TImageVect dest;
  StreamStatusLog log(out, err, options->quiet);
  TerminalProgress progress(err, isatty(STDERR_FILENO) == 1 && !options->quiet);
  SilentFeedback feedback;
  InterruptStopsRun interrupt;
  // Nothing shows the source view here, so each image moves into the destination.
  RunResult result = RunConversion(vars, list, {source, dest, false}, log, progress, feedback,
                                   ExecutableFolder() + "done.wav");
  if (result.folderFailed) {
    err << "rasterra-cli: " << kFolderCreationFailed << "\n";
    return kExitFailed;
  }
  const int failed = result.stats.failed + unlisted;
  out << result.stats.converted << " converted, " << failed << " failed\n";
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace rasterra::cli
