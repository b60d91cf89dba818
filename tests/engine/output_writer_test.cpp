/*
 * Tests WriteClaimedOutput and WriteOutputFile, which save the TImgIO's image at a claimed or a
 * given path. The fixture holds a 5 x 3 gradient bound to m_io and claims ".bmp" names next to
 * inputs in a temporary folder. It then lists the folder to show that no stray or temporary file
 * is left behind. The cases cover writing onto the placeholder, a foreign file at the claimed
 * name, a vanished placeholder, a folder in the way, and overwriting. The overwriting cases keep
 * permission bits or refuse read-only and foreign-owned files, and a last test matches
 * CreateTemporarySibling names with IsTemporaryFileName.
 */
#include "engine/output_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/globals.h"
#include "engine/output_naming.h"
#include "engine/platform.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

class OutputWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeGradient(m_bitmap, 5, 3);
    m_vars.OutputSameAsInput = true;
  }
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // When claiming fails, the EXPECT records the failure and a default OutputClaim is returned, so
  // no empty optional is ever dereferenced. The move hands over ownership of the placeholder,
  // since a claim releases it when destroyed.
  OutputClaim Claim(const std::string& inputName) {
    auto claim = ClaimOutputPath(m_vars, m_dir.File(inputName), ".bmp");
    EXPECT_TRUE(claim);
    return claim ? std::move(*claim) : OutputClaim();
  }

  test::TempDir m_dir;
  TImgBitmap m_bitmap;
  // m_io is bound to m_bitmap, which must be declared above it so that it is constructed first.
  TImgIO m_io{&m_bitmap};
  TGlobalVars m_vars;
};

TEST_F(OutputWriter, WritesOntoItsPlaceholderAndLeavesNothingElse) {
  OutputClaim claim = Claim("a.png");
  ASSERT_TRUE(WriteClaimedOutput(m_io, claim));
  // "BM" is the BMP file signature, so the placeholder now holds a real image.
  EXPECT_EQ(test::ReadFileBytes(m_dir.File("a.bmp")).substr(0, 2), "BM");
  // Only the output is listed: no temporary file is left, and the input a.png never had to exist.
  EXPECT_EQ(FileNames(), std::vector<std::string>{"a.bmp"});
  // Once written, the file survives Release.
  claim.Release();  // the written file is no longer the claim's
  EXPECT_TRUE(fs::exists(m_dir.File("a.bmp")));
}

TEST_F(OutputWriter, AFileAnotherProgramPutAtTheClaimedNameIsNeverReplaced) {
  OutputClaim claim = Claim("a.png");
  fs::remove(claim.Path());
  test::WriteFileBytes(claim.Path(), "theirs");
  Status written = WriteClaimedOutput(m_io, claim);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("another program"), std::string::npos) << written.error().message;
  // Besides returning an error, the writer sets the IO's Aborting flag.
  EXPECT_EQ(m_io.Aborting, 1);
  EXPECT_EQ(test::ReadFileBytes(m_dir.File("a.bmp")), "theirs");
  claim.Release();
  // Release leaves the foreign file and removes nothing else.
  EXPECT_EQ(FileNames(), std::vector<std::string>{"a.bmp"});
}

TEST_F(OutputWriter, AVanishedPlaceholderIsWrittenWhenTheNameIsStillFree) {
  OutputClaim claim = Claim("a.png");
  fs::remove(claim.Path());
  // With the placeholder gone and the name still free, the write goes ahead.
  ASSERT_TRUE(WriteClaimedOutput(m_io, claim));
  EXPECT_EQ(test::ReadFileBytes(m_dir.File("a.bmp")).substr(0, 2), "BM");
}

TEST_F(OutputWriter, AFolderInTheWayFailsTheWrite) {
  fs::create_directory(m_dir.Path() / "a.bmp");
  OutputClaim claim = Claim("a.png");
  EXPECT_FALSE(WriteClaimedOutput(m_io, claim));
  // The folder stays as it was and the failed write leaves no temporary file.
  EXPECT_TRUE(fs::is_directory(m_dir.Path() / "a.bmp"));
  EXPECT_EQ(FileNames(), std::vector<std::string>{"a.bmp"});
}

TEST_F(OutputWriter, OverwritingKeepsThePermissionBits) {
  // Each pass overwrites the same file with a new mode, so the check shows the new contents take
  // the old file's permission bits.
  for (unsigned mode : {0600u, 0640u, 0755u}) {
    const std::string path = m_dir.File("keep.bmp");
    test::WriteFileBytes(path, "old");
    chmod(path.c_str(), mode);
    ASSERT_TRUE(WriteOutputFile(m_io, path)) << std::oct << mode;
    EXPECT_EQ(test::ReadFileBytes(path).substr(0, 2), "BM");
    EXPECT_EQ(test::FileMode(path), mode);
  }
  EXPECT_EQ(FileNames(), std::vector<std::string>{"keep.bmp"});
}

TEST_F(OutputWriter, OverwritingLeavesAReadOnlyFileAndSaysWhy) {
  const std::string path = m_dir.File("locked.bmp");
  test::WriteFileBytes(path, "old");
  // 0444 denies writing to everyone; the write must refuse and keep "old" rather than replace the
  // file.
  chmod(path.c_str(), 0444);
  Status written = WriteOutputFile(m_io, path);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("read-only"), std::string::npos) << written.error().message;
  EXPECT_EQ(test::ReadFileBytes(path), "old");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"locked.bmp"});
}

TEST_F(OutputWriter, OverwritingLeavesAnotherUsersFile) {
  // Only root can hand a file to another owner, so other runs skip this case.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string path = m_dir.File("theirs.bmp");
  test::WriteFileBytes(path, "old");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  Status written = WriteOutputFile(m_io, path);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("another user"), std::string::npos) << written.error().message;
  EXPECT_EQ(test::ReadFileBytes(path), "old");
}

TEST(TemporaryFileNames, HaveOneHiddenPatternThatNoImageExtensionEndsWith) {
  test::TempDir dir;
  // A 250-character stem checks that a temporary name can still be created and recognized next to
  // a very long file name.
  const std::string longName(250, 'n');
  for (const std::string& name : {std::string("photo.jpg"), longName + ".jpg"}) {
    const std::string temporary = CreateTemporarySibling(dir.File(name));
    ASSERT_FALSE(temporary.empty()) << name;
    EXPECT_TRUE(fs::exists(temporary));
    const std::string fileName = fs::path(temporary).filename().string();
    EXPECT_TRUE(IsTemporaryFileName(fileName)) << fileName;
    // Equal first and last positions mean ".jpg" occurs at most once in the temporary name.
    EXPECT_EQ(fileName.rfind(".jpg"), fileName.find(".jpg")) << "ends like an image: " << fileName;
  }
  // Near misses must not match, so ordinary images and other hidden files are never taken for
  // temporaries.
  for (const char* name : {"photo.jpg", ".photo.jpg", ".rasterra-abcdef", "photo.jpg.rasterra-abcdef",
                           ".photo.jpg.rasterra-abc"})
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
}

}  // namespace
}  // namespace rasterra
