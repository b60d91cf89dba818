// The command line's batch options: layout and naming, conflict policies,
// resize modes, dry runs, reports, job files, input lists and info --json.
// Outputs are checked with ImageMagick's identify and exiftool, reports and
// JSON with Python's own parsers.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/cli_tool.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its standard output and exit status.
ToolRun Shell(const std::string& command) {
  // If popen fails, the run comes back untouched, so a caller sees whatever status ToolRun starts
  // with and no output.
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  // A shell that did not exit normally, for example one killed by a signal, reports -1, so it can
  // never pass as a 0 status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Single-quotes text for the shell; each embedded quote closes the quoting, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// command -v exits 0 only when the name resolves; both of its streams are discarded.
bool HasTool(const char* name) { return Shell(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0; }

// "WIDTHxHEIGHT FORMAT" as ImageMagick reads the file.
std::string Identify(const std::string& path) {
  // Standard error is dropped and a failing identify gives "unreadable", so a broken output fails
  // the comparison with a readable value instead of an empty one.
  ToolRun run = Shell("identify -format '%wx%h %m' " + Quoted(path) + " 2>/dev/null");
  return run.status == 0 ? run.out : "unreadable";
}

// Each test gets its own TempDir, with inputs under in/ and outputs under out/; SetUp skips the
// test when ImageMagick or identify is missing.
class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MagickAvailable() || !HasTool("identify")) GTEST_SKIP() << "needs ImageMagick (identify)";
  }
  // The noise seed is the length of the relative path, so "p.bmp" (5) and "sub/p.bmp" (9) get
  // different pixels.
  std::string In(const std::string& relative, int width = 20, int height = 10) {
    const std::string path = m_dir.File("in/" + relative);
    fs::create_directories(fs::path(path).parent_path());
    WriteNoiseBmp(path, width, height, static_cast<std::uint32_t>(relative.size()));
    return path;
  }
  std::string Out(const std::string& relative = "") const { return m_dir.File("out/" + relative); }
  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overloads keep a missing out/ folder, as after a dry run, from throwing; the
    // loop then ends at once with no files.
    for (auto it = fs::recursive_directory_iterator(Out(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) files.push_back(fs::relative(it->path(), Out()).string());
    // Sorting makes the list independent of directory order; note that "p(1).png" sorts before
    // "p.png" because '(' comes before '.'.
    std::sort(files.begin(), files.end());
    return files;
  }
  // Prepends the convert subcommand, so callers pass only its options and inputs.
  ToolRun Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    return RunTool(args);
  }

  TempDir m_dir;
};

struct LayoutCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> files;  // below the output folder afterwards
  bool oldKept;                    // the output that was there before is untouched
};

class CliLayout : public CliBatch, public ::testing::WithParamInterface<LayoutCase> {};

// Two inputs share the stem p, one in a subfolder, and out/p.png already holds "old"; -j 1 keeps
// the processing order, and so the numbering, fixed.
TEST_P(CliLayout, PutsAndNamesTheOutputs) {
  In("p.bmp");
  In("sub/p.bmp", 30, 10);
  fs::create_directories(Out());
  WriteFileBytes(Out("p.png"), "old");
  std::vector<std::string> args{"-q", "-f", "png", "-j", "1", "-o", Out()};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  // Only the in folder is named; sub/p.bmp is reached because the tool walks it recursively.
  args.push_back(m_dir.File("in"));
  ToolRun run = Convert(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(OutputFiles(), GetParam().files);
  EXPECT_EQ(ReadFileBytes(Out("p.png")) == "old", GetParam().oldKept);
  for (const std::string& file : GetParam().files) {
    // The pre-existing p.png holds "old" and is no image, so it is identified only where the run
    // was expected to replace it.
    if (file != "p.png" || !GetParam().oldKept) EXPECT_NE(Identify(Out(file)).find(" PNG"), std::string::npos) << file;
  }
}

// Default: p.png is taken, so the two inputs become p(1).png and p(2).png; with --keep-tree only
// the top-level one collides; {name}-{h} gives both inputs p-10, so the second is numbered;
// {name}_{w}x{h} separates them by width.
INSTANTIATE_TEST_SUITE_P(
    Options, CliLayout,
    ::testing::Values(
        LayoutCase{"Default", {}, {"p(1).png", "p(2).png", "p.png"}, true},
        LayoutCase{"KeepTree", {"--keep-tree"}, {"p(1).png", "p.png", "sub/p.png"}, true},
        LayoutCase{"Overwrite", {"--on-conflict", "overwrite"}, {"p.png"}, false},
        LayoutCase{"OverwriteAlias", {"--overwrite"}, {"p.png"}, false},
        LayoutCase{"Skip", {"--on-conflict", "skip", "--keep-tree"}, {"p.png", "sub/p.png"}, true},
        LayoutCase{"Template", {"--name", "{name}_{w}x{h}"}, {"p.png", "p_20x10.png", "p_30x10.png"}, true},
        LayoutCase{"TemplateCollisions", {"--name", "{name}-{h}"}, {"p-10(1).png", "p-10.png", "p.png"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResizeCase {
  const char* name;
  std::vector<std::string> options;
  const char* size;  // of a 200 x 100 source
};

class CliResize : public CliBatch, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(CliResize, GivesTheSize) {
  const std::string input = In("r.bmp", 200, 100);
  std::vector<std::string> args{"-q", "-f", "png", "-o", Out()};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.push_back(input);
  ToolRun run = Convert(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Identify(Out("r.png")), std::string(GetParam().size) + " PNG");
}

// For a 200 x 100 source: 0.005MP is 5000 pixels, and 100 x 50 keeps the 2:1 shape; fit:50x50
// scales by 0.25 to 50 x 25; fit:400x400 scales by 2; --no-enlarge blocks that growth but not the
// shrink of long:50.
INSTANTIATE_TEST_SUITE_P(Modes, CliResize,
                         ::testing::Values(ResizeCase{"Megapixels", {"--resize", "0.005MP"}, "100x50"},
                                           ResizeCase{"FitInBox", {"--resize", "fit:50x50"}, "50x25"},
                                           ResizeCase{"FitGrows", {"--resize", "fit:400x400"}, "400x200"},
                                           ResizeCase{"NoEnlarge", {"--resize", "fit:400x400", "--no-enlarge"},
                                                      "200x100"},
                                           ResizeCase{"NoEnlargeShrinks", {"--resize", "long:50", "--no-enlarge"},
                                                      "50x25"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

// No fixture: these refusals happen while the options are parsed, before any image is read, so
// ImageMagick is not needed.
class CliBatchUsage : public ::testing::TestWithParam<UsageCase> {};

// The input does not exist, so only option checking can decide the run; status 2 marks a usage
// error, and the reason must appear on standard error.
TEST_P(CliBatchUsage, RefusesWithTheReason) {
  std::vector<std::string> args{"convert"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.push_back("/nonexistent/input.png");
  ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBatchUsage,
    ::testing::Values(UsageCase{{"--name", "{name}_{nope}"}, "unknown field {nope}"},
                      UsageCase{{"--name", "{n:12}"}, "{n:12}"},
                      UsageCase{{"--on-conflict", "maybe"}, "invalid value for --on-conflict: maybe"},
                      UsageCase{{"--resize", "0mp"}, "invalid value for --resize: 0mp"},
                      UsageCase{{"--resize", "fit:0x5"}, "invalid value for --resize: fit:0x5"},
                      UsageCase{{"--job", "/nonexistent/web.job"}, "cannot read job file /nonexistent/web.job"},
                      UsageCase{{"--files-from", "/nonexistent/list"}, "cannot read --files-from list"}));

// shot.jpg carries an EXIF DateTimeOriginal while plain.bmp has none, so the {date} field must
// come from EXIF for one and from the modification time for the other.
TEST_F(CliBatch, DateComesFromExifElseFromTheFile) {
  if (!HasTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  const std::string bmp = In("shot.bmp");
  const std::string jpg = m_dir.File("in/shot.jpg");
  ASSERT_EQ(Shell("convert " + Quoted(bmp) + " " + Quoted(jpg)).status, 0);
  ASSERT_EQ(Shell("exiftool -q -overwrite_original '-DateTimeOriginal=2019:07:14 10:20:30' " + Quoted(jpg)).status, 0);
  // Removing the BMP leaves only the JPEG named shot, otherwise two outputs would share the name.
  fs::remove(bmp);
  const std::string plain = In("plain.bmp");
  // tm_year counts from 1900 and tm_mon from 0, so this is 3 February 2001, 12:00 local time;
  // tm_isdst -1 lets mktime choose daylight saving, so the name reads 20010203-1200 in any time
  // zone.
  std::tm local{};
  local.tm_year = 101;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&local);
  ASSERT_EQ(Shell("touch -d @" + std::to_string(stamp) + " " + Quoted(plain)).status, 0);
  ToolRun run = Convert({"-q", "-f", "png", "-o", Out(), "--name", "{date:%Y%m%d-%H%M}_{name}", m_dir.File("in")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"20010203-1200_plain.png", "20190714-1020_shot.png"}));
}

// Only the modification time is compared, exactly as file_time_type values.
TEST_F(CliBatch, KeepDatesCopiesTheModificationTime) {
  const std::string input = In("old.bmp");
  ASSERT_EQ(Shell("touch -d '2003-04-05 06:07:08' " + Quoted(input)).status, 0);
  ToolRun run = Convert({"-q", "-f", "png", "-o", Out(), "--keep-dates", input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::last_write_time(Out("old.png")), fs::last_write_time(input));
}

// The two x.bmp inputs collide without --keep-tree, and the half-transparent PNG must lose its
// alpha in a JPEG.
TEST_F(CliBatch, DryRunSaysWhatWouldHappenAndWritesNothing) {
  In("a/x.bmp");
  In("b/x.bmp");
  const std::string alpha = m_dir.File("in/alpha.png");
  ASSERT_EQ(Shell("convert -size 4x4 xc:'rgba(255,0,0,0.5)' PNG32:" + Quoted(alpha)).status, 0);
  // No -q, so the plan is printed; -j 1 fixes the order, so in/a's x.bmp takes x.jpg and in/b's is
  // numbered.
  ToolRun run = Convert({"-f", "jpg", "-o", Out(), "--dry-run", "-j", "1", m_dir.File("in/a"), m_dir.File("in/b"),
                         alpha});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, m_dir.File("in/a/x.bmp") + " -> " + Out("x.jpg") + "\n" +          //
                         m_dir.File("in/b/x.bmp") + " -> " + Out("x(1).jpg") + "\n" +   //
                         "  " + Out("x.jpg") + " is taken by the output of " + m_dir.File("in/a/x.bmp") +
                         ", numbered\n" +                                              //
                         alpha + " -> " + Out("alpha.jpg") + "\n" +                    //
                         "  warning: alpha flattened\n" +                              //
                         "dry run: 3 to convert, 0 failing\n");
  // A dry run does not even create the output folder.
  EXPECT_FALSE(fs::exists(Out()));
}

// good converts, bad has only a BMP signature and fails to decode, and missing is never created,
// so the run exits 1.
TEST_F(CliBatch, ReportHasARecordPerInput) {
  if (!HasTool("python3")) GTEST_SKIP() << "needs python3";
  const std::string good = In("good.bmp");
  const std::string bad = m_dir.File("in/bad.bmp");
  WriteFileBytes(bad, "BM broken");
  const std::string missing = m_dir.File("in/missing.png");
  // The uppercase "CSV" extension must still give a CSV report, since Python's csv reader parses
  // the same fields from it.
  for (const char* ext : {"json", "CSV"}) {
    // Clearing out/ keeps the second pass from numbering good.png as good(1).png.
    fs::remove_all(Out());
    const std::string report = m_dir.File(std::string("report.") + ext);
    ToolRun run = Convert({"-q", "-f", "png", "-o", Out(), "--report", report, good, bad, missing});
    EXPECT_EQ(run.status, 1);
    // Prints one line per record: source, output, status, byte counts, whether a reason is set,
    // and the type of milliseconds; an empty output field shows as two spaces.
    const std::string reader =
        std::string(ext) == "json"
            ? "import json,sys\nfor r in json.load(open(sys.argv[1])): print(r['source'], r['output'], r['status'], "
              "r['bytes_in'], r['bytes_out'], bool(r['reason']), type(r['milliseconds']).__name__)"
            : "import csv,sys\nfor r in csv.DictReader(open(sys.argv[1], newline='')): print(r['source'], "
              "r['output'], r['status'], r['bytes_in'], r['bytes_out'], bool(r['reason']), "
              "type(int(r['milliseconds'])).__name__)";
    ToolRun parsed = Shell("python3 -c " + Quoted(reader) + " " + Quoted(report));
    ASSERT_EQ(parsed.status, 0) << ext;
    // Inputs that could not be listed come first, then the rows in order.
    EXPECT_EQ(parsed.out, missing + "  failed 0 0 True int\n" +                                     //
                              good + " " + Out("good.png") + " converted " + std::to_string(fs::file_size(good)) +
                              " " + std::to_string(fs::file_size(Out("good.png"))) + " False int\n" +  //
                              bad + "  failed " + std::to_string(fs::file_size(bad)) + " 0 True int\n")
        << ext;
  }
}

// The list file uses CRLF endings and a blank line; the piped list separates paths with NUL bytes,
// and the space in "a b.bmp" must survive both.
TEST_F(CliBatch, InputsFromAList) {
  const std::string a = In("a b.bmp");
  const std::string c = In("c.bmp");
  WriteFileBytes(m_dir.File("list.txt"), a + "\r\n\n" + c + "\n");
  // 2>&1 merges the streams, so the summary is checked whatever stream it goes to.
  ToolRun run = Shell("printf '%s\\0%s\\0' " + Quoted(c) + " " + Quoted(a) + " | " + ToolPath() +
                      " convert -q -f png -o " + Quoted(Out()) + " --files-from - --null 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "2 converted, 0 failed\n");
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a b.png", "c.png"}));
  // A count of 2 shows the blank line is skipped and both CRLF-ended paths are found.
  ToolRun fromFile = Convert({"-f", "gif", "-o", Out(), "--dry-run", "--files-from", m_dir.File("list.txt")});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_NE(fromFile.out.find("dry run: 2 to convert"), std::string::npos) << fromFile.out;
}

// The job sets the output folder, the name template web_{name} and a 50% resize, so 40 x 20
// becomes 20 x 10 and the expected name is web_j.gif.
TEST_F(CliBatch, JobFileAppliesAndTheLineWins) {
  const std::string input = In("j.bmp", 40, 20);
  const std::string job = m_dir.File("web.job");
  WriteFileBytes(job,
                 "[Job]\nOutputFormat=4\nOutputSameAsInput=0\nOutputFolder=" + Out() +
                     "\nOutputNameTemplate=web_{name}\n[Effects]\nResizeEnabled=1\nResizeInPixels=0\n"
                     "ResizeInPercentage=1\nResizePercentage=50\n");
  ToolRun run = Convert({"-q", "--job", job, input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Identify(Out("web_j.gif")), "20x10 GIF");
  // -f and --name on the command line override the job's format and template, while the job's
  // folder and resize still apply.
  run = Convert({"-q", "--job", job, "-f", "png", "--name", "{name}", input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Identify(Out("j.png")), "20x10 PNG");
}

// Standard error is dropped; f.get yields None for absent keys, so the readable file has no Error
// and the missing one has no size.
TEST_F(CliBatch, InfoAsJson) {
  if (!HasTool("python3")) GTEST_SKIP() << "needs python3";
  const std::string input = In("i.bmp", 12, 7);
  const std::string missing = m_dir.File("none.bmp");
  ToolRun run = Shell(ToolPath() + " info --json " + Quoted(input) + " " + Quoted(missing) +
                      " 2>/dev/null | python3 -c 'import json,sys\n"
                      "for f in json.load(sys.stdin): print(f[\"File\"], f.get(\"Width\"), f.get(\"Height\"), "
                      "f.get(\"Error\"))'");
  EXPECT_EQ(run.out, input + " 12 7 None\n" + missing + " None None no such file\n");
}

}  // namespace
}  // namespace rasterra::test
