/*
 * Exercises the preset store through its public calls. It checks which names are accepted, then
 * saving, listing, loading, renaming and removing, then the export and import round trip, and
 * finally that broken job files are refused. Each test builds its store over a folder inside a
 * fresh temporary directory, so no state carries between tests. Within a test, each call acts on
 * the files the earlier calls left behind, so the order of steps matters.
 */
#include "engine/preset_store.h"

#include <gtest/gtest.h>

#include "engine/globals.h"
#include "engine/job_file.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// One name to try, and whether both PresetNameProblem and Save must accept it.
struct NameCase {
  const char* name;
  bool valid;
};

class PresetNames : public ::testing::TestWithParam<NameCase> {};

// The name rule is checked twice. PresetNameProblem returns an empty text exactly when the name is
// valid, and Save's result must agree with it.
TEST_P(PresetNames, AreCheckedBeforeAnyFileIsTouched) {
  const NameCase& c = GetParam();
  // The failure message is the problem text itself, so a valid name that gets refused shows the
  // reason.
  EXPECT_EQ(PresetNameProblem(c.name).empty(), c.valid) << PresetNameProblem(c.name);
  test::TempDir dir;
  PresetStore store(dir.File("presets"));
  TGlobalVars vars;
  // A default-constructed TGlobalVars is used, so only the name decides whether Save succeeds.
  EXPECT_EQ(static_cast<bool>(store.Save(c.name, vars)), c.valid);
  // Nothing lands outside the presets folder, whatever the name says.
  EXPECT_FALSE(std::filesystem::exists(dir.File("evil.job")));
  // The store is fresh, so Names holds just this one save: one entry for a valid name and none for
  // a refused one.
  EXPECT_EQ(store.Names().size(), c.valid ? 1u : 0u);
  if (c.valid) {
    // The listed name must match the given one exactly, with no trimming or case change, including
    // the non-ASCII case.
    EXPECT_EQ(store.Names().front(), c.name);
  }
}

// The length boundary sits at 64 characters: the 64-character name passes and the 65-character one
// fails. Refused names also include empty names, leading or trailing spaces, a leading dot, either
// slash, and tab or newline. An inner dot, as in "a.b", is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetNames,
    ::testing::Values(NameCase{"Web 1200", true}, NameCase{"Fotos für Oma", true}, NameCase{"a.b", true},
                      NameCase{"x", true}, NameCase{"", false}, NameCase{" lead", false}, NameCase{"trail ", false},
                      NameCase{".hidden", false}, NameCase{"..", false}, NameCase{"../evil", false},
                      NameCase{"a/b", false}, NameCase{"a\\b", false}, NameCase{"tab\there", false},
                      NameCase{"line\nbreak", false},
                      NameCase{"0123456789012345678901234567890123456789012345678901234567890123", true},
                      NameCase{"01234567890123456789012345678901234567890123456789012345678901234", false}));

TEST(PresetStore, SavesListsLoadsRenamesAndDeletes) {
  test::TempDir dir;
  // PresetFolderOf puts the presets in a "presets" folder under the given one, as the PathOf check
  // below confirms.
  PresetStore store(PresetFolderOf(dir.File("Rasterra")));
  // Listing a folder that does not exist yet gives an empty list rather than an error.
  EXPECT_TRUE(store.Names().empty());  // no folder yet
  TGlobalVars web;
  web.OutputFormat = 1;
  web.JPGQualityIndex = 4;
  web.ResizeEnabled = true;
  web.OneSidePixels = 1200;
  web.MetadataMode = 2;
  web.ConvertToSRGB = true;
  web.OutputNameTemplate = "{name}_web";
  ASSERT_TRUE(store.Save("web 10", web));
  TGlobalVars print = web;
  print.OutputFormat = 3;
  ASSERT_TRUE(store.Save("web 9", print));
  test::WriteFileBytes(store.Folder() + "notes.txt", "not a preset");
  // "web 9" comes before "web 10", the reverse of plain byte order, so Names compares digit runs
  // by their value. notes.txt is left out because it is not a .job file.
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"web 9", "web 10"}));
  EXPECT_EQ(store.PathOf("web 9"), dir.File("Rasterra") + "/presets/web 9.job");

  TGlobalVars loaded;
  // Startup defaults are filled in first, so each check below shows a value from the file
  // overwriting a default.
  SetStartupDefaults(loaded, {});
  std::vector<std::string> warnings;
  ASSERT_TRUE(store.Load("web 10", loaded, warnings));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(loaded.OutputFormat, 1);
  EXPECT_EQ(loaded.JPGQualityIndex, 4);
  EXPECT_TRUE(loaded.ResizeEnabled);
  EXPECT_EQ(loaded.OneSidePixels, 1200);
  EXPECT_EQ(loaded.MetadataMode, 2);
  EXPECT_TRUE(loaded.ConvertToSRGB);
  EXPECT_EQ(loaded.OutputNameTemplate, "{name}_web");

  // Saving under a taken name replaces that preset.
  print.OutputFormat = 2;
  ASSERT_TRUE(store.Save("web 9", print));
  ASSERT_TRUE(store.Load("web 9", loaded, warnings));
  EXPECT_EQ(loaded.OutputFormat, 2);

  // Rename refuses a target name that is already taken and a source name that does not exist. The
  // listing below shows that neither attempt changed anything.
  EXPECT_FALSE(store.Rename("web 9", "web 10"));  // taken
  EXPECT_FALSE(store.Rename("none", "other"));
  ASSERT_TRUE(store.Rename("web 9", "print"));
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"print", "web 10"}));
  ASSERT_TRUE(store.Remove("print"));
  // Removing a name that is already gone reports failure.
  EXPECT_FALSE(store.Remove("print"));
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"web 10"}));
}

TEST(PresetStore, ExportAndImportGiveTheSamePreset) {
  test::TempDir dir;
  PresetStore store(dir.File("presets"));
  TGlobalVars vars;
  SetStartupDefaults(vars, {});
  vars.OutputFormat = 8;
  vars.AVIFQuality = 55;
  // The CR LF inside the text must come back unchanged after save, export and import.
  vars.WatermarkText = "two\r\nlines";
  ASSERT_TRUE(store.Save("avif", vars));
  ASSERT_TRUE(store.Export("avif", dir.File("shared.ini")));
  // PresetNameOfFile takes the file's stem, here "shared", which is the name Load uses below.
  ASSERT_TRUE(store.Import(dir.File("shared.ini"), PresetNameOfFile(dir.File("shared.ini"))));
  TGlobalVars loaded;
  std::vector<std::string> warnings;
  ASSERT_TRUE(store.Load("shared", loaded, warnings));
  EXPECT_EQ(loaded.OutputFormat, 8);
  EXPECT_EQ(loaded.AVIFQuality, 55);
  EXPECT_EQ(loaded.WatermarkText, "two\r\nlines");
  EXPECT_FALSE(store.Export("missing", dir.File("x.job")));
}

// One broken input for Import: a label for failure output, the file contents, and a piece of text
// the error message must contain.
struct BrokenJob {
  const char* what;
  std::string text;  // empty: no file at all
  const char* named;  // what the message must name
};

class PresetImport : public ::testing::TestWithParam<BrokenJob> {};

// A broken file is refused with a message naming its problem, and no preset
// appears.
TEST_P(PresetImport, RefusesABrokenJobFileByName) {
  const BrokenJob& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("broken.job");
  // With empty text no file is written, so Import meets a missing path, and its message must name
  // that file.
  if (!c.text.empty()) test::WriteFileBytes(path, c.text);
  PresetStore store(dir.File("presets"));
  const Status imported = store.Import(path, "broken");
  ASSERT_FALSE(imported) << c.what;
  // Only the named piece of text is required, so the rest of the message's wording may change.
  EXPECT_NE(imported.error().message.find(c.named), std::string::npos) << imported.error().message;
  // A refused import leaves no preset behind, not even a partial one.
  EXPECT_TRUE(store.Names().empty());
}

// The binary case passes its length of 16 explicitly because the bytes contain NULs. The size case
// adds kMaxJobFileBytes of filler after a valid line, so the file is over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetImport,
    ::testing::Values(BrokenJob{"missing", "", "broken.job"},
                      BrokenJob{"no job keys", "[System]\nOutputFormat=2\n", "no job file"},
                      BrokenJob{"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "no job file"},
                      BrokenJob{"bad number", "[Job]\nOutputFormat=png\n", "OutputFormat=png is not a number"},
                      BrokenJob{"index outside its list", "[Job]\nOutputFormat=12\n",
                                "OutputFormat=12 is not in 0..10"},
                      BrokenJob{"bad template", "[Job]\nOutputNameTemplate={nmae}\n", "OutputNameTemplate"},
                      BrokenJob{"too large", "[Job]\nOutputFormat=2\n;" + std::string(kMaxJobFileBytes, 'x'),
                                "at most"}));

}  // namespace
}  // namespace rasterra
