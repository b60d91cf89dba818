/*
 * Exercises the `info` command of rasterra-cli, mostly in-process through RunCli with string
 * streams, so each run's exit status, standard output and standard error can be checked exactly.
 * The tests cover usage errors, help and version, the `--` separator, and a run that goes on past
 * a missing or unreadable file. Table-driven cases copy one corpus file per format under a chosen
 * name and check that chosen lines of the report appear. Two tests need more than RunCli: the
 * README sample runs the built tool in a working folder, and the newer formats are first made by
 * external encoders, skipping when those are not installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli_tool.h"
#include "support/codec_fixtures.h"
#include "support/dng_fixture.h"
#include "support/temp_dir.h"

namespace rasterra::cli {
namespace {

// The result of one in-process run: the exit code and everything written to each stream.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Each call gets fresh streams, so the captured text holds only that run's output and nothing from
// earlier runs in the same test.
CliRun RunCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// A missing command and an `info` with no files are both usage errors, and an unknown command must
// be named in standard error so the user sees what was rejected.
TEST(CliInfo, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunCommand({}).status, kExitUsage);
  EXPECT_EQ(RunCommand({"info"}).status, kExitUsage);
  CliRun unknown = RunCommand({"frobnicate"});
  EXPECT_EQ(unknown.status, kExitUsage);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
}

TEST(CliInfo, HelpAndVersion) {
  CliRun help = RunCommand({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("info FILE"), std::string::npos);
  // Both spellings must print the same single line; the expected text is put together at compile
  // time from the project version macro.
  for (const char* option : {"--version", "-V"}) {
    CliRun version = RunCommand({option});
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out, "rasterra-cli " RASTERRA_PROJECT_VERSION "\n");
  }
}

// After "--" every argument is a file, even one called "-h"; before it, "-h" asks for help.
TEST(CliInfo, DoubleDashEndsTheOptions) {
  test::TempDir dir;
  const std::string png = test::CorpusFile("pngsuite/basn2c08.png");
  CliRun run = RunCommand({"info", "--", png});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // rfind with position 0 can only match at the start, so this checks that the report begins with
  // the File line for the path given after `--`.
  EXPECT_EQ(run.out.rfind("File: " + png + "\n", 0), 0u) << run.out;
  // After `--`, "-h" is taken as a file name; a missing file is reported on standard output as a
  // File line and an Error line, with the failed exit code.
  CliRun dashFile = RunCommand({"info", "--", "-h"});
  EXPECT_EQ(dashFile.status, kExitFailed);
  EXPECT_EQ(dashFile.out, "File: -h\nError: no such file\n");
  // A `--` with no file after it still leaves the command without input, so it counts as a usage
  // error.
  EXPECT_EQ(RunCommand({"info", "--"}).status, kExitUsage);
  // A "-h" before `--` wins: only the usage line is printed, and the file after `--` is not
  // reported.
  EXPECT_EQ(RunCommand({"info", "-h", "--", png}).out, "Usage: rasterra-cli info FILE...\n");
}

// The missing file comes first, so the PNG's lines prove the run goes on after a failure; the
// overall status still says failed.
TEST(CliInfo, PrintsParametersOfEachFileAndGoesOnAfterAMissingOne) {
  test::TempDir dir;
  std::string png = test::CorpusFile("pngsuite/basn2c08.png");
  CliRun run = RunCommand({"info", dir.File("missing.png"), png});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("missing.png"), std::string::npos);
  // The whole block must appear as one run of consecutive lines in this order, not just each line
  // somewhere in the output.
  const std::string expected = "File: " + png +
                               "\nDetected: 8 Portable Network Graphics (PNG)\n"
                               "FileType: 8 Portable Network Graphics (PNG)\n"
                               "Width: 32\nHeight: 32\nDpiX: 300\nDpiY: 300\n"
                               "BitsPerSample: 8\nSamplesPerPixel: 3\nColorMapCount: 0\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

// 300 bytes of 'z' under a .png name: the extension alone does not make the file readable, and the
// failure shows as an Error line rather than a crash or a usage error.
TEST(CliInfo, UnreadableContentIsAnErrorLine) {
  test::TempDir dir;
  std::string path = dir.File("noise.png");
  test::WriteFileBytes(path, std::string(300, 'z'));
  CliRun run = RunCommand({"info", path});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.out.find("Error: "), std::string::npos);
}

// One file of every readable format, with the lines its parameters must give.
// Sizes, depths and palette counts agree with ImageMagick's identify (and
// tiffinfo for the fax page); the fax page is a Group 3 TIFF under ".fax",
// the metafile a placeable header of 1000 x 800 units at 1440 per inch.
struct InfoCase {
  std::string source;  // corpus file, or empty for the metafile made here
  std::string name;    // the name the copy is read under
  // Each entry must appear as a whole line of the report; lines left out of the list are not
  // checked.
  std::vector<std::string> lines;
};

// The bytes are returned as a std::string whose size comes from sizeof, so the embedded zero bytes
// are kept. The expected Width 67, Height 53 and DpiX 96 agree with the header's 1000 x 800 units
// at 1440 per inch, since 1000 x 96 / 1440 is 66.7 and 800 x 96 / 1440 is 53.3.
std::string PlaceableMetafile() {
  const unsigned char header[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0x20, 0x03, 0xA0, 0x05,
                                  0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

TEST(CliInfo, PrintsTheParametersOfEveryReadableFormat) {
  // Each case is copied under its own name, so the name the tool sees can differ from the corpus
  // file's name. For example, the Group 3 TIFF is read as page.fax, and both its Detected and
  // FileType lines must still say TIFF.
  const InfoCase cases[] = {
      {"libjpeg-turbo-testimages/testorig.jpg", "photo.jpg",
       {"Detected: 3 JPEG Bitmap (JPEG)", "FileType: 3 JPEG Bitmap (JPEG) YCbCr", "Width: 227", "Height: 149", "SamplesPerPixel: 3",
        "JPEG_ColorSpace: 2"}},
      {"pngsuite/basn3p04.png", "palette.png",
       {"FileType: 8 Portable Network Graphics (PNG)", "Width: 32", "BitsPerSample: 4", "SamplesPerPixel: 1",
        "ColorMapCount: 15"}},
      {"bmpsuite-2.8/g/pal8.bmp", "palette.bmp",
       {"FileType: 5 Windows Bitmap (BMP) ver.3", "Width: 127", "Height: 64", "BitsPerSample: 8",
        "ColorMapCount: 252"}},
      {"libtiffpic/depth/flower-rgb-contig-08.tif", "flower.tif",
       {"FileType: 1 TIFF Bitmap (TIFF) Uncompressed", "Width: 73", "Height: 43", "SamplesPerPixel: 3",
        "TIFF_Photometric: 2"}},
      {"libtiffpic/g3test.tif", "page.fax",
       {"Detected: 1 TIFF Bitmap (TIFF)", "FileType: 1 TIFF Bitmap (TIFF) Group 3 Fax", "Width: 1728", "Height: 1103", "DpiX: 204", "DpiY: 98",
        "BitsPerSample: 1", "TIFF_Compression: 2", "TIFF_FillOrder: 2"}},
      {"gif-test-suite/interlace.gif", "interlace.gif",
       {"FileType: 2 CompuServe Bitmap (GIF) Interlaced", "Width: 16", "ColorMapCount: 256",
        "GIF_Interlaced: true"}},
      {"zigimg-test-suite/fixtures/pcx/test-bpp8.pcx", "palette.pcx",
       {"FileType: 4 PaintBrush (PCX)", "Width: 27", "DpiX: 320", "DpiY: 200", "ColorMapCount: 256",
        "PCX_Version: 5"}},
      {"pillow/200x32_p_bl_raw_origin.tga", "palette.tga",
       {"FileType: 11 Targa Bitmap (TARGA) Uncompressed", "Width: 200", "Height: 32", "SamplesPerPixel: 1",
        "TGA_Compressed: false"}},
      {"pillow/16_bit_binary.pgm", "grey.pgm",
       {"Width: 20", "Height: 100", "BitsPerSample: 16", "SamplesPerPixel: 1"}},
      {"pillow/black_and_white.ico", "icon.ico",
       {"FileType: 6 Windows Icon (ICO)", "Width: 16", "BitsPerSample: 1", "ColorMapCount: 2"}},
      {"pillow/deerstalker.cur", "pointer.cur",
       {"FileType: 7 Windows Cursor (CUR)", "Width: 32", "BitsPerSample: 8", "SamplesPerPixel: 4"}},
      {"pillow/00r1_graya_la.jp2", "grey.jp2",
       {"FileType: 13 JPEG2000 (JP2) Gray level", "Width: 32", "SamplesPerPixel: 2"}},
      {"pillow/16bit.cropped.j2k", "grey.j2k",
       {"FileType: 14 JPEG2000 Code Stream (J2K) Gray level", "Width: 64", "BitsPerSample: 16"}},
      {"", "drawing.wmf", {"Width: 67", "Height: 53", "DpiX: 96"}},
  };
  test::TempDir dir;
  for (const InfoCase& c : cases) {
    const std::string path = dir.File(c.name);
    // An empty source selects the metafile built in this file in place of a corpus copy.
    if (c.source.empty()) {
      test::WriteFileBytes(path, PlaceableMetafile());
    } else {
      // The copy is made in binary mode through istreambuf_iterator, so every byte reaches the
      // copy unchanged.
      std::ifstream in(test::CorpusFile(c.source), std::ios::binary);
      test::WriteFileBytes(path, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    CliRun run = RunCommand({"info", path});
    EXPECT_EQ(run.status, kExitOk) << c.name << ": " << run.err;
    // The leading "\n" lets the first line of the report match, and each needle ends in "\n", so
    // only whole lines count; for example, "Width: 3" does not match "Width: 32".
    for (const std::string& line : c.lines)
      EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << c.name << " lacks " << line << "\n" << run.out;
  }
}

// The README's sample is what the program prints: the sample's photo is
// libjpeg-turbo's test image, read from the folder it sits in.
TEST(CliInfo, ReadmeSampleIsTheRealOutput) {
  // The README is found two folders above the test data directory.
  std::ifstream readmeFile(std::string(RASTERRA_TEST_DATA_DIR) + "/../../README.md", std::ios::binary);
  const std::string readme(std::istreambuf_iterator<char>(readmeFile), {});
  const std::string prompt = "$ rasterra-cli info photo.jpg\n";
  const std::size_t start = readme.find(prompt);
  ASSERT_NE(start, std::string::npos);
  // The sample runs from just after the prompt line to the next code fence, so it starts at the
  // first printed line and keeps the final newline before the fence.
  const std::size_t end = readme.find("```", start);
  ASSERT_NE(end, std::string::npos);
  const std::string sample = readme.substr(start + prompt.size(), end - start - prompt.size());
  test::TempDir dir;
  std::ifstream in(test::CorpusFile("libjpeg-turbo-testimages/testorig.jpg"), std::ios::binary);
  test::WriteFileBytes(dir.File("photo.jpg"), std::string(std::istreambuf_iterator<char>(in), {}));
  // The built tool runs inside the temporary folder with the relative name photo.jpg, so its File
  // line reads exactly as the README's does.
  test::ToolStart inFolder;
  inFolder.workingDir = dir.Path().string();
  const test::ToolRun run = test::RunTool({"info", "photo.jpg"}, inFolder);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, sample);
}

}  // namespace
}  // namespace rasterra::cli

namespace rasterra::cli {
namespace {

// Camera, lens, date, GPS and the colour profile as exiftool reads them from
// the same files.
TEST(CliInfo, PrintsWhatThePhotoSays) {
  // Each `lines` string is several lines that must appear together and in this order in the
  // report.
  struct Case {
    const char* file;
    const char* lines;
  } cases[] = {
      {"pillow/broken_exif_dpi.jpg",
       "Camera: NIKON D800\nLens: 14.0-24.0 mm f/2.8\nDateTaken: 2013:09:11 16:45:13\nGPS: none\n"},
      {"pillow/exif_gps.jpg", "Camera: Make XXX-XXX\nDateTaken: 2099:09:29 10:10:10\nGPS: present\n"},
      {"pillow/iptc.jpg", "Camera: Nokia N70-1\nDateTaken: 2006:07:08 21:14:45\nGPS: none\n"},
      {"pillow/hopper.iccprofile.tif", "ColorProfile: sRGB IEC61966-2.1\n"},
  };
  for (const Case& c : cases) {
    CliRun run = RunCommand({"info", test::CorpusFile(c.file)});
    EXPECT_EQ(run.status, kExitOk) << c.file;
    EXPECT_NE(run.out.find(c.lines), std::string::npos) << c.file << "\n" << run.out;
  }
}

// The newer formats, made by their own encoders from one PNG: size, depth,
// alpha, frame count and codec, as the encoders were asked to write them.
TEST(CliInfo, PrintsCodecAlphaAndFramesOfTheNewerFormats) {
  // The test is skipped unless ImageMagick and every encoder it calls are installed.
  SKIP_UNLESS_TOOLS("convert", "cwebp", "img2webp", "avifenc", "heif-enc", "cjxl");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), second = dir.File("second.png");
  // Both fixtures are 30 x 20, matching the expected widths and heights; the second differs by its
  // last argument and is used only as the animated WebP's second frame.
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(30, 20, true), png));
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(30, 20, true, 2), second));
  const std::vector<std::string> dng = {"FileType: 20 Camera RAW (RAW) (Rasterra Test DNG1)", "Width: 64",
                                        "Height: 48", "BitsPerSample: 12", "RAW_Camera: Rasterra Test DNG1"};
  // InfoCase is reused here: `source` holds an encoder command with {in} and {out} placeholders,
  // and `name` is the file the encoder writes.
  const InfoCase cases[] = {
      {"cwebp -lossless {in} -o {out}", "still.webp",
       {"FileType: 30 WebP (WEBP)", "Width: 30", "Height: 20", "SamplesPerPixel: 4", "Codec: VP8L", "Alpha: true",
        "ImageCount: 1"}},
      {"img2webp -lossy {in} '" + second + "' -o {out}", "anim.webp",
       {"Width: 30", "Codec: VP8", "ImageCount: 2"}},
      {"avifenc -s 10 -d 10 {in} {out}", "image.avif",
       {"FileType: 31 AV1 Image File (AVIF)", "Width: 30", "BitsPerSample: 10", "Codec: AV1", "Alpha: true"}},
      {"heif-enc -q 50 --no-alpha {in} -o {out}", "image.heic",
       {"FileType: 32 High Efficiency Image File (HEIC)", "Height: 20", "BitsPerSample: 8", "Codec: HEVC",
        "Alpha: false"}},
      {"cjxl -d 0 -e 1 {in} {out}", "image.jxl",
       {"FileType: 33 JPEG XL (JXL)", "Width: 30", "SamplesPerPixel: 4", "Codec: JPEG XL", "Alpha: true"}},
  };
  for (const InfoCase& c : cases) {
    const std::string path = dir.File(c.name);
    const std::string command = test::WithPaths(c.source, png, path);
    // If an encoder fails, the test stops here, since checking a report for a file that was never
    // written means nothing.
    ASSERT_TRUE(test::RunQuietly(command)) << command;
    CliRun run = RunCommand({"info", path});
    EXPECT_EQ(run.status, kExitOk) << c.name << ": " << run.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << c.name << " lacks " << line << "\n" << run.out;
  }
  const std::string shot = dir.File("shot.dng");
  // The DNG is built in memory with default options and checked after the encoder cases against
  // the `dng` lines set above.
  const std::vector<std::uint8_t> bytes = test::MakeDng({});
  test::WriteFileBytes(shot, std::string(bytes.begin(), bytes.end()));
  CliRun run = RunCommand({"info", shot});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  for (const std::string& line : dng)
    EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << "shot.dng lacks " << line << "\n" << run.out;
}

}  // namespace
}  // namespace rasterra::cli
