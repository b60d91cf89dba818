/*
 * Exercises the path helpers and BuildOutputPath and ClaimOutputPath against a temporary folder.
 * Tests occupy names by writing one-byte files with Touch, then check the chosen path. That path
 * lies in the source folder or in OutputFolder, carries the new extension, and gets a "(n)" suffix
 * when the plain name is taken. ClaimOutputPath also reserves the name with an empty placeholder,
 * which Release or destruction removes; no placeholder is made when overwriting or when a folder
 * sits at the name.
 */
#include "engine/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/globals.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

class OutputNaming : public ::testing::Test {
 protected:
  // The single byte lets later checks tell a taken name apart from a claim's empty placeholder.
  std::string Touch(const std::string& name) {
    std::string path = m_dir.File(name);
    test::WriteFileBytes(path, "x");
    return path;
  }
  // The trailing "/" lets expected paths be built by plain concatenation with a file name.
  std::string Folder() const { return m_dir.Path().string() + "/"; }

  test::TempDir m_dir;
  // Each test starts from default settings with only OutputSameAsInput set, and changes this copy
  // as it needs.
  TGlobalVars m_vars = [] {
    TGlobalVars v;
    v.OutputSameAsInput = true;
    return v;
  }();
};

TEST(PathHelpers, SplitAndJoin) {
  EXPECT_EQ(AddTrailingPathSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(AddTrailingPathSeparator("/a/b/"), "/a/b/");
  // Only the last dot of the file name part counts, so "/p.d/README" keeps its whole name and has
  // no extension; ExtensionOf keeps the dot and the original case.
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
  // Only names with the target extension are checked, so a(1).tif does not push a.jpg to (2).
  Touch("a(1).tif");  // other extensions do not count
  // The plain name and (1) are taken and (2) is free, so the result is (2) even though (3) exists:
  // the lowest free number wins, not one past the highest.
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "holiday.bmp", ".jpg"), Folder() + "holiday(2).jpg");
  Touch("a.jpg");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "a.tif", ".jpg"), Folder() + "a(1).jpg");
}

TEST_F(OutputNaming, OverwriteReturnsTheCandidate) {
  std::string input = Touch("x.jpg");
  m_vars.OverwriteFile = true;
  EXPECT_EQ(BuildOutputPath(m_vars, input, ".jpg"), input);
  m_vars.OverwriteFile = false;
  // Without overwriting, the input file itself is a taken name.
  EXPECT_EQ(BuildOutputPath(m_vars, input, ".jpg"), Folder() + "x(1).jpg");
}

TEST_F(OutputNaming, CaseSensitiveNamesAndFoldersDoNotClash) {
  Touch("x.JPG");
  // x.JPG does not block x.jpg because names compare case-sensitively; a folder at y.png is not
  // numbered around either.
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "x.JPG", ".jpg"), Folder() + "x.jpg");
  std::filesystem::create_directory(m_dir.Path() / "y.png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "y.bmp", ".png"), Folder() + "y.png");
}

TEST_F(OutputNaming, PercentInNameIsLiteral) {
  Touch("100%d.png");
  // "%d" in a name is copied literally and never read as a format specifier.
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "100%d.bmp", ".png"), Folder() + "100%d(1).png");
}

TEST_F(OutputNaming, ExhaustedNumbersGiveNoPathAndOverwriteNothing) {
  Touch("full.png");
  for (int n = 1; n <= kMaxOutputNumber; ++n) Touch("full(" + std::to_string(n) + ").png");
  // With the plain name and every number up to kMaxOutputNumber taken, both calls give up rather
  // than falling back to overwriting; freeing the highest number makes it the answer again.
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "full.bmp", ".png"), std::nullopt);
  EXPECT_FALSE(ClaimOutputPath(m_vars, Folder() + "full.bmp", ".png"));
  std::filesystem::remove(m_dir.Path() / "full(32767).png");
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "full.bmp", ".png"), Folder() + "full(32767).png");
  auto claim = ClaimOutputPath(m_vars, Folder() + "full.bmp", ".png");
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->Path(), Folder() + "full(32767).png");
}

TEST_F(OutputNaming, ClaimHoldsTheNameWithAPlaceholderUntilReleased) {
  Touch("holiday.jpg");
  auto first = ClaimOutputPath(m_vars, Folder() + "holiday.bmp", ".jpg");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Path(), Folder() + "holiday(1).jpg");
  EXPECT_TRUE(first->Placeholder());
  // A zero size marks the placeholder, unlike the one-byte Touch files.
  EXPECT_EQ(std::filesystem::file_size(first->Path()), 0u);
  // The held name is taken for the next row and for any other program.
  auto second = ClaimOutputPath(m_vars, Folder() + "holiday.png", ".jpg");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Path(), Folder() + "holiday(2).jpg");
  // BuildOutputPath treats both placeholders as taken, so it skips to (3) without claiming
  // anything.
  EXPECT_EQ(BuildOutputPath(m_vars, Folder() + "holiday.tif", ".jpg"), Folder() + "holiday(3).jpg");

  first->Release();
  EXPECT_FALSE(std::filesystem::exists(Folder() + "holiday(1).jpg"));
  second.reset();  // letting a claim go releases it too
  EXPECT_FALSE(std::filesystem::exists(Folder() + "holiday(2).jpg"));
  // Releasing removes only the claim's placeholders, never the file that forced the numbering.
  EXPECT_TRUE(std::filesystem::exists(Folder() + "holiday.jpg"));
}

TEST_F(OutputNaming, ReleaseLeavesAFileAnotherProgramPutAtTheName) {
  auto claim = ClaimOutputPath(m_vars, Folder() + "a.bmp", ".png");
  ASSERT_TRUE(claim);
  std::filesystem::remove(claim->Path());
  Touch("a.png");
  claim->Release();
  // The claim's placeholder was replaced by another file, and Release must leave that file in
  // place.
  EXPECT_TRUE(std::filesystem::exists(Folder() + "a.png"));
}

TEST_F(OutputNaming, ClaimWithoutPlaceholderWhenOverwritingOrBlockedByAFolder) {
  const std::string existing = Touch("x.jpg");
  m_vars.OverwriteFile = true;
  auto overwrite = ClaimOutputPath(m_vars, Folder() + "x.bmp", ".jpg");
  ASSERT_TRUE(overwrite);
  EXPECT_EQ(overwrite->Path(), existing);
  EXPECT_TRUE(overwrite->ReplacesExisting());
  EXPECT_FALSE(overwrite->Placeholder());
  overwrite.reset();
  // An overwrite claim creates no placeholder, so dropping it leaves the existing one-byte file
  // intact.
  EXPECT_EQ(std::filesystem::file_size(existing), 1u);  // untouched

  m_vars.OverwriteFile = false;
  std::filesystem::create_directory(m_dir.Path() / "y.png");
  auto blocked = ClaimOutputPath(m_vars, Folder() + "y.bmp", ".png");
  ASSERT_TRUE(blocked);
  // The folder keeps its plain name and gets no placeholder and no replace flag, so the later
  // write is left to fail on it.
  EXPECT_EQ(blocked->Path(), Folder() + "y.png");
  EXPECT_FALSE(blocked->ReplacesExisting());
  EXPECT_FALSE(blocked->Placeholder());
}

// A symbolic link at the output name, dangling or leading to a folder, is a
// taken name: the claim and the plain naming move on to the next number.
TEST_F(OutputNaming, LinksAtTheNameTakeTheNextNumber) {
  // Unlike a real folder at the name, these links count as taken names.
  std::filesystem::create_directory(m_dir.Path() / "folder");
  std::filesystem::create_symlink(m_dir.Path() / "nowhere", m_dir.Path() / "dangling.png");
  std::filesystem::create_directory_symlink(m_dir.Path() / "folder", m_dir.Path() / "tofolder.png");
  for (const char* stem : {"dangling", "tofolder"}) {
    const std::string input = Folder() + stem + ".bmp";
    const std::string next = Folder() + stem + "(1).png";
    EXPECT_EQ(BuildOutputPath(m_vars, input, ".png"), next) << stem;
    auto claim = ClaimOutputPath(m_vars, input, ".png");
    ASSERT_TRUE(claim) << stem;
    EXPECT_EQ(claim->Path(), next);
    EXPECT_TRUE(claim->Placeholder());
  }
}

}  // namespace
}  // namespace rasterra
