/*
 * Checks that NameTemplate::Parse accepts placeholder templates and that Render fills them from
 * one fixed NameFields value, with one parameterized case per template. A second parameterized
 * suite feeds malformed templates and requires each parse to fail with a message containing the
 * offending text. One test sets size and date to -1 to show that such fields render as "?". The
 * same test checks that UsesSize and UsesDate report whether a template reads those fields.
 */
#include "engine/name_template.h"

#include <gtest/gtest.h>

#include <ctime>

namespace rasterra {
namespace {

// 2024-03-05 07:08:09 local time.
std::time_t Date() {
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  // A tm_isdst of -1 lets mktime decide whether daylight saving applies, so the result stays the
  // stated local clock time in any zone and season. tm_year counts from 1900 and tm_mon counts
  // from 0.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Every Render case reads these values, so each expected string follows from them: number 7 under
// "{n:4}" becomes "0007", while "{n:1}" still gives "7", so the width is a minimum padding.
NameFields Fields() {
  NameFields fields;
  fields.name = "IMG_0042";
  fields.ext = "png";
  fields.folder = "holiday";
  fields.number = 7;
  fields.width = 640;
  fields.height = 480;
  fields.date = Date();
  return fields;
}

struct RenderCase {
  const char* text;
  const char* expected;
};

class NameTemplateRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(NameTemplateRender, FillsEveryField) {
  auto parsed = NameTemplate::Parse(GetParam().text);
  // ASSERT stops the case before a failed result is dereferenced and prints the parse error.
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->Render(Fields()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameTemplateRender,
                         ::testing::Values(RenderCase{"{name}", "IMG_0042"},
                                           RenderCase{"{name}.{ext}", "IMG_0042.png"},
                                           RenderCase{"{folder}-{n}", "holiday-7"},
                                           RenderCase{"{n:4}_{name}", "0007_IMG_0042"},
                                           RenderCase{"{n:1}", "7"},
                                           RenderCase{"{name}_{w}x{h}", "IMG_0042_640x480"},
                                           RenderCase{"{date}", "2024-03-05"},
                                           RenderCase{"{date:%Y%m%d-%H%M%S}", "20240305-070809"},
                                           // A "/" from a field never makes a folder.
                                           RenderCase{"{date:%d/%m}", "05-03"},
                                           RenderCase{"photo", "photo"}));

TEST(NameTemplate, FieldsNotKnownYetRenderAsQuestionMarks) {
  auto parsed = NameTemplate::Parse("{name}_{w}x{h}_{date}");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->UsesSize());
  EXPECT_TRUE(parsed->UsesDate());
  NameFields fields = Fields();
  // -1 marks a width, height or date that is not known yet; Render turns each one into "?".
  fields.width = fields.height = -1;
  fields.date = -1;
  EXPECT_EQ(parsed->Render(fields), "IMG_0042_?x?_?");
  auto plain = NameTemplate::Parse("{n:3}-{name}");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->UsesSize());
  EXPECT_FALSE(plain->UsesDate());
}

struct BadCase {
  const char* text;
  const char* named;  // what the message must name
};

class NameTemplateErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(NameTemplateErrors, NameTheBadPart) {
  auto parsed = NameTemplate::Parse(GetParam().text);
  ASSERT_FALSE(parsed);
  // The check is a substring search, so the message may wrap the named text in more words. For the
  // width cases only the field text itself must appear: 0 and 10 are rejected, while 1 and 4 are
  // accepted above.
  EXPECT_NE(parsed.error().message.find(GetParam().named), std::string::npos) << parsed.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, NameTemplateErrors,
                         ::testing::Values(BadCase{"{nam}", "unknown field {nam}"},
                                           BadCase{"{name:x}", "unknown field {name:x}"},
                                           BadCase{"{n:0}", "{n:0}"},
                                           BadCase{"{n:10}", "{n:10}"},
                                           BadCase{"{n:a}", "{n:a}"},
                                           BadCase{"{date:}", "{date:}"},
                                           BadCase{"{name", "\"{\" without \"}\""},
                                           BadCase{"name}", "\"}\" without \"{\""},
                                           BadCase{"sub/{name}", "\"/\""},
                                           BadCase{"", "empty"}));

}  // namespace
}  // namespace rasterra
