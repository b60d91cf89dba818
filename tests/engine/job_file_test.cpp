/*
 * Tests SaveJob and LoadJob, which write and read the settings a run needs through an INI file
 * with Job and Effects sections. The saved file must stay readable as plain INI, with numbers as
 * text and multi-line watermark text escaped onto one line. Loading must restore every saved
 * value. Keys missing from a job file leave the caller's values as they were, and values that are
 * not numbers are skipped with one warning each. A file that does not exist makes LoadJob return
 * false.
 */
#include "engine/job_file.h"

#include <gtest/gtest.h>

#include "engine/globals.h"
#include "engine/ini_file.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

TEST(JobFile, KeepsWhatARunNeeds) {
  test::TempDir dir;
  TGlobalVars saved;
  saved.OutputSameAsInput = false;
  saved.OutputFolder = "/srv/out put";
  saved.OutputFormat = 4;
  saved.GIFColorIndex = 3;
  saved.KeepFolderTree = true;
  saved.OutputNameTemplate = "{date:%Y}/{name}";
  saved.SkipIfOutputExists = true;
  saved.ResizeEnabled = true;
  saved.ResizeToMegapixels = true;
  saved.ResizeMegapixels = 2.5;
  saved.ResizeNoEnlarge = true;
  // A CRLF break and a backslash test the escaping of the watermark text.
  saved.WatermarkText = "line one\r\nline \\two";
  const std::string path = dir.File("web.job");
  ASSERT_TRUE(SaveJob(saved, path));

  // Every value stays on its own line of an INI file anyone can read.
  auto ini = IniFile::Load(path);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->Get("Job", "OutputFormat"), "4");
  EXPECT_EQ(ini->Get("Effects", "ResizeMegapixels"), "2.5");
  // In the file the break appears as backslash-n and the backslash is doubled, so the value stays
  // on one line; LoadJob still returns the original text.
  EXPECT_EQ(ini->Get("Effects", "WatermarkText"), "line one\\nline \\\\two");

  TGlobalVars loaded;
  std::vector<std::string> warnings;
  ASSERT_TRUE(LoadJob(loaded, path, warnings));
  // A clean file produces no warnings.
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(loaded.OutputSameAsInput);
  EXPECT_EQ(loaded.OutputFolder, saved.OutputFolder);
  EXPECT_EQ(loaded.OutputFormat, 4);
  EXPECT_EQ(loaded.GIFColorIndex, 3);
  EXPECT_TRUE(loaded.KeepFolderTree);
  EXPECT_EQ(loaded.OutputNameTemplate, saved.OutputNameTemplate);
  EXPECT_TRUE(loaded.SkipIfOutputExists);
  EXPECT_TRUE(loaded.ResizeToMegapixels);
  EXPECT_DOUBLE_EQ(loaded.ResizeMegapixels, 2.5);
  EXPECT_TRUE(loaded.ResizeNoEnlarge);
  EXPECT_EQ(loaded.WatermarkText, saved.WatermarkText);
}

TEST(JobFile, MissingKeysKeepTheirValuesAndBadNumbersAreNamed) {
  test::TempDir dir;
  const std::string path = dir.File("partial.job");
  // Jobs and ResizeMegapixels hold words instead of numbers, and JPGQualityIndex is not in the
  // file at all.
  test::WriteFileBytes(path, "[Job]\nOutputFormat=2\nJobs=many\n[Effects]\nResizeMegapixels=big\n");
  TGlobalVars vars;
  vars.Jobs = 3;
  vars.JPGQualityIndex = 7;
  std::vector<std::string> warnings;
  ASSERT_TRUE(LoadJob(vars, path, warnings));
  EXPECT_EQ(vars.OutputFormat, 2);
  // The bad Jobs value is skipped, so the 3 set beforehand remains; the missing JPGQualityIndex
  // keeps its 7 in the same way.
  EXPECT_EQ(vars.Jobs, 3);
  EXPECT_EQ(vars.JPGQualityIndex, 7);
  // One warning per bad value, in file order, each naming the file, the key and the text found.
  EXPECT_EQ(warnings, (std::vector<std::string>{path + ": Jobs=many is not a number, ignored",
                                                path + ": ResizeMegapixels=big is not a number, ignored"}));
  // A missing job file makes LoadJob return false.
  EXPECT_FALSE(LoadJob(vars, dir.File("none.job"), warnings));
}

}  // namespace
}  // namespace rasterra
