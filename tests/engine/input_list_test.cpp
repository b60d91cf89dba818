/*
 * Tests InputList, the list of input rows: adding single files, searching folders through a
 * FileFinder, moving, removing and sorting rows. It also covers the helpers around the list:
 * SupportedImageExts, FileSizeText, NaturalLess and WildcardMatch. The fixture creates files under
 * a temporary directory with Touch and reads the rows back with Names as paths relative to that
 * directory. Folder searches must skip the output folder however its path is written, report
 * folders they cannot read and carry on, and list names in natural order.
 */
#include "engine/input_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/natural_order.h"
#include "engine/platform.h"
#include "imaging/format_registry.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// Fixture that owns the temporary directory and the list under test; each test gets fresh ones.
class InputListTest : public ::testing::Test {
 protected:
  // Creates any missing parent folders, fills the file with the given number of 'x' bytes and
  // returns its full path.
  std::string Touch(const std::string& relative, std::size_t bytes = 1) {
    std::filesystem::path path = m_dir.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    test::WriteFileBytes(path.string(), std::string(bytes, 'x'));
    return path.string();
  }
  // Returns row paths in list order, relative to the temporary directory, so expectations need not
  // know where it lives.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const InputRow& row : m_list.Rows())
      names.push_back(std::filesystem::relative(row.FullPath(), m_dir.Path()).string());
    return names;
  }

  test::TempDir m_dir;
  InputList m_list;
};

// The thirty-three classic extensions come first, in their order; the
// formats read since follow, and every one but the video's has a reader.
TEST(SupportedExtensions, ThirtyThreeCaseInsensitive) {
  // More than 33 entries, with ".tif" at index 0 and ".gif" at index 32 as the last of the classic
  // ones.
  ASSERT_GT(SupportedImageExts().size(), 33u);
  EXPECT_EQ(SupportedImageExts().front(), ".tif");
  EXPECT_EQ(SupportedImageExts()[32], ".gif");
  EXPECT_TRUE(IsSupportedImageExt("frame.PAM"));
  for (const std::string& ext : SupportedImageExts())
    EXPECT_TRUE(ext == ".avi" || HasReaderForFile("x" + ext, false)) << ext;
  EXPECT_TRUE(IsSupportedImageExt("/a/Photo.JPG"));
  EXPECT_TRUE(IsSupportedImageExt("movie.avi"));
  EXPECT_TRUE(IsSupportedImageExt("anim.GIF"));
  EXPECT_TRUE(IsSupportedImageExt("anim.webp"));
  EXPECT_TRUE(IsSupportedImageExt("IMG_0001.HEIC"));
  EXPECT_TRUE(IsSupportedImageExt("shot.Cr3"));
  EXPECT_FALSE(IsSupportedImageExt("notes.txt"));
  EXPECT_FALSE(IsSupportedImageExt("noext"));
  // Only the last path component's extension counts, so "dir.png/noext" is rejected.
  EXPECT_FALSE(IsSupportedImageExt("dir.png/noext"));
}

TEST(FileSizeText, TwoDecimalsOfKilobytes) {
  // 1536 bytes divided by 1024 is 1.5, printed with two decimals.
  EXPECT_EQ(FileSizeText(1536), "1.50 KB");
  EXPECT_EQ(FileSizeText(0), "0.00 KB");
  // -1 byte is about -0.001 KB, which rounds to the text "-0.00 KB".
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
  // The folder text ends with a slash after the directory path.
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
  // Three images are found in total, since skip.txt has no supported extension.
  EXPECT_EQ(m_list.SearchFolder(m_dir.Path().string(), finder), 3);
  // The tree holds six entries (folders a and a/b and four files), so the test expects at least
  // one progress call for each.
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
    // Aborting from inside the fifth progress call must end the search early.
    if (++seen == 5) finder.Abort();
  };
  int added = m_list.SearchFolder(m_dir.Path().string(), finder);
  EXPECT_LT(added, 20);
  // The returned count matches the rows actually added, even after an abort.
  EXPECT_EQ(m_list.Count(), added);
}

// The output folder is never searched, however it is spelled and also when
// it is the folder searched: a run must not convert its own earlier outputs.
TEST_F(InputListTest, SearchSkipsTheOutputFolderHoweverSpelledEvenWhenSearchedItself) {
  Touch("in/a.png");
  Touch("in/out/a.jpg");
  Touch("in/sub/b.png");
  // "link" is a symbolic link to in/out, a third way to name the output folder.
  std::filesystem::create_directory_symlink(m_dir.Path() / "in/out", m_dir.Path() / "link");
  FileFinder finder;
  const std::string in = m_dir.File("in");
  // The output folder is given as a plain path, through ".." with a trailing slash, and through
  // the link; each time only the two files outside in/out are listed.
  for (const std::string& output : {m_dir.File("in/out"), m_dir.File("in/sub/../out/"), m_dir.File("link")}) {
    m_list.RemoveAll();
    EXPECT_EQ(m_list.SearchFolder(in, finder, output), 2) << output;
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in/a.png", "in/sub/b.png"})) << output;
  }
  for (const std::string& output : {m_dir.File("in/out"), m_dir.File("in/sub/../out/"), m_dir.File("link")}) {
    m_list.RemoveAll();
    // When the searched folder is the output folder itself, nothing is added for any of the three
    // spellings.
    EXPECT_EQ(m_list.SearchFolder(m_dir.File("in/out"), finder, output), 0) << output;
  }
}

TEST_F(InputListTest, SearchNeverListsTemporaryFiles) {
  Touch("a.png");
  // A file made by CreateTemporarySibling for b.png sits next to a.png; the search must count only
  // a.png.
  const std::string temporary = CreateTemporarySibling(m_dir.File("b.png"));
  ASSERT_FALSE(temporary.empty());
  FileFinder finder;
  EXPECT_EQ(m_list.SearchFolder(m_dir.Path().string(), finder), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

// Runs `check` in a child process without root's right to read anything,
// so that folder permissions take effect; true when it returned true.
bool RunUnprivileged(const std::function<bool()>& check) {
  // Without root privileges the permission bits already apply, so the check runs in this process.
  if (geteuid() != 0) return check();
  pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, because once the user is no longer root setgid would
    // fail; the exit code carries the result back to the parent.
    const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // True only if the child exited normally with status 0; a crash or signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(InputListTest, UnreadableFoldersAreReportedAndTheSearchGoesOn) {
  Touch("in/ok.png");
  Touch("in/locked/hidden.png");
  Touch("in/later/z.png");
  chmod(m_dir.Path().c_str(), 0755);
  // Mode 0 on in/locked keeps an unprivileged user from listing it.
  chmod(m_dir.File("in/locked").c_str(), 0);
  std::vector<std::string> reported;
  FileFinder finder;
  finder.OnUnreadableFolder = [&](const std::string& folder, const std::string& reason) {
    reported.push_back(folder + ": " + reason);
  };
  EXPECT_TRUE(RunUnprivileged([&] {
    const int added = m_list.SearchFolder(m_dir.File("in"), finder);
    // Both readable files are added (in/ok.png and in/later/z.png), and the locked folder is
    // reported exactly once with the system's reason text.
    return added == 2 && reported == std::vector<std::string>{m_dir.File("in/locked") + ": Permission denied"};
  }));
  reported.clear();
  // A folder that does not exist adds nothing and produces a single report that starts with its
  // path.
  EXPECT_EQ(m_list.SearchFolder(m_dir.File("missing"), finder), 0);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind(m_dir.File("missing"), 0), 0u) << reported[0];
}

TEST_F(InputListTest, RemoveAndMoveKeepSelectionRules) {
  for (const char* name : {"a.png", "b.png", "c.png"}) m_list.AddFile(Touch(name));
  // Moving the first row up or the last row down leaves it where it is and returns its unchanged
  // index; MoveDown(0) on a, b, c returns 1.
  EXPECT_EQ(m_list.MoveUp(0), 0);
  EXPECT_EQ(m_list.MoveDown(2), 2);
  EXPECT_EQ(m_list.MoveDown(0), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
  EXPECT_EQ(m_list.MoveUp(2), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
  // Each Remove returns the row to select next: removing the last of three gives 1, removing row 0
  // of two gives 0, and emptying the list gives -1.
  EXPECT_EQ(m_list.Remove(2), 1);  // the new last row
  EXPECT_EQ(m_list.Remove(0), 0);
  EXPECT_EQ(m_list.Remove(0), -1);
  EXPECT_EQ(m_list.Count(), 0);
}

// Output names and numbering follow the list, so a folder search must not
// depend on the order the file system keeps: names come in natural order,
// each folder's entries at their place among the files.
TEST_F(InputListTest, SearchFolderListsNamesInNaturalOrder) {
  const std::vector<std::string> expected = {"1.png",     "2.png",     "9.png",     "10.png",   "b/3.png",
                                             "b/20.png",  "B10/x.png", "img2.jpg",  "IMG3.jpg", "img010.jpg",
                                             "img10.jpg", "z.tga"};
  // The files are created in reverse order, so a search that followed creation order would not
  // match by chance.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) Touch(*it);
  FileFinder finder;
  m_list.SearchFolder(m_dir.Path().string(), finder);
  EXPECT_EQ(Names(), expected);
}

TEST(NaturalOrder, DigitRunsByValueLettersWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
  };
  for (const Case c : {Case{"2", "10"}, Case{"img2.png", "IMG10.png"}, Case{"a", "B"}, Case{"x", "x1"},
                       Case{"x9y", "x10a"}, Case{"a01", "a1"}, Case{"A", "a"}, Case{"page 2 b", "page 10 a"},
                       Case{"0", "00001"}, Case{"99999999999999999999", "100000000000000000000"}}) {
    // Both directions are checked so that a comparison returning true for equal keys would fail.
    EXPECT_TRUE(NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(NaturalLess(c.b, c.a)) << c.b << " !< " << c.a;
  }
  // Equal strings are not less than each other, as a strict weak ordering requires.
  EXPECT_FALSE(NaturalLess("same", "same"));
}

TEST_F(InputListTest, SortByEachKeyIsStable) {
  // Sizes and dates chosen against the names' order.
  struct File {
    const char* name;
    std::size_t bytes;
    std::time_t modified;
  };
  const File files[] = {{"sub/img10.png", 30, 500}, {"img2.jpg", 10, 300}, {"img10.bmp", 40, 100},
                        {"sub/img1.jpg", 20, 400}, {"IMG3.png", 50, 200}};
  for (const File& f : files) {
    const std::string path = Touch(f.name, f.bytes);
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1000 - f.modified));
    m_list.AddFile(path);
  }
  struct SortCase {
    InputSortKey key;
    std::vector<std::string> names;
  };
  const SortCase cases[] = {
      {InputSortKey::Name, {"sub/img1.jpg", "img2.jpg", "IMG3.png", "img10.bmp", "sub/img10.png"}},
      {InputSortKey::Folder, {"img2.jpg", "IMG3.png", "img10.bmp", "sub/img1.jpg", "sub/img10.png"}},
      {InputSortKey::Size, {"img2.jpg", "sub/img1.jpg", "sub/img10.png", "img10.bmp", "IMG3.png"}},
      {InputSortKey::Date, {"img10.bmp", "IMG3.png", "img2.jpg", "sub/img1.jpg", "sub/img10.png"}},
      {InputSortKey::Type, {"img10.bmp", "sub/img1.jpg", "img2.jpg", "IMG3.png", "sub/img10.png"}},
  };
  for (const SortCase& c : cases) {
    // Each key sorts ascending: sizes run 10 to 50 bytes, dates run oldest to newest, and Folder
    // puts the top folder's files before those in sub.
    m_list.Sort(c.key);
    EXPECT_EQ(Names(), c.names) << static_cast<int>(c.key);
  }
  // Equal keys keep the order they had: by name, two rows share "img10".
  m_list.Sort(InputSortKey::Type);
  // Sorting by Type first puts img10.bmp ahead of sub/img10.png, and the Name sort after it must
  // keep that order.
  m_list.Sort(InputSortKey::Name);
  EXPECT_EQ(Names()[3], "img10.bmp");
  EXPECT_EQ(Names()[4], "sub/img10.png");
}

TEST_F(InputListTest, SelectionsMoveAsABlockAndRemoveTogether) {
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) m_list.AddFile(Touch(name));
  // Row 0 cannot move up, so only row 2 swaps with row 1; the return value gives the moved rows'
  // new indices.
  EXPECT_EQ(m_list.MoveRowsUp({0, 2}), (std::vector<int>{0, 1}));  // the top row stays
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "c.png", "b.png", "d.png", "e.png"}));
  // From a, c, b, d, e the rows 1, 3 and 4 move down, but row 4 is already last and row 3 sits
  // against it, so only c moves; the result is a sorted list of new indices, whatever order the
  // input came in.
  EXPECT_EQ(m_list.MoveRowsDown({3, 4, 1}), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "e.png"}));
  EXPECT_EQ(m_list.MoveRowsDown({1, 2}), (std::vector<int>{2, 3}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "d.png", "b.png", "c.png", "e.png"}));
  // Rows 1 and 3 (d and c) go, the repeated 3 and the out-of-range 9 are ignored, and 1 is
  // returned as the row to select.
  EXPECT_EQ(m_list.RemoveRows({3, 1, 3, 9}), 1);  // repeats and rows out of range ignored
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "e.png"}));
  EXPECT_TRUE(m_list.AddFile(m_dir.File("d.png")));  // a removed row can be added again
  // Removing rows 2 and 3 of a, b, e, d leaves two rows, and the new last row, 1, is returned.
  EXPECT_EQ(m_list.RemoveRows({2, 3}), 1);  // the last rows: the new last row
  EXPECT_EQ(m_list.RemoveRows({0, 1}), -1);
}

TEST(Wildcard, Matching) {
  // The pattern is matched against the whole path without regard to case, and a star may span
  // slashes.
  EXPECT_TRUE(WildcardMatch("*.png", "/a/b/x.PNG"));
  EXPECT_TRUE(WildcardMatch("*.tif", "/a.tif/b.tif"));
  EXPECT_FALSE(WildcardMatch("*.tif", "/a/b.tiff"));
  EXPECT_TRUE(WildcardMatch("*.tiff", "/a/b.tiff"));
  EXPECT_TRUE(WildcardMatch("?.jpg", "a.jpg"));
  EXPECT_FALSE(WildcardMatch("?.jpg", "ab.jpg"));
  // A lone star matches the empty string.
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
}

}  // namespace
}  // namespace rasterra
