#include <sstream>

#include "packaging/install_tree.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

// Paths of the regular files and links in a package's data archive.
std::set<std::string> PackageFiles(const fs::path& deb) {
  std::istringstream lines(RunCommand("dpkg-deb -c " + Quote(deb.string())).out);
  std::set<std::string> files;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;
    std::string path = line.substr(line.rfind(' ') + 1);
    if (path.compare(0, 2, "./") == 0) path = path.substr(2);
    files.insert(path);
  }
  return files;
}

std::string Field(const fs::path& deb, const std::string& name) {
  std::string value = RunCommand("dpkg-deb -f " + Quote(deb.string()) + " " + name).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The package CPack builds from the build tree, as `make package` does; built
// once for the tests of this file.
fs::path BuiltDeb() {
  static TempDir work;
  static fs::path deb;
  if (!deb.empty()) return deb;
  const CommandResult cpack = RunCommand("cd " + Quote(work.Path().string()) + " && " + Quote(RASTERRA_CPACK_COMMAND) +
                                         " --config " + Quote(std::string(RASTERRA_BUILD_DIR) + "/CPackConfig.cmake") +
                                         " -G DEB -B " + Quote((work.Path() / "out").string()) + " 2>&1");
  EXPECT_EQ(cpack.status, 0) << cpack.out;
  std::string architecture = RunCommand("dpkg --print-architecture").out;
  architecture.erase(architecture.find_last_not_of('\n') + 1);
  const fs::path file = work.Path() / "out" / ("rasterra_" RASTERRA_PROJECT_VERSION "-1_" + architecture + ".deb");
  EXPECT_TRUE(fs::is_regular_file(file)) << cpack.out;
  if (fs::is_regular_file(file)) deb = file;
  return deb;
}

// Every file the install stages is in the package, and the programs run from
// the unpacked tree.
TEST_F(InstalledTree, DebHoldsEveryInstalledFileAndRunsUnpacked) {
  RASTERRA_REQUIRE_TOOL("dpkg-deb", "dpkg");
  RASTERRA_REQUIRE_TOOL("dpkg-shlibdeps", "dpkg-dev");
  const fs::path debFile = BuiltDeb();
  ASSERT_FALSE(debFile.empty());

  EXPECT_EQ(PackageFiles(debFile), FilesUnder(Root()));
  EXPECT_EQ(Field(debFile, "Package"), "rasterra");
  EXPECT_EQ(Field(debFile, "Section"), "graphics");
  const std::string depends = Field(debFile, "Depends");
  for (const char* library : {"libc6", "libjpeg62-turbo", "libpng16-16", "libtiff6", "libopenjp2-7"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from Depends: " << depends;

  TempDir work;
  const fs::path unpacked = work.Path() / "root";
  ASSERT_EQ(RunCommand("dpkg-deb -x " + Quote(debFile.string()) + " " + Quote(unpacked.string())).status, 0);
  const std::string cli = Quote((unpacked / "usr/bin/rasterra-cli").string());
  const CommandResult version = RunCommand(cli + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rasterra-cli " RASTERRA_PROJECT_VERSION "\n");
  EXPECT_EQ(RunCommand(cli + " info " + Quote((unpacked / "usr/share/rasterra/logo.png").string()) + " >/dev/null").status, 0);
}

// lintian finds no error and no warning; in a tree built with the hardening
// flags (make package), not even the notes that a binary lacks them.
TEST(DebPackage, LintianFindsNothingToReport) {
  RASTERRA_REQUIRE_TOOL("dpkg-shlibdeps", "dpkg-dev");
  RASTERRA_REQUIRE_TOOL("lintian", "lintian");
  const fs::path deb = BuiltDeb();
  ASSERT_FALSE(deb.empty());
  const CommandResult lintian = RunCommand("lintian --display-info --fail-on error,warning " + Quote(deb.string()) + " 2>/dev/null");
  EXPECT_EQ(lintian.status, 0) << lintian.out;
  std::istringstream lines(lintian.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.compare(0, 2, "E:"), 0) << line;
    EXPECT_NE(line.compare(0, 2, "W:"), 0) << line;
    if (RASTERRA_HARDENED) {
      EXPECT_EQ(line.find("hardening-"), std::string::npos) << line;
    }
  }
  // The copyright file is in Debian's machine-readable form.
  const CommandResult copyright = RunCommand("dpkg-deb --fsys-tarfile " + Quote(deb.string()) +
                                             " | tar -xOf - ./usr/share/doc/rasterra/copyright");
  EXPECT_EQ(copyright.out.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
}

}  // namespace
}  // namespace rasterra::test
