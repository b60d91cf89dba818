/*
 * Tests what RunConversion does around the conversion itself: creating the output folder, giving
 * completion feedback, and reporting the run's counts. The fixture writes a 3x3 BMP to in/a.bmp
 * and lists it. RecordingFeedback turns each feedback call into a string, so tests can compare
 * exact call sequences. Every Run passes the fixture's own vars, list, views, log and progress.
 * Any change to m_vars, including one made by the feedback object, therefore carries over into the
 * next Run.
 */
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

// Stands in for the user interface. It records each call as "kind text" and answers the
// open-folder prompt from answerOpen.
class RecordingFeedback final : public ICompletionFeedback {
 public:
  void PlaySound(const std::string& path) override { calls.push_back("sound " + path); }
  void ShowInformation(const std::string& text) override { calls.push_back("info " + text); }
  // dontAskAgain acts like the user ticking "don't ask again": it clears PromptOpenOuput in the
  // vars it receives. Those are the fixture's vars, so the next run sees the prompt turned off.
  bool AskOpenOutputFolder(TGlobalVars& vars, const std::string& message) override {
    calls.push_back("ask " + message);
    if (dontAskAgain) vars.PromptOpenOuput = false;
    return answerOpen;
  }
  void OpenFolder(const std::string& folder) override { calls.push_back("open " + folder); }
  // End-of-run stats are kept apart from calls, so the call-sequence checks are not affected by
  // them.
  void RunEnded(const ConvertStats& stats) override { ended.push_back(stats); }
  std::vector<std::string> calls;
  std::vector<ConvertStats> ended;
  bool answerOpen = true;
  bool dontAskAgain = false;
};

class RunControl : public ::testing::Test {
 protected:
  RunControl() {
    // The settings folder is empty, and the documents and program folders are both the temporary
    // directory.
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
    // The sound path is only recorded, never played, so it does not need to exist.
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

// None of the three nested folders exists yet, so the run must create each parent.
TEST_F(RunControl, CreatesMissingOutputFolderWithParents) {
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("new/deeper/out");
  RunResult result = Run();
  EXPECT_FALSE(result.folderFailed);
  EXPECT_TRUE(fs::exists(m_dir.File("new/deeper/out/a.bmp")));
}

TEST_F(RunControl, FolderThatCannotBeMadeStopsTheRun) {
  m_vars.OutputSameAsInput = false;
  // Two folders that cannot be made: the empty path, and a path beneath the existing file a.bmp.
  for (const std::string& folder : {std::string(), m_dir.File("in/a.bmp") + "/sub"}) {
    m_feedback.calls.clear();
    m_vars.OutputFolder = folder;
    RunResult result = Run();
    EXPECT_TRUE(result.folderFailed);
    EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{
                                    "info Fail to create directory! Please check if output folder have the right format."}));
    // No progress calls means the run stops before touching any row.
    EXPECT_TRUE(m_progress.calls.empty());
  }
}

// With output beside the input, the folder opened is the input's folder with a trailing slash. The
// sound plays before the prompt.
TEST_F(RunControl, CompletionPromptOpensTheLastRowsFolder) {
  m_vars.PromptOpenOuput = true;
  m_vars.PlayASoundWhenFinished = true;
  Run();
  EXPECT_EQ(m_feedback.calls,
            (std::vector<std::string>{"sound /x/done.wav", "ask Conversion is complete.", "open " + m_dir.Path().string() + "/in/"}));
}

// Declining with "don't ask again" opens nothing and turns the prompt off. The second run then
// shows an information message instead of asking.
TEST_F(RunControl, DontAskAgainThenCancelTurnsThePromptOff) {
  m_vars.PromptOpenOuput = true;
  m_vars.PlayASoundWhenFinished = true;
  m_feedback.answerOpen = false;
  m_feedback.dontAskAgain = true;
  Run();
  EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{"sound /x/done.wav", "ask Conversion is complete."}));
  EXPECT_FALSE(m_vars.PromptOpenOuput);
  m_feedback.calls.clear();
  Run();
  EXPECT_EQ(m_feedback.calls, (std::vector<std::string>{"sound /x/done.wav", "info Conversion is complete."}));
}

// With both switches off, one file still converts and there are no feedback calls at all.
TEST_F(RunControl, BothPromptsOffEndSilently) {
  m_vars.PromptOpenOuput = false;
  m_vars.PlayASoundWhenFinished = false;
  RunResult result = Run();
  EXPECT_EQ(result.stats.converted, 1);
  EXPECT_TRUE(m_feedback.calls.empty());
}

// A run where rows failed or were skipped is not reported as complete: the
// prompt and the message give the counts, and the sound (kept for runs
// without failures) stays off when a row failed.
struct OutcomeCase {
  // damagedRow adds a file that cannot be decoded, so one row fails. skipAll first runs once
  // silently and then sets SkipExisting, so the measured run skips a.bmp.
  const char* name;
  bool prompt, sound, damagedRow, skipAll;
  std::vector<std::string> calls;
};

class RunOutcomes : public RunControl, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcomes, CompletionFeedbackNamesTheCounts) {
  const OutcomeCase& c = GetParam();
  m_vars.OutputSameAsInput = false;
  // A separate output folder keeps the earlier run's out/a.bmp in place for the skip check.
  m_vars.OutputFolder = m_dir.File("out") + "/";
  if (c.damagedRow) {
    test::WriteFileBytes(m_dir.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n broken"));
    m_list.AddFile(m_dir.File("in/damaged.png"));
  }
  if (c.skipAll) {
    m_vars.PromptOpenOuput = m_vars.PlayASoundWhenFinished = false;
    Run();
    m_vars.SkipExisting = true;
  }
  m_vars.PromptOpenOuput = c.prompt;
  m_vars.PlayASoundWhenFinished = c.sound;
  m_feedback.calls.clear();
  m_feedback.ended.clear();
  // Declining the prompt keeps any "open" call out of the recorded list.
  m_feedback.answerOpen = false;
  const RunResult result = Run();
  EXPECT_EQ(m_feedback.calls, c.calls);
  // RunEnded fires exactly once per run, with the same failed and skipped counts as the result.
  ASSERT_EQ(m_feedback.ended.size(), 1u);
  EXPECT_EQ(m_feedback.ended[0].failed, result.stats.failed);
  EXPECT_EQ(m_feedback.ended[0].skipped, result.stats.skipped);
}

// A failed row drops the sound. Failed or skipped rows replace "is complete" with the counts, and
// "skipped" appears only when its count is not zero. The lambda names each case after its name
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOutcomes,
    ::testing::Values(
        OutcomeCase{"FailedRowWithPrompt", true, true, true, false, {"ask Conversion finished: 1 converted, 1 failed."}},
        OutcomeCase{"FailedRowWithMessage", false, true, true, false, {"info Conversion finished: 1 converted, 1 failed."}},
        OutcomeCase{"SkippedRowsKeepTheSound", false, true, false, true,
                    {"sound /x/done.wav", "info Conversion finished: 0 converted, 0 failed, 1 skipped."}},
        OutcomeCase{"CompleteRun", false, true, false, false, {"sound /x/done.wav", "info Conversion is complete."}}),
    [](const auto& info) { return std::string(info.param.name); });

// The counts are given in the order converted, failed, skipped. "failed" always appears in the
// text, while "skipped" appears only when its count is not zero.
TEST(RunSummary, GivesTheCountsTheCommandLinePrints) {
  EXPECT_EQ(RunSummaryText({3, 0, 0}), "3 converted, 0 failed");
  EXPECT_EQ(RunSummaryText({1, 4, 0}), "1 converted, 4 failed");
  EXPECT_EQ(RunSummaryText({0, 1, 2}), "0 converted, 1 failed, 2 skipped");
}

}  // namespace
}  // namespace rasterra
