#include "engine/run_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

class RecordingFeedback final : public ICompletionFeedback {
 public:
  void PlaySound(const std::string& path) override { calls.push_back("sound " + path); }
  void ShowInformation(const std::string& text) override { calls.push_back("info " + text); }
  bool AskOpenOutputFolder(TGlobalVars& vars) override {
    calls.push_back("ask");
    if (dontAskAgain) vars.PromptOpenOuput = false;
    return answerOpen;
  }
  void OpenFolder(const std::string& folder) override { calls.push_back("open " + folder); }
  std::vector<std::string> calls;
  bool answerOpen = true;
  bool dontAskAgain = false;
};

class RunControl : public ::testing::Test {
 protected:
  RunControl() {
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    m_vars.OutputFormat = 0;
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, 3, 3);
    TImgIO io(&bitmap);
    fs::create_directory(m_dir.Path() / "in");
    EXPECT_TRUE(io.SaveImageFile(m_dir.File("in/a.bmp")));
    m_list.AddFile(m_dir.File("in/a.bmp"));
  }
  RunResult Run() {
    return RunConversion(m_vars, m_list, {m_source, m_dest}, m_log, m_progress, m_feedback, "/x/done.wav");
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
  InputList m_list;
  TImgView m_source;
  TImageVect m_dest;
  test::RecordingLog m_log;
  test::RecordingProgress m_progress;
  RecordingFeedback m_feedback;
};

TEST_F(RunControl, CreatesMissingOutputFolderWithParents) {
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("new/deeper/out");
  RunResult result = Run();
  EXPECT_FALSE(result.folderFailed);
  EXPECT_TRUE(fs::exists(m_dir.File("new/deeper/out/a.bmp")));
}

TEST_F(RunControl, FolderThatCannotBeMadeStopsTheRun) {
  m_vars.OutputSameAsInput = false;
  for (const std::string& folder : {std::string(), m_dir.File("in/a.bmp") + "/sub"}) {
    m_feedback.calls.clear();
    m_vars.OutputFolder = folder;
    RunResult result = Run();
    EXPECT_TRUE(result.folderFailed);
    EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{
                                    "info Fail to create directory! Please check if output folder have the right format."}));
    EXPECT_TRUE(m_progress.calls.empty());
  }
}

TEST_F(RunControl, CompletionPromptOpensTheLastRowsFolder) {
  m_vars.PromptOpenOuput = true;
  m_vars.PlayASoundWhenFinished = true;
  Run();
  EXPECT_EQ(m_feedback.calls,
            (std::vector<std::string>{"sound /x/done.wav", "ask", "open " + m_dir.Path().string() + "/in/"}));
}

TEST_F(RunControl, DontAskAgainThenCancelTurnsThePromptOff) {
  m_vars.PromptOpenOuput = true;
  m_vars.PlayASoundWhenFinished = true;
  m_feedback.answerOpen = false;
  m_feedback.dontAskAgain = true;
  Run();
  EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{"sound /x/done.wav", "ask"}));
  EXPECT_FALSE(m_vars.PromptOpenOuput);
  m_feedback.calls.clear();
  Run();
  EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{"sound /x/done.wav", "info Conversion is complete."}));
}

TEST_F(RunControl, BothPromptsOffEndSilently) {
  m_vars.PromptOpenOuput = false;
  m_vars.PlayASoundWhenFinished = false;
  RunResult result = Run();
  EXPECT_EQ(result.stats.converted, 1);
  EXPECT_TRUE(m_feedback.calls.empty());
}

}  // namespace
}  // namespace rasterra
