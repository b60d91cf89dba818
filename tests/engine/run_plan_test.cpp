#include "engine/run_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_naming.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

class SkipExistingPlan : public ::testing::Test {
 protected:
  SkipExistingPlan() {
    m_vars.OutputSameAsInput = true;
    m_vars.SkipExisting = true;
  }
  std::string WriteImage(const std::string& name, int width, int height) {
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, width, height);
    TImgIO io(&bitmap);
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(io.SaveImageFile(path));
    return path;
  }
  // Moves a file's times into the past, as a file left by an earlier run.
  static void Age(const std::string& path, int seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    utimbuf times{then, then};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  std::optional<std::string> PlanOne(const std::string& input) {
    InputList list;
    list.AddFile(input);
    const auto skip = PlanRows(list, m_vars, ".png").at(0).skip;
    return skip ? std::optional<std::string>(skip->output) : std::nullopt;
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
};

// An empty file at the output name is another run's claim while its owner
// lives: that run writes the output, so the row skips and the claim stays.
// Once nobody holds it, it is what a stopped run left, and goes.
TEST_F(SkipExistingPlan, EmptyClaimsGoOnlyWhenTheirOwnerIsGone) {
  const std::string input = WriteImage("a.bmp", 4, 3);
  Age(input, 100);
  auto claim = ClaimOutputPath(m_vars, input, ".png");
  ASSERT_TRUE(claim && claim->Placeholder());
  EXPECT_EQ(PlanOne(input), claim->Path());
  EXPECT_TRUE(fs::exists(claim->Path())) << "a live claim was deleted";

  const std::string left = claim->Path();
  claim.reset();
  test::WriteFileBytes(left, "");
  EXPECT_FALSE(PlanOne(input));
  EXPECT_FALSE(fs::exists(left)) << "an unowned empty file stayed";
}

// Only an output that decodes whole, at the size the input gives, is
// trusted: one cut short or of another size is converted again.
TEST_F(SkipExistingPlan, OnlyWholeOutputsOfTheExpectedSizeAreSkipped) {
  const std::string input = WriteImage("b.bmp", 40, 30);
  Age(input, 100);
  const std::string output = WriteImage("b.png", 40, 30);
  EXPECT_EQ(PlanOne(input), output);

  const std::string bytes = test::ReadFileBytes(output);
  test::WriteFileBytes(output, bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(PlanOne(input)) << "a truncated output was trusted";

  WriteImage("b.png", 41, 30);
  EXPECT_FALSE(PlanOne(input)) << "an output of another size was trusted";

  m_vars.ResizeEnabled = true;
  m_vars.ResizeInPixels = false;
  m_vars.ResizeInPercentage = true;
  m_vars.ResizePercentage = 50;
  m_vars.RotateEnabled = true;
  m_vars.Rotate90 = true;
  WriteImage("b.png", 15, 20);
  EXPECT_EQ(PlanOne(input), output);
}

}  // namespace
}  // namespace rasterra
