/*
 * Tests how the convert command reads its arguments. SplitOptionTokens, driven by
 * ConvertOptionSyntax, turns GNU spellings (attached values, "=" forms, bundled short flags) into
 * one argument per token. RunCli turns a value given to a flag into a usage exit with a message on
 * standard error. ParseConvertOptions checks value ranges. Two spellings count as equal when Saved
 * writes the same text for both.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/convert_options.h"
#include "app/cli/option_tokens.h"
#include "engine/settings_file.h"
#include "support/temp_dir.h"

namespace rasterra::cli {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  Args given;
  Args expected;
};

// The spellings getopt_long takes apart, and what must pass unchanged.
TEST(OptionTokens, SplitsGnuSpellingsIntoOneArgumentEach) {
  const std::vector<SplitCase> cases = {
      {{"--format=png", "in"}, {"--format", "png", "in"}},
      {{"--text=a=b"}, {"--text", "a=b"}},
      {{"--output-dir="}, {"--output-dir", ""}},
      {{"-j2"}, {"-j", "2"}},
      {{"-fpng"}, {"-f", "png"}},
      {{"-qf", "png"}, {"-q", "-f", "png"}},
      {{"-hqj4", "in"}, {"-h", "-q", "-j", "4", "in"}},
      {{"-qx"}, {"-q", "-x"}},
      {{"-qf"}, {"-q", "-f"}},
      // An option's value passes unchanged, whatever it looks like.
      {{"--rotate", "-90", "-o", "-qdir", "--text", "--"}, {"--rotate", "-90", "-o", "-qdir", "--text", "--"}},
      {{"-j", "-1"}, {"-j", "-1"}},
      // Flags take no value, so the next argument is read again.
      {{"--text-shadow", "-qj2", "--skip-existing", "in"}, {"--text-shadow", "-q", "-j", "2", "--skip-existing", "in"}},
      {{"-", "in"}, {"-", "in"}},
      {{"-q", "--", "-qf", "--format=png"}, {"-q", "--", "-qf", "--format=png"}},
  };
  // Splitting succeeds even where the parser will refuse later: "-qx" keeps the unknown "-x", and
  // "-qf" leaves "-f" without its value.
  for (const SplitCase& c : cases) {
    auto split = SplitOptionTokens(c.given, ConvertOptionSyntax());
    ASSERT_TRUE(split) << c.given[0] << ": " << split.error().message;
    EXPECT_EQ(*split, c.expected) << c.given[0];
  }
}

TEST(OptionTokens, AValueOnAFlagIsAUsageError) {
  for (const std::string arg : {"--quiet=yes", "--overwrite=", "--help=1", "--text-shadow=on"}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"convert", arg, "in.png"}, out, err), kExitUsage) << arg;
    // The option name is the part before the first "=", e.g. "--quiet=yes" gives "--quiet".
    const std::string name = arg.substr(0, arg.find('='));
    EXPECT_NE(err.str().find("rasterra-cli: option " + name + " does not take a value\n"), std::string::npos)
        << err.str();
  }
}

// What the convert options hold, as the settings file writes it.
std::string Saved(const Args& args) {
  // A parse failure still returns an empty string, so the comparison of two spellings goes on
  // after the failed expectation.
  auto options = ParseConvertOptions(args);
  EXPECT_TRUE(options) << args[0] << ": " << options.error().message;
  if (!options) return {};
  test::TempDir dir;
  EXPECT_TRUE(SaveSettings(options->vars, dir.File("saved.ini")));
  std::ostringstream extra;
  // quiet, help and the shard index are not settings variables, so they are appended by hand; with
  // no shard, 0 is written. For example, "--shard=2/4" appends 2.
  extra << options->quiet << options->help << (options->shard ? options->shard->index : 0) << "\n";
  for (const std::string& input : options->inputs) extra << input << "\n";
  return test::ReadFileBytes(dir.File("saved.ini")) + extra.str();
}

// The GNU spellings set exactly what the spelled-out options set.
TEST(OptionTokens, GnuSpellingsParseAsTheSpelledOutOptions) {
  const std::vector<std::pair<Args, Args>> cases = {
      {{"--format=png", "--jobs=3", "--resize=50%", "in"}, {"--format", "png", "--jobs", "3", "--resize", "50%", "in"}},
      {{"-qfpng", "-j2", "-o/tmp/out", "in"}, {"-q", "-f", "png", "-j", "2", "-o", "/tmp/out", "in"}},
      {{"-qf", "tif", "--tif-compression=lzw", "--rotate=-90", "in"}, {"--quiet", "--format", "tif", "--tif-compression", "lzw", "--rotate", "-90", "in"}},
      {{"--shard=2/4", "--text=a=b", "--", "-qf"}, {"--shard", "2/4", "--text", "a=b", "--", "-qf"}},
  };
  // Both sides go through the same parse and save, so any field that differs makes the texts
  // differ.
  for (const auto& [gnu, spelled] : cases) EXPECT_EQ(Saved(gnu), Saved(spelled)) << gnu[0];
}

TEST(OptionTokens, JobsZeroMeansOnePerCore) {
  auto zero = ParseConvertOptions({"-j0", "in"});
  ASSERT_TRUE(zero) << zero.error().message;
  // Zero is stored as given; this test does not turn it into a core count.
  EXPECT_EQ(zero->vars.Jobs, 0);
  // "-j-1" splits into "-j" and "-1", and the value -1 is refused. 257 is also out of range, and
  // "x" is not a number.
  for (const Args& bad : {Args{"-j-1", "in"}, Args{"--jobs", "257", "in"}, Args{"--jobs=x", "in"}}) {
    auto refused = ParseConvertOptions(bad);
    ASSERT_FALSE(refused) << bad[0];
    EXPECT_NE(refused.error().message.find("invalid value for "), std::string::npos) << refused.error().message;
  }
}

}  // namespace
}  // namespace rasterra::cli
