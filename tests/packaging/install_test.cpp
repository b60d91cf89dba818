/*
 * Stages `make install` of the build tree into a temporary root through the InstalledTree fixture
 * and checks what lands there. It covers the programs and data files in their folders, icons in
 * every hicolor size, the desktop entry and metainfo under their validators, the man pages, and
 * the bash and zsh completions. Helpers at the top run outside tools and parse their output into
 * sets, so the tests compare sets of option words, MIME types or completions. The option words of
 * the installed program's help texts are the common measure for the man page, both completion
 * scripts and the accepted option values. Tests for the desktop program skip when it is not built,
 * and each test skips when a tool it needs is missing.
 */
#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "engine/input_list.h"
#include "imaging/format_registry.h"
#include "packaging/install_tree.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

// The desktop id in reverse-domain form; the entry and metainfo file names derive from it, and all
// these paths are relative to the staged root.
const std::string kAppId = "io.github.rasterra.Rasterra";
const std::string kDesktopEntry = "usr/share/applications/" + kAppId + ".desktop";
const std::string kMetainfo = "usr/share/metainfo/" + kAppId + ".metainfo.xml";
const std::string kBashCompletion = "usr/share/bash-completion/completions/rasterra-cli";
const std::string kZshCompletion = "usr/share/zsh/vendor-completions/_rasterra-cli";

// Wrapped in do/while(false) so the macro acts as one statement after an if; GTEST_SKIP returns
// from the test body.
#define RASTERRA_REQUIRE_GUI()                                                              \
  do {                                                                                       \
    if (!RASTERRA_GUI_BUILT) GTEST_SKIP() << "the desktop program is not built (RASTERRA_BUILD_GUI=OFF)"; \
  } while (false)

// rasterra-cli always has a page; the desktop program's page is expected only when that program is
// built.
std::vector<std::string> ManPages() {
  std::vector<std::string> pages = {"rasterra-cli"};
  if (RASTERRA_GUI_BUILT) pages.push_back("rasterra");
  return pages;
}

// The words of a text that name options: "-x", "--long-name" and the lone "--".
std::set<std::string> OptionWords(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  auto flush = [&] {
    // A short option is exactly a hyphen and a letter, so -1 and a lone - are not taken; a long
    // option starts with two hyphens and a letter and may not end in a hyphen, so --x-y counts but
    // --- and --x- do not.
    const bool shortOption = word.size() == 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
    const bool longOption = word.size() > 2 && word.compare(0, 2, "--") == 0 &&
                            std::isalpha(static_cast<unsigned char>(word[2])) && word.back() != '-';
    if (shortOption || longOption || word == "--") words.insert(word);
    word.clear();
  };
  for (char c : text) {
    // Letters, digits and hyphens build a word and any other character ends it, so in
    // "--size=WxH," the word --size is flushed at the equals sign.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
      word += c;
    else
      flush();
  }
  // Flushes the last word when the text ends without a separator.
  flush();
  return words;
}

// Every option the installed program's help texts name.
std::set<std::string> HelpOptions(const std::string& cli) {
  std::string help;
  // Joins the top-level help and the help of both subcommands; a failing command still adds its
  // output but marks the test failed.
  for (const char* command : {" --help", " convert --help", " info --help"}) {
    const CommandResult result = RunCommand(cli + command);
    EXPECT_EQ(result.status, 0) << command;
    help += result.out;
  }
  return OptionWords(help);
}

std::string Rendered(const fs::path& page) {
  // Wide lines, so that no option is broken at a hyphen.
  return RunCommand("LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l " + Quote(page.string()) + " 2>/dev/null").out;
}

// The bash completions of the words typed so far (the last one being
// completed), as the function the completion file registers gives them.
std::set<std::string> BashCompletions(const fs::path& script, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& word : words) array += " " + Quote(word);
  // Takes the function name from the -F argument in the `complete -p` output, fills COMP_WORDS and
  // sets COMP_CWORD to the last word's index, for example 2 for rasterra-cli convert -, then
  // prints COMPREPLY one entry per line.
  const std::string program = "source " + Quote(script.string()) +
                              "; f=$(complete -p rasterra-cli | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')"
                              "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                              "; \"$f\"; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::istringstream lines(RunCommand("bash -c " + Quote(program) + " 2>/dev/null").out);
  std::set<std::string> completions;
  // Empty lines are skipped, so no completions give an empty set.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) completions.insert(line);
  return completions;
}

// The values bash completes after each option with nothing typed yet, all
// found by one shell in an empty folder, so that no file names come in.
std::map<std::string, std::set<std::string>> BashValueCompletions(const fs::path& script,
                                                                  const std::set<std::string>& options) {
  TempDir empty;
  std::string program = "cd " + Quote(empty.Path().string()) + "; source " + Quote(script.string()) +
                        "; f=$(complete -p rasterra-cli | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')"
                        "; for option in";
  for (const std::string& option : options) program += " " + Quote(option);
  // For each option the words are rasterra-cli convert, the option and an empty word at index 3,
  // and COMPREPLY is cleared so one option's values do not carry into the next.
  program +=
      "; do COMP_WORDS=(rasterra-cli convert \"$option\" ''); COMP_CWORD=3; COMPREPLY=(); \"$f\";"
      " for value in \"${COMPREPLY[@]}\"; do printf '%s %s\\n' \"$option\" \"$value\"; done; done";
  std::istringstream lines(RunCommand("bash -c " + Quote(program) + " 2>/dev/null").out);
  std::map<std::string, std::set<std::string>> values;
  // Reads whitespace-separated pairs of option and value; an option that completes no value gets
  // no entry in the map.
  for (std::string option, value; lines >> option >> value;) values[option].insert(value);
  return values;
}

// shared-mime-info's registered types: each type by its file name globs, and the aliases.
struct MimeDatabase {
  std::map<std::string, std::set<std::string>> typesByExtension;  // "png" -> {"image/png"}
  std::map<std::string, std::string> canonical;                    // alias -> type
  // Every type named in the globs file, whatever the form of its glob.
  std::set<std::string> types;
};

MimeDatabase LoadMimeDatabase() {
  MimeDatabase db;
  std::istringstream globs(ReadTextFile("/usr/share/mime/globs"));
  for (std::string line; std::getline(globs, line);) {
    const std::size_t colon = line.find(':');
    // Skips blank lines, comments and lines without a colon; only globs of the form *.ext are
    // indexed by extension, so a line image/png:*.png files png under image/png.
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    const std::string type = line.substr(0, colon), glob = line.substr(colon + 1);
    db.types.insert(type);
    if (glob.compare(0, 2, "*.") == 0) db.typesByExtension[glob.substr(2)].insert(type);
  }
  std::istringstream aliases(ReadTextFile("/usr/share/mime/aliases"));
  // The aliases file gives an alias and its type per line; a later line for the same alias
  // overwrites the earlier one.
  for (std::string alias, type; aliases >> alias >> type;) db.canonical[alias] = type;
  return db;
}

std::set<std::string> DesktopMimeTypes(const std::string& entry) {
  // The key carries its leading newline so that only a line beginning with MimeType= matches, not
  // another key ending in those letters.
  const std::string key = "\nMimeType=";
  std::set<std::string> types;
  const std::size_t at = entry.find(key);
  if (at == std::string::npos) return types;
  // Takes the value up to the end of that line, or to the end of the text when no newline follows,
  // and splits it at semicolons; the empty piece after a closing semicolon is dropped.
  std::istringstream list(entry.substr(at + key.size(), entry.find('\n', at + 1) - at - key.size()));
  for (std::string type; std::getline(list, type, ';');)
    if (!type.empty()) types.insert(type);
  return types;
}

// Reads the big-endian 32-bit field at the given offset; in a PNG, offsets 16 and 20 hold the IHDR
// width and height after the 8-byte signature and the chunk's length and type. Files shorter than
// 24 bytes give 0.
unsigned PngSide(const fs::path& png, int offset) {
  const std::string bytes = ReadTextFile(png);
  if (bytes.size() < 24) return 0;
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

TEST_F(InstalledTree, PutsProgramsAndDataFilesInTheirFolders) {
  std::vector<std::string> expected = {"usr/bin/rasterra-cli",        "usr/share/rasterra/ziZoru.dll",
                                       "usr/share/rasterra/logo.png", "usr/share/rasterra/done.wav",
                                       "usr/share/rasterra/manual.html", kBashCompletion, kZshCompletion,
                                       "usr/share/doc/rasterra/copyright", "usr/share/doc/rasterra/changelog.Debian.gz"};
  // The desktop entry, the metainfo and the scalable icon are installed only with the desktop
  // program.
  if (RASTERRA_GUI_BUILT)
    expected.insert(expected.end(), {kDesktopEntry, kMetainfo, "usr/share/icons/hicolor/scalable/apps/rasterra.svg"});
  // The desktop binary is expected in the install only when the build tree holds one.
  if (fs::exists(std::string(RASTERRA_BIN_DIR) + "/rasterra")) expected.push_back("usr/bin/rasterra");
  for (const std::string& file : expected) EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
  // Only the programs go into bin; their data files are found in share/rasterra.
  for (const auto& entry : fs::directory_iterator(Installed("usr/bin")))
    EXPECT_TRUE(entry.path().filename() == "rasterra-cli" || entry.path().filename() == "rasterra") << entry.path();
}

TEST_F(InstalledTree, IconInEveryHicolorSize) {
  RASTERRA_REQUIRE_GUI();
  RASTERRA_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  for (unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string side = std::to_string(size);
    const fs::path png = Installed("usr/share/icons/hicolor/" + side + "x" + side + "/apps/rasterra.png");
    ASSERT_TRUE(fs::is_regular_file(png)) << png;
    // Both the width and the height must equal the folder's size, for example 48 and 48 under
    // 48x48.
    EXPECT_EQ(PngSide(png, 16), size) << png;
    EXPECT_EQ(PngSide(png, 20), size) << png;
  }
}

TEST_F(InstalledTree, DesktopEntryValidatesAndStartsTheProgramWithTheFiles) {
  RASTERRA_REQUIRE_GUI();
  RASTERRA_REQUIRE_TOOL("desktop-file-validate", "desktop-file-utils");
  const fs::path entry = Installed(kDesktopEntry);
  const CommandResult result = RunCommand("desktop-file-validate " + Quote(entry.string()) + " 2>&1");
  EXPECT_EQ(result.status, 0);
  // The validator must print nothing at all, not merely exit with status 0.
  EXPECT_EQ(result.out, "");
  const std::string text = ReadTextFile(entry);
  EXPECT_NE(text.find("\nExec=rasterra %F\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=rasterra\n"), std::string::npos);
}

// The entry offers the program for the registered type of every extension it
// reads, and for nothing else.
TEST_F(InstalledTree, DesktopEntryListsTheTypesOfTheInputExtensions) {
  RASTERRA_REQUIRE_GUI();
  if (!fs::is_regular_file("/usr/share/mime/globs"))
    GTEST_SKIP() << "shared-mime-info's database is not installed (Debian package shared-mime-info)";
  const MimeDatabase db = LoadMimeDatabase();
  const std::set<std::string> listed = DesktopMimeTypes(ReadTextFile(Installed(kDesktopEntry)));
  // Maps an alias to its canonical type and leaves any other type as it is, so listed aliases and
  // registered names compare equal.
  auto canonical = [&](const std::string& type) {
    auto it = db.canonical.find(type);
    return it == db.canonical.end() ? type : it->second;
  };
  std::set<std::string> listedCanonical;
  for (const std::string& type : listed) listedCanonical.insert(canonical(type));

  std::set<std::string> readTypes;
  for (const std::string& dotted : SupportedImageExts()) {
    // Drops the leading dot, so .png gives png as it appears in the globs.
    const std::string ext = dotted.substr(1);
    if (!HasReaderForFile("x." + ext, false)) continue;  // video names are listed, not converted
    // Utah RLE files share the extension with the run-length BMPs read here.
    if (ext == "rle") continue;
    auto types = db.typesByExtension.find(ext);
    if (types == db.typesByExtension.end()) continue;  // no registered type
    bool offered = false;
    for (const std::string& type : types->second) {
      readTypes.insert(type);
      // An extension counts as offered when any one of its registered types is listed.
      offered = offered || listedCanonical.count(type) > 0;
    }
    EXPECT_TRUE(offered) << "." << ext << " (" << *types->second.begin() << ") is read but not offered";
  }
  // The reverse check: each listed type must be registered and must belong to an extension the
  // program reads.
  for (const std::string& type : listed) {
    EXPECT_TRUE(db.types.count(canonical(type))) << type << " is not a registered type";
    EXPECT_TRUE(readTypes.count(canonical(type))) << type << " is offered but none of its extensions is read";
  }
}

TEST_F(InstalledTree, MetainfoValidates) {
  RASTERRA_REQUIRE_GUI();
  RASTERRA_REQUIRE_TOOL("appstreamcli", "appstream");
  const CommandResult result = RunCommand("appstreamcli validate --no-net " + Quote(Installed(kMetainfo).string()) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Validation was successful"), std::string::npos) << result.out;

  // The licence the copyright file states, this version among the releases,
  // and screenshots that are the README's, by their address in the repository.
  const std::string text = ReadTextFile(Installed(kMetainfo));
  const std::string copyright = ReadTextFile(Installed("usr/share/doc/rasterra/copyright"));
  std::smatch license;
  // Takes the licence of the Files: * stanza; the [^\n]* part skips the stanza's second line.
  ASSERT_TRUE(std::regex_search(copyright, license, std::regex("\nFiles: \\*\n[^\n]*\nLicense: (\\S+)\n")));
  EXPECT_NE(text.find("<project_license>" + license[1].str() + "</project_license>"), std::string::npos);
  EXPECT_NE(text.find("<release version=\"" RASTERRA_PROJECT_VERSION "\""), std::string::npos);
  std::smatch homepage;
  ASSERT_TRUE(std::regex_search(text, homepage, std::regex("<url type=\"homepage\">(https://[^<]+)</url>")));
  const std::string readme = ReadTextFile(fs::path(RASTERRA_TEST_DATA_DIR) / ".." / ".." / "README.md");
  const std::regex image("<image>([^<]+)</image>");
  int screenshots = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it, ++screenshots) {
    const std::string url = (*it)[1];
    // Drops the first 19 characters of the homepage, which are the scheme and the GitHub host with
    // its slash, leaving owner and repository for the raw-content address on the main branch.
    const std::string prefix = "https://raw.githubusercontent.com/" + homepage[1].str().substr(19) + "/main/";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url << " is not in " << homepage[1];
    const std::string path = url.substr(prefix.size());
    // Each screenshot's path within the repository must appear as a Markdown link target in the
    // README.
    EXPECT_NE(readme.find("](" + path + ")"), std::string::npos) << path << " is not shown in the README";
  }
  EXPECT_GT(screenshots, 0);
}

TEST_F(InstalledTree, ManPagesRenderWithoutWarnings) {
  RASTERRA_REQUIRE_TOOL("scdoc", "scdoc");
  RASTERRA_REQUIRE_TOOL("man", "man-db");
  for (const std::string& page : ManPages()) {
    const fs::path path = Installed("usr/share/man/man1/" + page + ".1.gz");
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    // The redirections send man's warnings to the pipe and discard the page itself, so any output
    // is a warning.
    const CommandResult warnings = RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                              Quote(path.string()) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0) << page;
    EXPECT_EQ(warnings.out, "") << page;
    // Rendered pages indent the NAME line by seven spaces and follow the page name with " - ".
    EXPECT_NE(Rendered(path).find("NAME\n       " + page + " - "), std::string::npos) << page;
  }
}

TEST_F(InstalledTree, CliManPageDescribesEveryOptionOfTheHelp) {
  RASTERRA_REQUIRE_TOOL("scdoc", "scdoc");
  RASTERRA_REQUIRE_TOOL("man", "man-db");
  const std::set<std::string> documented = OptionWords(Rendered(Installed("usr/share/man/man1/rasterra-cli.1.gz")));
  // Every help option must appear in the rendered page; the page may name further options.
  for (const std::string& option : HelpOptions(Cli()))
    EXPECT_TRUE(documented.count(option)) << option << " is missing from rasterra-cli(1)";
}

TEST_F(InstalledTree, BashCompletionOffersEveryOptionAndOnlyAcceptedValues) {
  RASTERRA_REQUIRE_TOOL("bash", "bash");
  const fs::path script = Installed(kBashCompletion);
  // With nothing typed after the program, only the two subcommands and the two top-level options
  // may be offered.
  EXPECT_EQ(BashCompletions(script, {"rasterra-cli", ""}),
            (std::set<std::string>{"convert", "info", "--help", "--version"}));
  const std::set<std::string> offered = BashCompletions(script, {"rasterra-cli", "convert", "-"});
  std::set<std::string> convertOptions = OptionWords(RunCommand(Cli() + " convert --help").out);
  for (const std::string& option : convertOptions)
    EXPECT_TRUE(offered.count(option)) << option << " is not completed";
  EXPECT_EQ(BashCompletions(script, {"rasterra-cli", "info", "-"}), (std::set<std::string>{"-h", "--help"}));

  // Every value completed after an option is one the program accepts there;
  // the program checks them all at once before it shows its help.
  for (const auto& [option, values] : BashValueCompletions(script, convertOptions)) {
    std::string arguments;
    for (const std::string& value : values) arguments += " " + option + " " + Quote(value);
    const CommandResult check = RunCommand(Cli() + " convert" + arguments + " --help 2>&1 >/dev/null");
    EXPECT_EQ(check.status, 0) << option << ": " << check.out;
  }
  // Values are filtered by the typed prefix, so p must give exactly png and pcx.
  EXPECT_EQ(BashCompletions(script, {"rasterra-cli", "convert", "--format", "p"}),
            (std::set<std::string>{"png", "pcx"}));
}

TEST_F(InstalledTree, ZshCompletionParsesAndNamesEveryOption) {
  RASTERRA_REQUIRE_TOOL("zsh", "zsh");
  const fs::path script = Installed(kZshCompletion);
  // zsh -n only parses the script without running it; option coverage is then checked on the words
  // the script's text names.
  const CommandResult syntax = RunCommand("zsh -n " + Quote(script.string()) + " 2>&1");
  EXPECT_EQ(syntax.status, 0) << syntax.out;
  const std::set<std::string> named = OptionWords(ReadTextFile(script));
  for (const std::string& option : HelpOptions(Cli())) {
    if (option == "--") continue;  // _arguments -S handles the end of the options
    EXPECT_TRUE(named.count(option)) << option << " is not completed";
  }
}

TEST_F(InstalledTree, InstalledCliRunsAndUsesTheInstalledLogo) {
  const CommandResult version = RunCommand(Cli() + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rasterra-cli " RASTERRA_PROJECT_VERSION "\n");

  TempDir work;
  fs::copy_file(CorpusFile("pngsuite/basn2c08.png"), work.Path() / "photo.png");
  // Uses the staged logo as watermark and expects one file converted, written into the out folder
  // under its own name.
  const CommandResult run =
      RunCommand(Cli() + " convert -q -f png --watermark " + Quote(Installed("usr/share/rasterra/logo.png").string()) +
                 " -o " + Quote((work.Path() / "out").string()) + " " + Quote((work.Path() / "photo.png").string()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1 converted, 0 failed\n");
  EXPECT_TRUE(fs::is_regular_file(work.Path() / "out" / "photo.png"));
}

}  // namespace
}  // namespace rasterra::test
