#include "engine/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/globals.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

class OutputNaming : public ::testing::Test {
 protected:
  std::string Touch(const std::string& name) {
    std::string path = m_dir.File(name);
    test::WriteFileBytes(path, "x");
    return path;
  }
  std::string Folder() const { return m_dir.Path().string() + "/"; }

  test::TempDir m_dir;
  TGlobalVars m_vars = [] {
    TGlobalVars v;
    v.OutputSameAsInput = true;
    return v;
  }();
};

TEST(PathHelpers, SplitAndJoin) {
  EXPECT_EQ(AddTrailingPathSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(AddTrailingPathSeparator("/a/b/"), "/a/b/");
  EXPECT_EQ(NameWithoutExtension("/p/a.b.png"), "/p/a.b");
  EXPECT_EQ(NameWithoutExtension("/p.d/README"), "/p.d/README");
  EXPECT_EQ(ExtensionOf("/p.d/README"), "");
  EXPECT_EQ(ExtensionOf("x.JPG"), ".JPG");
  EXPECT_EQ(FolderOf("/p/q/x.jpg"), "/p/q/");
  EXPECT_EQ(FileNameOf("/p/q/x.jpg"), "x.jpg");
}

TEST_F(OutputNaming, NextToSourceReplacingExtension) {
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "holiday.bmp", ".jpg"), Folder() + "holiday.jpg");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "README", ".png"), Folder() + "README.png");
}

TEST_F(OutputNaming, IntoOutputFolder) {
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = "/out";
  EXPECT_EQ(BuildOutputPath(m_vars, "/pics/a.b.png", ".gif"), "/out/a.b.gif");
  m_vars.OutputFolder = "/out/";
  EXPECT_EQ(BuildOutputPath(m_vars, "/pics/a.png", ".gif"), "/out/a.gif");
}

TEST_F(OutputNaming, NumbersTheNewNameWhenTaken) {
  Touch("holiday.jpg");
  Touch("holiday(1).jpg");
  Touch("holiday(3).jpg");
  Touch("a(1).tif");  // other extensions do not count
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "holiday.bmp", ".jpg"), Folder() + "holiday(2).jpg");
  Touch("a.jpg");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "a.tif", ".jpg"), Folder() + "a(1).jpg");
}

TEST_F(OutputNaming, OverwriteReturnsTheCandidate) {
  std::string input = Touch("x.jpg");
  m_vars.OverwriteFile = true;
  EXPECT_EQ(BuildOutputPath(m_vars, input, ".jpg"), input);
  m_vars.OverwriteFile = false;
  EXPECT_EQ(BuildOutputPath(m_vars, input, ".jpg"), Folder() + "x(1).jpg");
}

TEST_F(OutputNaming, CaseSensitiveNamesAndFoldersDoNotClash) {
  Touch("x.JPG");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "x.JPG", ".jpg"), Folder() + "x.jpg");
  std::filesystem::create_directory(m_dir.Path() / "y.png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "y.bmp", ".png"), Folder() + "y.png");
}

TEST_F(OutputNaming, PercentInNameIsLiteral) {
  Touch("100%d.png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "100%d.bmp", ".png"), Folder() + "100%d(1).png");
}

TEST_F(OutputNaming, ExhaustedNumbersGiveNoPathAndOverwriteNothing) {
  Touch("full.png");
  for (int n = 1; n <= kMaxOutputNumber; ++n) Touch("full(" + std::to_string(n) + ").png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "full.bmp", ".png"), std::nullopt);
  std::filesystem::remove(m_dir.Path() / "full(32767).png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "full.bmp", ".png"), Folder() + "full(32767).png");
}

}  // namespace
}  // namespace rasterra
