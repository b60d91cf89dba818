#include "engine/photo_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <lcms2.h>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/dry_run.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/image_io.h"
#include "imaging/writers/heic_writer.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

// Photos through whole conversions: the metadata written is read back with
// exiftool and exiv2, pixels are compared with ImageMagick's auto-oriented
// and colour-managed decodes. Fixtures are made with ImageMagick and exiftool.

namespace rasterra {
namespace {

namespace fs = std::filesystem;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

/// Tag name -> value as exiftool prints them (-s names, -n numbers), first of each name.
std::map<std::string, std::string> ExifTool(const std::string& path, const std::string& options = "") {
  std::map<std::string, std::string> tags;
  std::istringstream lines(Output("exiftool -s -n " + options + " '" + path + "' 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(' ') + 1);
    std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
    tags.emplace(key, value);
  }
  return tags;
}

bool ToolsAvailable() {
  static const bool available = test::MagickAvailable() && Shell("exiftool -ver") && Shell("exiv2 --version");
  return available;
}

class PhotoOutput : public ::testing::Test {
 protected:
  PhotoOutput() {
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    m_vars.OutputSameAsInput = false;
    m_vars.OutputFolder = m_dir.File("out") + "/";
    m_vars.OverwriteFile = true;
    m_vars.Jobs = 1;
    fs::create_directories(m_dir.File("out"));
  }

  void SetUp() override {
    if (!ToolsAvailable()) GTEST_SKIP() << "needs ImageMagick, exiftool and exiv2";
  }

  // A 96 x 64 picture with a mark in one corner, so that every turn and
  // mirror image differs.
  std::string MakePicture(const std::string& name) {
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(Shell("convert -size 96x64 gradient:'#2050c0-#e0a040' -fill '#ff2020' -draw 'rectangle 4,4 30,16' "
                    "-quality 95 '" + path + "'"));
    return path;
  }

  // The picture as a camera writes it: EXIF with camera, lens, date, GPS,
  // copyright, a thumbnail and orientation 6; XMP and IPTC beside it.
  std::string MakePhoto(const std::string& name) {
    const std::string path = MakePicture(name);
    const std::string thumb = m_dir.File("thumb.jpg");
    EXPECT_TRUE(Shell("convert -size 16x12 xc:green '" + thumb + "'"));
    EXPECT_TRUE(Shell("exiftool -overwrite_original -Make=Canon '-Model=Canon EOS 5D' '-LensModel=EF50mm f/1.8' "
                    "'-DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=48.85 -GPSLatitudeRef=N "
                    "-GPSLongitude=2.35 -GPSLongitudeRef=E '-Copyright=Jane Doe' -Orientation#=6 "
                    "-ExifImageWidth=96 -ExifImageHeight=64 '-ThumbnailImage<=" + thumb + "' "
                    "'-XMP-dc:Creator=Jane Doe' '-XMP-dc:Rights=Jane Doe' -XMP-tiff:Orientation#=6 "
                    "-IPTC:Keywords=harbour '-IPTC:CopyrightNotice=Jane Doe' '" + path + "'"));
    return path;
  }

  // The photo with a colour profile besides.
  std::string MakeProfiledPhoto(const std::string& name) {
    const std::string path = MakePhoto(name);
    EXPECT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" +
                      test::CorpusFile("libjpeg-turbo-testimages/test3.icc") + "' '" + path + "'"));
    return path;
  }

  std::string Convert(const std::string& input, int outputFormat) {
    m_vars.OutputFormat = outputFormat;
    InputList list;
    list.AddFile(input);
    TImgView source;
    TImageVect dest;
    m_log.lines.clear();
    m_log.details.clear();
    const ConvertStats stats = ConvertFiles(list, m_vars, {source, dest}, m_log, m_progress);
    EXPECT_EQ(stats.failed, 0) << input;
    return m_dir.File("out/" + fs::path(input).stem().string() + OutputExtensionOf(outputFormat));
  }

  std::string WriteSrgbProfile() {
    const std::string path = m_dir.File("srgb.icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_TRUE(cmsSaveProfileToFile(srgb, path.c_str()));
    cmsCloseProfile(srgb);
    return path;
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
  test::RecordingLog m_log;
  test::RecordingProgress m_progress;
};

constexpr int kBmp = 0, kJpg = 1, kPng = 2, kTif = 3, kAvif = 8;

TEST_F(PhotoOutput, CarriesMetadataMadeTrueForTheWrittenImage) {
  const std::string photo = MakePhoto("photo.jpg");
  struct Case {
    int format;
    bool holdsIptc;
    bool exiv2Reads;  // exiv2 0.27 reads no AVIF
  };
  for (const Case c : {Case{kJpg, true, true}, Case{kPng, false, true}, Case{kTif, true, true},
                       Case{kAvif, false, false}}) {
    SCOPED_TRACE(OutputExtensionOf(c.format));
    const std::string out = Convert(photo, c.format);
    auto tags = ExifTool(out);
    EXPECT_EQ(tags["Make"], "Canon");
    EXPECT_EQ(tags["Model"], "Canon EOS 5D");
    EXPECT_EQ(tags["LensModel"], "EF50mm f/1.8");
    EXPECT_EQ(tags["DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_EQ(tags["GPSLatitudeRef"], "N");
    EXPECT_NEAR(std::atof(tags["GPSLatitude"].c_str()), 48.85, 1e-6);
    EXPECT_EQ(tags["Copyright"], "Jane Doe");
    // Turned upright: 64 x 96, orientation 1, no thumbnail of the source.
    EXPECT_EQ(tags["ImageWidth"], "64");
    EXPECT_EQ(tags["ImageHeight"], "96");
    EXPECT_EQ(tags["Orientation"], "1");
    EXPECT_EQ(tags["ExifImageWidth"], "64");
    EXPECT_EQ(tags["ExifImageHeight"], "96");
    EXPECT_EQ(tags.count("ThumbnailImage"), 0u);
    EXPECT_EQ(tags["Creator"], "Jane Doe");
    EXPECT_EQ(ExifTool(out, "-XMP-tiff:Orientation")["Orientation"], "1");
    if (c.holdsIptc) {
      EXPECT_EQ(tags["Keywords"], "harbour");
    }
    EXPECT_EQ(tags.count("Warning"), 0u) << tags["Warning"];
    if (!c.exiv2Reads) continue;
    // exiv2 reads the same fields from the file we wrote.
    const std::string exiv2 = Output("exiv2 -q -K Exif.Image.Make -K Exif.Photo.LensModel -Pv '" + out + "' 2>&1");
    EXPECT_EQ(exiv2, "Canon\nEF50mm f/1.8\n");
  }
}

TEST_F(PhotoOutput, PoliciesChooseWhatIsCarried) {
  const std::string photo = MakeProfiledPhoto("photo.jpg");
  struct Case {
    const char* name;
    int mode;
    bool stripGps;
    bool camera, gps, copyright, xmp, iptcCopyright, profile;
  };
  const Case cases[] = {
      {"keep", 0, false, true, true, true, true, true, true},
      {"strip gps", 0, true, true, false, true, true, true, true},
      {"strip", 1, false, false, false, false, false, false, false},
      {"keep-icc", 2, false, false, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_vars.MetadataMode = c.mode;
    m_vars.StripGPS = c.stripGps;
    auto tags = ExifTool(Convert(photo, kJpg));
    EXPECT_EQ(tags.count("Make") == 1, c.camera);
    EXPECT_EQ(tags.count("GPSLatitude") == 1, c.gps);
    EXPECT_EQ(tags.count("Copyright") == 1, c.copyright);
    EXPECT_EQ(tags.count("Creator") == 1, c.xmp);
    EXPECT_EQ(tags.count("CopyrightNotice") == 1, c.iptcCopyright);
    EXPECT_EQ(tags.count("Keywords") == 1, c.mode == 0);
    EXPECT_EQ(tags["ProfileDescription"] == "Test profile, not suitable for real use", c.profile);
  }
}

// Every orientation comes out as ImageMagick's -auto-orient shows it, from a
// JPEG and from TIFFs that libtiff decodes row by row and through its RGBA
// interface (tiles).
TEST_F(PhotoOutput, EveryOrientationComesOutUpright) {
  const std::string picture = MakePicture("picture.png");
  struct Source {
    const char* ext;
    const char* options;
    int tolerance;
  };
  for (const Source s : {Source{"jpg", "-quality 95", 1}, Source{"tif", "-depth 8 -compress none", 0},
                         Source{"tif", "-depth 8 -define tiff:tile-geometry=32x32 -compress lzw", 0}}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(s.ext) + " " + s.options + " orientation " + std::to_string(orientation));
      const std::string input = m_dir.File("o" + std::to_string(orientation) + "." + s.ext);
      ASSERT_TRUE(Shell("convert '" + picture + "' " + s.options + " '" + input + "'"));
      ASSERT_TRUE(Shell("exiftool -overwrite_original -IFD0:Orientation#=" + std::to_string(orientation) + " '" + input + "'"));
      const auto reference = test::MagickDecodeRgb(input);
      ASSERT_TRUE(reference);
      const std::string out = Convert(input, kPng);
      const auto ours = test::DecodePpmFromCommand("convert '" + out + "' -depth 8 ppm:- 2>/dev/null");
      ASSERT_TRUE(ours);
      ASSERT_EQ(ours->width, reference->width);
      ASSERT_EQ(ours->height, reference->height);
      int worst = 0;
      for (std::size_t i = 0; i < ours->pixels.size(); ++i)
        worst = std::max(worst, std::abs(int{ours->pixels[i]} - int{reference->pixels[i]}));
      EXPECT_LE(worst, s.tolerance);
    }
  }
}

TEST_F(PhotoOutput, WithoutAutoOrientTheImageStaysAsStoredWithItsTag) {
  m_vars.AutoOrient = false;
  const std::string photo = MakePhoto("photo.jpg");
  for (int format : {kJpg, kPng, kTif}) {
    SCOPED_TRACE(OutputExtensionOf(format));
    auto tags = ExifTool(Convert(photo, format));
    EXPECT_EQ(tags["ImageWidth"], "96");
    EXPECT_EQ(tags["ImageHeight"], "64");
    EXPECT_EQ(tags["Orientation"], "6");
  }
}

double WorstDifference(const test::RgbImage& a, const test::RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return 1e9;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  return worst;
}

// An RGB profile unlike sRGB: kept with the pixels where the output embeds
// it, converted to sRGB (as ImageMagick's -profile does) where it cannot, or
// when asked.
TEST_F(PhotoOutput, ProfiledColoursAreKeptOrConvertedToSrgb) {
  const std::string photo = MakePicture("profiled.jpg");
  const std::string profile = test::CorpusFile("libjpeg-turbo-testimages/test3.icc");
  ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + profile + "' '" + photo + "'"));
  const std::string srgb = WriteSrgbProfile();
  const auto stored = test::DecodePpmFromCommand("djpeg -ppm '" + photo + "'");
  const auto inSrgb = test::DecodePpmFromCommand("convert '" + photo + "' -profile '" + srgb + "' -depth 8 ppm:-");
  ASSERT_TRUE(stored && inSrgb);
  ASSERT_GT(WorstDifference(*stored, *inSrgb), 20) << "the profile must change the colours";

  auto decode = [](const std::string& path) {
    return *test::DecodePpmFromCommand("convert '" + path + "' -depth 8 ppm:- 2>/dev/null");
  };
  const std::string png = Convert(photo, kPng);
  EXPECT_EQ(WorstDifference(decode(png), *stored), 0);
  EXPECT_EQ(ExifTool(png)["ProfileDescription"], "Test profile, not suitable for real use");

  const std::string bmp = Convert(photo, kBmp);
  // ImageMagick transforms at 16 bits, we at 8: a few levels apart.
  EXPECT_LE(WorstDifference(decode(bmp), *inSrgb), 4);

  m_vars.ConvertToSRGB = true;
  const std::string converted = Convert(photo, kPng);
  EXPECT_LE(WorstDifference(decode(converted), *inSrgb), 4);
  EXPECT_EQ(ExifTool(converted).count("ProfileDescription"), 0u);
}

// Adobe's inverted CMYK JPEG and a plain CMYK TIFF with a CMYK profile go
// through the profile, as ImageMagick and lcms2's jpgicc show them; the
// output is then plain sRGB.
TEST_F(PhotoOutput, ProfiledCmykGoesThroughItsProfile) {
  const std::string profile = test::CorpusFile("libjpeg-turbo-testimages/test1.icc");
  const std::string jpeg = m_dir.File("cmyk.jpg");
  const std::string tiff = m_dir.File("cmyk.tif");
  fs::copy_file(test::CorpusFile("pillow/pil_sample_cmyk.jpg"), jpeg);
  ASSERT_TRUE(Shell("convert '" + jpeg + "' -compress lzw '" + tiff + "'"));
  ASSERT_EQ(ExifTool(tiff)["PhotometricInterpretation"], "5");
  for (const std::string& input : {jpeg, tiff})
    ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + profile + "' '" + input + "'"));
  const std::string srgb = WriteSrgbProfile();
  const std::string jpgicc = m_dir.File("jpgicc.jpg");
  ASSERT_TRUE(Shell("jpgicc -q100 '" + jpeg + "' '" + jpgicc + "'"));
  const auto lcmsReference = test::DecodePpmFromCommand("djpeg -ppm '" + jpgicc + "'");
  ASSERT_TRUE(lcmsReference);

  for (const std::string& input : {jpeg, tiff}) {
    SCOPED_TRACE(input);
    const auto reference =
        test::DecodePpmFromCommand("convert '" + input + "' -profile '" + srgb + "' -depth 8 ppm:-");
    ASSERT_TRUE(reference);
    const std::string out = Convert(input, kPng);
    const auto ours = test::DecodePpmFromCommand("convert '" + out + "' -depth 8 ppm:-");
    ASSERT_TRUE(ours);
    EXPECT_LE(WorstDifference(*ours, *reference), 6);
    EXPECT_LE(WorstDifference(*ours, *lcmsReference), 12);
    EXPECT_EQ(ExifTool(out).count("ProfileDescription"), 0u);
  }
}

// Public files with odd metadata (broken IFD offsets, several APP1 blocks,
// wrong types, a large profile) convert like any other, into every format.
TEST_F(PhotoOutput, OddMetadataNeverStopsARun) {
  const char* files[] = {"pillow/broken_exif_dpi.jpg", "pillow/empty_gps_ifd.jpg", "pillow/exif-ifd-offset.jpg",
                         "pillow/invalid-exif.jpg", "pillow/multiple_exif.jpg",
                         "pillow/truncated_exif_dpi.jpg", "pillow/exif_typeerror.jpg", "pillow/icc_profile_big.jpg",
                         "pillow/iptc.jpg", "pillow/hopper.iccprofile.tif", "pillow/exif_imagemagick_orientation.png"};
  for (const char* file : files) {
    const std::string input = m_dir.File(fs::path(file).filename().string());
    fs::copy_file(test::CorpusFile(file), input, fs::copy_options::overwrite_existing);
    for (int format : {kJpg, kPng, kTif}) {
      SCOPED_TRACE(std::string(file) + " to " + OutputExtensionOf(format));
      const std::string out = Convert(input, format);
      EXPECT_TRUE(fs::exists(out));
      auto tags = ExifTool(out, "-validate -warning -error");
      EXPECT_EQ(tags.count("Error"), 0u) << tags["Error"];
    }
  }
}

// The dry run's "metadata dropped" names exactly the blocks that the
// metadata choice keeps (as exiftool finds them in a JPEG, which holds them
// all) and that exiftool does not find in the written output.
TEST_F(PhotoOutput, DryRunNamesTheMetadataTheOutputLoses) {
  const std::string photo = MakeProfiledPhoto("photo.jpg");
  // Each block by a field every metadata choice but "strip" keeps.
  struct Block {
    const char* name;
    const char* tag;
  };
  const Block blocks[] = {{"EXIF", "[EXIF] Copyright"},
                          {"ICC profile", "[ICC_Profile] ProfileDescription"},
                          {"IPTC", "[IPTC] CopyrightNotice"},
                          {"XMP", "[XMP] Rights"}};
  auto blocksIn = [&](const std::string& path) {
    const std::string found =
        Output("exiftool -G0 -s -Copyright -ProfileDescription -CopyrightNotice -Rights '" + path + "' 2>/dev/null");
    std::vector<std::string> names;
    for (const Block& block : blocks) {
      std::string tag = block.tag;
      const std::size_t space = tag.find(' ');
      const std::size_t group = found.find(tag.substr(0, space));
      if (group != std::string::npos && found.find(tag.substr(space + 1), group) != std::string::npos)
        names.push_back(block.name);
    }
    return names;
  };
  InputList list;
  list.AddFile(photo);
  for (int mode : {0, 1, 2}) {
    m_vars.MetadataMode = mode;
    const std::vector<std::string> kept = blocksIn(Convert(photo, kJpg));
    EXPECT_EQ(kept.size(), mode == 1 ? 0u : 4u);
    for (int format = 0; format < kOutputFormatCount; ++format) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " to " + OutputExtensionOf(format));
      if (OutputExtensionOf(format) == ".heic" && !HeicEncoderAvailable()) continue;
      const std::vector<std::string> present = blocksIn(Convert(photo, format));
      std::string expected;
      for (const std::string& name : kept)
        if (std::find(present.begin(), present.end(), name) == present.end())
          expected += (expected.empty() ? "metadata dropped (" : ", ") + name;
      if (!expected.empty()) expected += ")";

      m_vars.OutputFormat = format;
      const std::vector<DryRunRow> planned = PlanDryRun(list, m_vars);
      ASSERT_EQ(planned.size(), 1u);
      std::string warned;
      for (const std::string& warning : planned[0].warnings)
        if (warning.rfind("metadata dropped", 0) == 0) warned = warning;
      EXPECT_EQ(warned, expected);
    }
  }
}

}  // namespace
}  // namespace rasterra
