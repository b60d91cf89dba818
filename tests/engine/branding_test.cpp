#include "engine/branding.h"

#include <gtest/gtest.h>

#include "engine/globals.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// The decoder is reused to write test lines, so ReadsTitleAndLinks reads back its own text only if
// applying the transform twice returns the original.
std::string Encode(const std::string& text) { return DecodeBrandingLine(text); }

TEST(Branding, DecodeComplementsEveryByte) {
  EXPECT_EQ(DecodeBrandingLine(std::string("\xAC\xA6\xAC", 3)), "SYS");
  EXPECT_EQ(DecodeBrandingLine(std::string(1, '\xFF')), std::string(1, '\0'));
  EXPECT_EQ(DecodeBrandingLine(""), "");
}

TEST(Branding, ReadsTitleAndLinks) {
  test::TempDir dir;
  std::string path = dir.File("ziZoru.dll");
  test::WriteFileBytes(path, Encode("[SYSTEM]") + "\r\n" + Encode("Name=Photo Tool") + "\r\n" +
                                 Encode("Version=2.1") + "\r\n" + Encode("HelpSupportLink=help.html") + "\r\n");
  auto title = ReadApplicationTitle(path);
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, "Photo Tool");
  TGlobalVars vars;
  vars.Copyright = "stale";
  ASSERT_TRUE(LoadBranding(vars, path));
  EXPECT_EQ(vars.Version, "2.1");
  EXPECT_EQ(vars.HelpSupportLink, "help.html");
  EXPECT_EQ(vars.Copyright, "");  // a missing key reads as empty text
}

TEST(Branding, MissingFileIsAClearError) {
  test::TempDir dir;
  auto title = ReadApplicationTitle(dir.File("ziZoru.dll"));
  ASSERT_FALSE(title);
  EXPECT_NE(title.error().message.find("ziZoru.dll"), std::string::npos);
}

TEST(Branding, ShippedFileNamesTheProduct) {
  // Reads the branding file shipped in the build's binary folder rather than one written by the
  // test.
  auto title = ReadApplicationTitle(std::string(RASTERRA_BIN_DIR) + "/ziZoru.dll");
  ASSERT_TRUE(title) << title.error().message;
  EXPECT_EQ(*title, "Rasterra");
}

}  // namespace
}  // namespace rasterra
