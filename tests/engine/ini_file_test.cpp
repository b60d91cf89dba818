/*
 * Tests IniFile's Set, Save, Load, Parse and ToText, and the settings file built on them through
 * SaveSettings and LoadSettings. Values holding line breaks, brackets, quotes, control bytes or
 * invalid UTF-8 must read back byte for byte without creating sections or keys. Ordinary values
 * must be written unchanged, and surrounding quotes are dropped when parsing. Saving must leave an
 * unrelated ".tmp" file next to the target untouched, keep the target's permission bits and leave
 * no temporary file behind.
 */
#include "engine/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/globals.h"
#include "engine/settings_file.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// Values a user, a folder name or a hostile settings file may hold.
const std::vector<std::string> kHostileValues = {
    "line\nbreak",
    "x\r\n[Evil]\r\nOutputFormat=9",
    "\n[System]\nOverwriteFile=1\n",
    "[Section]",
    "[",
    "  padded both sides\t",
    "\"quoted\"",
    "\"",
    "ends with a backslash\\",
    "\\x41 and \\n stay as typed",
    "tab\tinside",
    std::string("nul\0inside", 10),
    "\x01\x1f\x7f",
    ";not a comment",
    "#not a comment",
    "=key=value=",
    "caf\xc3\xa9 \xff\xfe",
    "",
};

TEST(IniFile, HostileValuesReadBackExactlyAndAddNoKeysOrSections) {
  test::TempDir dir;
  const std::string path = dir.File("settings.dat");
  IniFile ini;
  // Each value is stored under its own key, Key0 to Key17, all in the System section.
  for (std::size_t i = 0; i < kHostileValues.size(); ++i) ini.Set("System", "Key" + std::to_string(i), kHostileValues[i]);
  ASSERT_TRUE(ini.Save(path));

  auto loaded = IniFile::Load(path);
  ASSERT_TRUE(loaded);
  for (std::size_t i = 0; i < kHostileValues.size(); ++i)
    EXPECT_EQ(loaded->Get("System", "Key" + std::to_string(i)), kHostileValues[i]) << "value " << i;
  // The section and key that the embedded lines try to inject must not exist after loading.
  EXPECT_FALSE(loaded->Get("Evil", "OutputFormat"));
  EXPECT_FALSE(loaded->Get("System", "OverwriteFile"));
  // One section header and one line per key: nothing spilled onto lines of its own.
  std::string text = test::ReadFileBytes(path);
  // One newline for the header, one per key and one for the blank line after the section: 18
  // values give 20.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kHostileValues.size()) + 2) << text;
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // header.
  EXPECT_EQ(text.rfind("[System]\n", 0), 0u);
}

TEST(IniFile, OrdinaryValuesAreWrittenAsTheyAre) {
  IniFile ini;
  ini.Set("System", "OutputFolder", "/home/me/My Pictures");
  ini.Set("System", "ASkinName", "White");
  // Each section is written as its header, one key=value line per key in insertion order, then a
  // blank line.
  EXPECT_EQ(ini.ToText(), "[System]\nOutputFolder=/home/me/My Pictures\nASkinName=White\n\n");
  // Quotes around a value are dropped on reading, as INI readers do.
  IniFile parsed = IniFile::Parse("[System]\nOutputFolder=\"C:\\Pics\"\n");
  // The quotes are stripped but the backslash is kept, so Windows-style paths survive.
  EXPECT_EQ(parsed.Get("System", "OutputFolder"), "C:\\Pics");
}

TEST(SettingsFile, AFolderNameWithLineBreaksCannotChangeOtherSettings) {
  test::TempDir dir;
  const std::string path = dir.File("rasterraSystem.dat");
  TGlobalVars saved;
  SetStartupDefaults(saved, {"", "/home/me", "/opt/rasterra/"});
  saved.OutputFolder = "/tmp/x\n[System]\nOutputFormat=6\nOverwriteFile=1";
  saved.ASkinName = "Black\r\nPromptRemove=1";
  ASSERT_TRUE(SaveSettings(saved, path));
  TGlobalVars loaded;
  SetStartupDefaults(loaded, {"", "/home/me", "/opt/rasterra/"});
  ASSERT_TRUE(LoadSettings(loaded, path));
  EXPECT_EQ(loaded.OutputFolder, saved.OutputFolder);
  EXPECT_EQ(loaded.ASkinName, saved.ASkinName);
  // OutputFormat comes back as 1 rather than the 6 smuggled into the folder name, and
  // OverwriteFile and PromptRemove stay false.
  EXPECT_EQ(loaded.OutputFormat, 1);
  EXPECT_FALSE(loaded.OverwriteFile);
  EXPECT_FALSE(loaded.PromptRemove);
}

TEST(IniFile, SavingUsesAFreshTemporaryAndKeepsThePermissionBits) {
  test::TempDir dir;
  const std::string path = dir.File("settings.dat");
  // A file that a fixed temporary name would have overwritten.
  test::WriteFileBytes(path + ".tmp", "someone's file");
  test::WriteFileBytes(path, "[System]\nA=1\n");
  chmod(path.c_str(), 0600);
  IniFile ini;
  ini.Set("System", "A", "2");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(test::ReadFileBytes(path), "[System]\nA=2\n\n");
  EXPECT_EQ(test::ReadFileBytes(path + ".tmp"), "someone's file");
  // 0600 becomes owner read and write only, and the replaced file keeps exactly that.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file() ? 1 : 0;
  // Only the target and the pre-existing .tmp file remain, so the save left no temporary of its
  // own.
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace rasterra
