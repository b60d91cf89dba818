#include "engine/input_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/platform.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

class InputListTest : public ::testing::Test {
 protected:
  std::string Touch(const std::string& relative, std::size_t bytes = 1) {
    std::filesystem::path path = m_dir.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    test::WriteFileBytes(path.string(), std::string(bytes, 'x'));
    return path.string();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const InputRow& row : m_list.Rows())
      names.push_back(std::filesystem::relative(row.FullPath(), m_dir.Path()).string());
    return names;
  }

  test::TempDir m_dir;
  InputList m_list;
};

TEST(SupportedExtensions, ThirtyThreeCaseInsensitive) {
  // The thirty-three come first, in their order; formats read since follow.
  ASSERT_GE(SupportedImageExts().size(), 33u);
  EXPECT_EQ(SupportedImageExts().front(), ".tif");
  EXPECT_EQ(SupportedImageExts()[32], ".gif");
  EXPECT_TRUE(IsSupportedImageExt("frame.PAM"));
  EXPECT_TRUE(IsSupportedImageExt("/a/Photo.JPG"));
  EXPECT_TRUE(IsSupportedImageExt("movie.avi"));
  EXPECT_TRUE(IsSupportedImageExt("anim.GIF"));
  EXPECT_FALSE(IsSupportedImageExt("anim.webp"));
  EXPECT_FALSE(IsSupportedImageExt("noext"));
  EXPECT_FALSE(IsSupportedImageExt("dir.png/noext"));
}

TEST(FileSizeText, TwoDecimalsOfKilobytes) {
  EXPECT_EQ(FileSizeText(1536), "1.50 KB");
  EXPECT_EQ(FileSizeText(0), "0.00 KB");
  EXPECT_EQ(FileSizeText(-1), "-0.00 KB");
}

TEST_F(InputListTest, AddFileChecksExistenceExtensionAndDuplicates) {
  std::string photo = Touch("Photo.JPG", 1536);
  EXPECT_TRUE(m_list.AddFile(photo));
  EXPECT_FALSE(m_list.AddFile(photo));  // duplicate
  EXPECT_FALSE(m_list.AddFile(m_dir.File("missing.png")));
  EXPECT_FALSE(m_list.AddFile(Touch("notes.txt")));
  EXPECT_FALSE(m_list.AddFile(m_dir.Path().string()));  // a folder is no file
  std::string other = m_dir.Path().string() + "/./Photo.JPG";
  EXPECT_TRUE(m_list.AddFile(other));  // another spelling of the path is another row
  ASSERT_EQ(m_list.Count(), 2);
  const InputRow& row = m_list.Row(0);
  EXPECT_EQ(row.fileName, "Photo.JPG");
  EXPECT_EQ(row.folder, m_dir.Path().string() + "/");
  EXPECT_EQ(row.sizeText, "1.50 KB");
  EXPECT_GT(row.modified, 0);
}

TEST_F(InputListTest, SearchFolderIsDepthFirstAndFindsUpperCaseExtensions) {
  Touch("a/one.png");
  Touch("a/b/two.BMP");
  Touch("a/skip.txt");
  Touch("three.tga");
  FileFinder finder;
  int entries = 0;
  finder.OnProgress = [&entries] { ++entries; };
  EXPECT_EQ(m_list.SearchFolder(m_dir.Path().string(), finder), 3);
  EXPECT_GE(entries, 6);
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/two.BMP", "a/one.png", "three.tga"}));
}

TEST_F(InputListTest, AbortStopsTheSearch) {
  for (int i = 0; i < 20; ++i) Touch("f" + std::to_string(i) + ".png");
  FileFinder finder;
  int seen = 0;
  finder.OnProgress = [&] {
    if (++seen == 5) finder.Abort();
  };
  int added = m_list.SearchFolder(m_dir.Path().string(), finder);
  EXPECT_LT(added, 20);
  EXPECT_EQ(m_list.Count(), added);
}

// The output folder is never searched, however it is spelled and also when
// it is the folder searched: a run must not convert its own earlier outputs.
TEST_F(InputListTest, SearchSkipsTheOutputFolderHoweverSpelledEvenWhenSearchedItself) {
  Touch("in/a.png");
  Touch("in/out/a.jpg");
  Touch("in/sub/b.png");
  std::filesystem::create_directory_symlink(m_dir.Path() / "in/out", m_dir.Path() / "link");
  FileFinder finder;
  const std::string in = m_dir.File("in");
  for (const std::string& output : {m_dir.File("in/out"), m_dir.File("in/sub/../out/"), m_dir.File("link")}) {
    m_list.RemoveAll();
    EXPECT_EQ(m_list.SearchFolder(in, finder, output), 2) << output;
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in/a.png", "in/sub/b.png"})) << output;
  }
  for (const std::string& output : {m_dir.File("in/out"), m_dir.File("in/sub/../out/"), m_dir.File("link")}) {
    m_list.RemoveAll();
    EXPECT_EQ(m_list.SearchFolder(m_dir.File("in/out"), finder, output), 0) << output;
  }
}

TEST_F(InputListTest, SearchNeverListsTemporaryFiles) {
  Touch("a.png");
  const std::string temporary = CreateTemporarySibling(m_dir.File("b.png"));
  ASSERT_FALSE(temporary.empty());
  FileFinder finder;
  EXPECT_EQ(m_list.SearchFolder(m_dir.Path().string(), finder), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

// Runs `check` in a child process without root's right to read anything,
// so that folder permissions take effect; true when it returned true.
bool RunUnprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  pid_t child = fork();
  if (child == 0) {
    const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(InputListTest, UnreadableFoldersAreReportedAndTheSearchGoesOn) {
  Touch("in/ok.png");
  Touch("in/locked/hidden.png");
  Touch("in/later/z.png");
  chmod(m_dir.Path().c_str(), 0755);
  chmod(m_dir.File("in/locked").c_str(), 0);
  std::vector<std::string> reported;
  FileFinder finder;
  finder.OnUnreadableFolder = [&](const std::string& folder, const std::string& reason) {
    reported.push_back(folder + ": " + reason);
  };
  EXPECT_TRUE(RunUnprivileged([&] {
    const int added = m_list.SearchFolder(m_dir.File("in"), finder);
    return added == 2 && reported == std::vector<std::string>{m_dir.File("in/locked") + ": Permission denied"};
  }));
  reported.clear();
  EXPECT_EQ(m_list.SearchFolder(m_dir.File("missing"), finder), 0);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind(m_dir.File("missing"), 0), 0u) << reported[0];
}

TEST_F(InputListTest, RemoveAndMoveKeepSelectionRules) {
  for (const char* name : {"a.png", "b.png", "c.png"}) m_list.AddFile(Touch(name));
  EXPECT_EQ(m_list.MoveUp(0), 0);
  EXPECT_EQ(m_list.MoveDown(2), 2);
  EXPECT_EQ(m_list.MoveDown(0), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
  EXPECT_EQ(m_list.MoveUp(2), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
  EXPECT_EQ(m_list.Remove(2), 1);  // the new last row
  EXPECT_EQ(m_list.Remove(0), 0);
  EXPECT_EQ(m_list.Remove(0), -1);
  EXPECT_EQ(m_list.Count(), 0);
}

TEST(Wildcard, Matching) {
  EXPECT_TRUE(WildcardMatch("*.png", "/a/b/x.PNG"));
  EXPECT_TRUE(WildcardMatch("*.tif", "/a.tif/b.tif"));
  EXPECT_FALSE(WildcardMatch("*.tif", "/a/b.tiff"));
  EXPECT_TRUE(WildcardMatch("*.tiff", "/a/b.tiff"));
  EXPECT_TRUE(WildcardMatch("?.jpg", "a.jpg"));
  EXPECT_FALSE(WildcardMatch("?.jpg", "ab.jpg"));
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
}

}  // namespace
}  // namespace rasterra
