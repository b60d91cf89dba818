#include "packaging/install_tree.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

struct Layout {
  const char* name;
  bool besideExecutable;  // the data file is in the executable's folder
  bool inShare;           // and in ../share/rasterra from there
  const char* expected;   // folder found, relative to the tree's root
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class DataFolderLookup : public ::testing::TestWithParam<Layout> {};

// The executable is copied into <root>/usr/bin, as an installed or moved tree
// holds it. The file name is unique to the test, so that no data folder of the
// compile-time prefix can hold it.
TEST_P(DataFolderLookup, FindsTheFileInOrder) {
  const Layout& layout = GetParam();
  TempDir root;
  const fs::path bin = root.Path() / "usr/bin", share = root.Path() / "usr/share/rasterra";
  fs::create_directories(bin);
  fs::create_directories(share);
  fs::copy_file(RASTERRA_DATA_FOLDER_PROBE, bin / "probe");
  const std::string name = "data-" + root.Path().filename().string() + ".dat";
  if (layout.besideExecutable) WriteFileBytes((bin / name).string(), "beside");
  if (layout.inShare) WriteFileBytes((share / name).string(), "shared");

  const CommandResult found = RunCommand(Quote((bin / "probe").string()) + " " + Quote(name));
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(found.out, (root.Path() / layout.expected).string() + "/\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderLookup,
                         ::testing::Values(Layout{"BuildTree", true, false, "usr/bin"},
                                           Layout{"BesideWinsOverShare", true, true, "usr/bin"},
                                           Layout{"InstalledTree", false, true, "usr/share/rasterra"},
                                           Layout{"NowhereFallsBackToBeside", false, false, "usr/bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rasterra::test
