#include "engine/photo_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <lcms2.h>
#include <libheif/heif.h>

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

constexpr int kBmp = 0, kJpg = 1, kPng = 2, kTif = 3, kWebp = 7, kAvif = 8, kJxl = 9;

double WorstDifference(const test::RgbImage& a, const test::RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return 1e9;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  return worst;
}

// The description of the colour profile a file carries. exiftool cannot
// open the profile inside a JPEG XL code stream; djxl hands it out.
std::string ProfileDescriptionOf(const std::string& path, const std::string& scratch) {
  if (fs::path(path).extension() != ".jxl") return ExifTool(path)["ProfileDescription"];
  fs::remove(scratch);
  if (!Shell("djxl '" + path + "' '" + scratch + ".png' --orig_icc_out='" + scratch + "'") || !fs::exists(scratch))
    return "";
  return ExifTool(scratch)["ProfileDescription"];
}

TEST_F(PhotoOutput, CarriesMetadataMadeTrueForTheWrittenImage) {
  const std::string photo = MakePhoto("photo.jpg");
  struct Case {
    int format;
    bool holdsIptc;
    bool exiv2Reads;    // exiv2 0.27 reads no AVIF or JPEG XL
    bool headerSizes;   // exiftool states the file's own size (not for JPEG XL)
  };
  for (const Case c : {Case{kJpg, true, true, true}, Case{kPng, false, true, true}, Case{kTif, true, true, true},
                       Case{kAvif, false, false, true}, Case{kWebp, false, true, true},
                       Case{kJxl, false, false, false}}) {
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
    if (c.headerSizes) {
      EXPECT_EQ(tags["ImageWidth"], "64");
      EXPECT_EQ(tags["ImageHeight"], "96");
    }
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
  for (int format : {kJpg, kWebp, kJxl}) {
    const bool holdsIptc = format == kJpg;
    for (const Case& c : cases) {
      SCOPED_TRACE(OutputExtensionOf(format) + " " + c.name);
      m_vars.MetadataMode = c.mode;
      m_vars.StripGPS = c.stripGps;
      const std::string out = Convert(photo, format);
      auto tags = ExifTool(out);
      EXPECT_EQ(tags.count("Make") == 1, c.camera);
      EXPECT_EQ(tags.count("GPSLatitude") == 1, c.gps);
      EXPECT_EQ(tags.count("Copyright") == 1, c.copyright);
      EXPECT_EQ(tags.count("Creator") == 1, c.xmp);
      if (holdsIptc) {
        EXPECT_EQ(tags.count("CopyrightNotice") == 1, c.iptcCopyright);
        EXPECT_EQ(tags.count("Keywords") == 1, c.mode == 0);
      }
      EXPECT_EQ(ProfileDescriptionOf(out, m_dir.File("carried.icc")) == "Test profile, not suitable for real use",
                c.profile);
      if (format == kWebp) {
        // The extended header flags what the file holds.
        const std::string features = Output("webpmux -info '" + out + "'");
        EXPECT_EQ(features.find("ICC profile") != std::string::npos, c.profile) << features;
        EXPECT_EQ(features.find("EXIF metadata") != std::string::npos, c.copyright) << features;
      }
    }
  }
}

// Every orientation comes out as ImageMagick's -auto-orient shows it, from a
// JPEG and from TIFFs that libtiff decodes row by row and through its RGBA
// interface (tiles, and single strips of 4-bit grey and CMYK fed to it row
// by row).
TEST_F(PhotoOutput, EveryOrientationComesOutUpright) {
  const std::string picture = MakePicture("picture.png");
  struct Source {
    const char* ext;
    const char* options;
    int tolerance;
  };
  for (const Source s : {Source{"jpg", "-quality 95", 1}, Source{"tif", "-depth 8 -compress none", 0},
                         Source{"tif", "-depth 8 -define tiff:tile-geometry=32x32 -compress lzw", 0},
                         Source{"tif", "-colorspace gray -depth 4 -define tiff:rows-per-strip=4096 -compress zip", 0},
                         Source{"tif", "-colorspace CMYK -depth 8 -define tiff:rows-per-strip=4096 -compress zip", 1}}) {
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

// ImageMagick's names of the orientations 1..8, for -orient.
constexpr const char* kMagickOrientation[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                              "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

// WebP stores its pixels as the EXIF orientation describes them; JPEG XL's
// code stream states its own orientation (cjxl takes it from the JPEG's
// EXIF), which libjxl applies. Both come out once upright.
TEST_F(PhotoOutput, WebpAndJpegXlComeOutUprightOnce) {
  if (!Shell("cwebp -version") || !Shell("cjxl --version")) GTEST_SKIP() << "needs cwebp and cjxl";
  const std::string picture = MakePicture("picture.png");
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string n = std::to_string(orientation);
    SCOPED_TRACE("orientation " + n);
    const std::string webp = m_dir.File("w" + n + ".webp");
    ASSERT_TRUE(Shell("cwebp -quiet -lossless '" + picture + "' -o '" + webp + "'"));
    ASSERT_TRUE(Shell("exiftool -overwrite_original -Orientation#=" + n + " '" + webp + "'"));
    const std::string jpeg = m_dir.File("j" + n + ".jpg");
    const std::string jxl = m_dir.File("j" + n + ".jxl");
    ASSERT_TRUE(Shell("convert '" + picture + "' -quality 95 '" + jpeg + "'"));
    ASSERT_TRUE(Shell("exiftool -overwrite_original -IFD0:Orientation#=" + n + " '" + jpeg + "'"));
    ASSERT_TRUE(Shell("cjxl '" + jpeg + "' '" + jxl + "' --quiet"));

    // ImageMagick does not read WebP's orientation: it is told it.
    const auto webpReference = test::DecodePpmFromCommand("convert '" + picture + "' -orient " +
                                                          kMagickOrientation[orientation] +
                                                          " -auto-orient -depth 8 ppm:-");
    const auto jxlReference = test::MagickDecodeRgb(jpeg);
    ASSERT_TRUE(webpReference && jxlReference);
    for (const auto& [input, reference, tolerance] :
         {std::tuple{webp, &*webpReference, 1}, std::tuple{jxl, &*jxlReference, 12}}) {
      SCOPED_TRACE(input);
      const std::string out = Convert(input, kPng);
      const auto ours = test::DecodePpmFromCommand("convert '" + out + "' -depth 8 ppm:- 2>/dev/null");
      ASSERT_TRUE(ours);
      EXPECT_LE(WorstDifference(*ours, *reference), tolerance);
    }
    EXPECT_EQ(ExifTool(m_dir.File("out/w" + n + ".png"))["Orientation"], "1");
  }
}

// AVIF's rotation (irot) and mirroring (imir) are shown as libheif shows
// them (heif-convert), the rotation before the mirroring.
TEST_F(PhotoOutput, AvifRotationAndMirroringAreApplied) {
  if (!Shell("avifenc --version") || !Shell("heif-convert --version")) GTEST_SKIP() << "needs avifenc and heif-convert";
  const std::string picture = MakePicture("picture.png");
  for (int turns = 0; turns < 4; ++turns) {
    for (const char* mirror : {"", "0", "1"}) {
      const std::string name = "r" + std::to_string(turns) + "m" + mirror;
      SCOPED_TRACE(name);
      const std::string avif = m_dir.File(name + ".avif");
      const std::string reference = m_dir.File(name + "-libheif.png");
      ASSERT_TRUE(Shell("avifenc -s 10 -d 8 -y 444 --min 0 --max 4 --irot " + std::to_string(turns) +
                        (*mirror ? std::string(" --imir ") + mirror : std::string()) + " '" + picture + "' '" +
                        avif + "'"));
      ASSERT_TRUE(Shell("heif-convert '" + avif + "' '" + reference + "'"));
      const auto expected = test::MagickDecodeRgb(reference);
      const auto ours = test::MagickDecodeRgb(Convert(avif, kPng));
      ASSERT_TRUE(expected && ours);
      EXPECT_EQ(ours->width, turns % 2 ? 64 : 96);
      EXPECT_LE(WorstDifference(*ours, *expected), 3);
    }
  }
}

// Writes `picture` as a HEIC file through libheif, which states
// `orientation` as irot and imir; false when no HEVC encoder is there.
bool WriteHeicWithOrientation(const test::RgbImage& picture, int orientation, const std::string& path) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_encoding_options* options = heif_encoding_options_alloc();
  bool written = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
                 heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                   &image).code == heif_error_Ok &&
                 heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8).code ==
                     heif_error_Ok;
  if (written) {
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y)
      std::memcpy(plane + static_cast<std::size_t>(y) * stride, picture.At(0, y), std::size_t{3} * picture.width);
    heif_encoder_set_lossy_quality(encoder, 95);
    options->image_orientation = static_cast<heif_orientation>(orientation);
    written = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok &&
              heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
  }
  heif_encoding_options_free(options);
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return written;
}

// HEIC files that state their orientation both ways, as cameras write them
// (irot and imir, and the EXIF tag): libheif turns the pixels, and the EXIF
// tag turns them no further; the output says orientation 1.
TEST_F(PhotoOutput, HeicIsTurnedOnceByItsOwnTransforms) {
  const auto picture = test::MagickDecodeRgb(MakePicture("picture.png"));
  ASSERT_TRUE(picture);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string n = std::to_string(orientation);
    SCOPED_TRACE("orientation " + n);
    const std::string heic = m_dir.File("h" + n + ".heic");
    if (!WriteHeicWithOrientation(*picture, orientation, heic)) GTEST_SKIP() << "needs libheif's HEVC encoder";
    ASSERT_TRUE(Shell("exiftool -overwrite_original -Make=Canon -IFD0:Orientation#=" + n + " '" + heic + "'"));
    ASSERT_TRUE(Shell("heif-convert '" + heic + "' '" + m_dir.File("libheif.png") + "'"));
    const auto shown = test::MagickDecodeRgb(m_dir.File("libheif.png"));
    const auto upright = test::DecodePpmFromCommand("convert '" + m_dir.File("picture.png") + "' -orient " +
                                                    kMagickOrientation[orientation] + " -auto-orient -depth 8 ppm:-");
    const std::string out = Convert(heic, kPng);
    const auto ours = test::MagickDecodeRgb(out);
    ASSERT_TRUE(shown && upright && ours);
    EXPECT_LE(WorstDifference(*ours, *shown), 3);
    EXPECT_EQ(ours->width, upright->width);
    EXPECT_EQ(ours->height, upright->height);
    auto tags = ExifTool(out);
    EXPECT_EQ(tags["Make"], "Canon");
    EXPECT_EQ(tags["Orientation"], "1");
  }
}

// A photo made into WebP, JPEG XL, AVIF and HEIC by their own tools keeps
// its camera, GPS and XMP through a conversion, stated for the image as
// written: shown once upright, orientation 1. cwebp keeps the pixels as the
// JPEG stores them, cjxl and avifenc turn the orientation into their own.
// heif-enc keeps only the EXIF tag, which HEIF players leave unapplied, as
// libheif does, so its reference is heif-convert's.
TEST_F(PhotoOutput, ContainerInputsCarryTheirMetadataUpright) {
  if (!Shell("cwebp -version") || !Shell("cjxl --version") || !Shell("avifenc --version") ||
      !Shell("heif-enc --version"))
    GTEST_SKIP() << "needs cwebp, cjxl, avifenc and heif-enc";
  const std::string photo = MakePhoto("photo.jpg");
  const auto upright = test::MagickDecodeRgb(photo);
  ASSERT_TRUE(upright);
  struct Source {
    const char* name;
    std::string command;  // makes the file from the photo
    int tolerance;
    bool asLibheifShows;
  };
  const std::string in = "'" + photo + "'";
  const Source sources[] = {
      {"photo.webp", "cwebp -quiet -lossless -metadata all " + in + " -o '" + m_dir.File("photo.webp") + "'", 1,
       false},
      {"photo.jxl", "cjxl " + in + " '" + m_dir.File("photo.jxl") + "' --quiet", 12, false},
      {"photo.avif", "avifenc -s 10 -l " + in + " '" + m_dir.File("photo.avif") + "'", 1, false},
      {"photo.heic", "heif-enc -q 95 " + in + " -o '" + m_dir.File("photo.heic") + "'", 3, true},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string input = m_dir.File(source.name);
    ASSERT_TRUE(Shell(source.command));
    std::optional<test::RgbImage> reference = upright;
    if (source.asLibheifShows) {
      ASSERT_TRUE(Shell("heif-convert '" + input + "' '" + m_dir.File("libheif.png") + "'"));
      reference = test::MagickDecodeRgb(m_dir.File("libheif.png"));
      ASSERT_TRUE(reference);
    }
    const std::string out = Convert(input, kPng);
    const auto ours = test::MagickDecodeRgb(out);
    ASSERT_TRUE(ours);
    EXPECT_LE(WorstDifference(*ours, *reference), source.tolerance);
    auto tags = ExifTool(out);
    EXPECT_EQ(tags["Make"], "Canon");
    EXPECT_EQ(tags["LensModel"], "EF50mm f/1.8");
    EXPECT_EQ(tags["GPSLatitudeRef"], "N");
    EXPECT_EQ(tags["Orientation"], "1");
    EXPECT_EQ(tags["ExifImageWidth"], std::to_string(reference->width));
    EXPECT_EQ(tags["ExifImageHeight"], std::to_string(reference->height));
    EXPECT_EQ(tags["Creator"], "Jane Doe");
  }
}

TEST_F(PhotoOutput, WithoutAutoOrientTheImageStaysAsStoredWithItsTag) {
  m_vars.AutoOrient = false;
  const std::string photo = MakePhoto("photo.jpg");
  for (int format : {kJpg, kPng, kTif, kWebp}) {
    SCOPED_TRACE(OutputExtensionOf(format));
    auto tags = ExifTool(Convert(photo, format));
    EXPECT_EQ(tags["ImageWidth"], "96");
    EXPECT_EQ(tags["ImageHeight"], "64");
    EXPECT_EQ(tags["Orientation"], "6");
  }
  // JPEG XL viewers take the orientation from the code stream: it is stated
  // there too, and djxl shows the image upright.
  const std::string jxl = Convert(photo, kJxl);
  EXPECT_EQ(ExifTool(jxl)["Orientation"], "6");
  const std::string shown = m_dir.File("djxl.png");
  ASSERT_TRUE(Shell("djxl '" + jxl + "' '" + shown + "'"));
  const auto decoded = test::MagickDecodeRgb(shown);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 96);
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

// Grey sources with a grey profile are shown as ImageMagick's -profile
// shows them in sRGB, into every output: the profile cannot describe the
// colour pixels written, so none carries it. A 16-bit RGB source with an RGB
// profile is converted like an 8-bit one where the profile cannot travel.
TEST_F(PhotoOutput, GreyAndSixteenBitProfiledSourcesKeepTheirTones) {
  const std::string grey = m_dir.File("grey.icc");
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsHPROFILE greyProfile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  ASSERT_TRUE(cmsSaveProfileToFile(greyProfile, grey.c_str()));
  cmsCloseProfile(greyProfile);
  cmsFreeToneCurve(gamma);
  const std::string srgb = WriteSrgbProfile();
  const std::string rgbProfile = test::CorpusFile("libjpeg-turbo-testimages/test3.icc");
  const std::string greyJpeg = m_dir.File("grey8.jpg"), grey16 = m_dir.File("grey16.png");
  const std::string rgb16 = m_dir.File("rgb16.png");
  ASSERT_TRUE(Shell("convert -size 96x64 gradient:black-white -colorspace gray -depth 8 -quality 95 '" + greyJpeg + "'"));
  ASSERT_TRUE(Shell("convert -size 96x64 gradient:black-white -colorspace gray -depth 16 '" + grey16 + "'"));
  ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + grey + "' '" + greyJpeg + "' '" + grey16 + "'"));
  ASSERT_TRUE(Shell("convert -size 96x64 gradient:'#2050c0-#e0a040' -depth 16 '" + rgb16 + "'"));
  ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + rgbProfile + "' '" + rgb16 + "'"));

  auto decode = [](const std::string& path) {
    return *test::DecodePpmFromCommand("convert '" + path + "' -depth 8 ppm:- 2>/dev/null");
  };
  for (const std::string& source : {greyJpeg, grey16}) {
    const auto inSrgb = test::DecodePpmFromCommand("convert '" + source + "' -profile '" + srgb + "' -depth 8 ppm:-");
    ASSERT_TRUE(inSrgb);
    ASSERT_GT(WorstDifference(decode(source), *inSrgb), 10) << "the profile must change the tones";
    for (const int format : {kJpg, kPng, kTif, kBmp}) {
      SCOPED_TRACE(source + " to " + OutputExtensionOf(format));
      const std::string out = Convert(source, format);
      // ImageMagick transforms at 16 bits, we at 8.
      EXPECT_LE(WorstDifference(decode(out), *inSrgb), format == kJpg ? 3 : 2);
      EXPECT_EQ(ExifTool(out).count("ProfileDescription"), 0u);
    }
  }
  // The dry run says so.
  InputList list;
  list.AddFile(greyJpeg);
  m_vars.OutputFormat = kJpg;
  const std::vector<DryRunRow> planned = PlanDryRun(list, m_vars);
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_NE(std::find(planned[0].warnings.begin(), planned[0].warnings.end(), "metadata dropped (ICC profile)"),
            planned[0].warnings.end());

  const auto inSrgb = test::DecodePpmFromCommand("convert '" + rgb16 + "' -profile '" + srgb + "' -depth 8 ppm:-");
  ASSERT_TRUE(inSrgb);
  EXPECT_LE(WorstDifference(decode(Convert(rgb16, kBmp)), *inSrgb), 4);
  const std::string kept = Convert(rgb16, kPng);
  EXPECT_LE(WorstDifference(decode(kept), decode(rgb16)), 1);
  EXPECT_EQ(ExifTool(kept)["ProfileDescription"], "Test profile, not suitable for real use");
}

// Adobe's inverted CMYK JPEG and CMYK TIFFs (strips and tiles, 8 and 16
// bits) with a CMYK profile go through the profile, as ImageMagick and lcms2's
// jpgicc and tificc show them; the output is then plain sRGB.
TEST_F(PhotoOutput, ProfiledCmykGoesThroughItsProfile) {
  const std::string profile = test::CorpusFile("libjpeg-turbo-testimages/test1.icc");
  const std::string jpeg = m_dir.File("cmyk.jpg");
  fs::copy_file(test::CorpusFile("pillow/pil_sample_cmyk.jpg"), jpeg);
  ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + profile + "' '" + jpeg + "'"));
  const std::string jpgicc = m_dir.File("jpgicc.jpg");
  ASSERT_TRUE(Shell("jpgicc -q100 '" + jpeg + "' '" + jpgicc + "'"));
  const auto jpegLcms = test::DecodePpmFromCommand("djpeg -ppm '" + jpgicc + "'");
  ASSERT_TRUE(jpegLcms);

  struct Tiff {
    const char* name;
    const char* options;
  };
  std::vector<std::pair<std::string, test::RgbImage>> inputs{{jpeg, *jpegLcms}};
  for (const Tiff t : {Tiff{"strips8.tif", "-depth 8 -compress lzw"},
                       Tiff{"tiles8.tif", "-depth 8 -define tiff:tile-geometry=32x32 -compress lzw"},
                       Tiff{"strips16.tif", "-depth 16 -compress zip"},
                       Tiff{"tiles16.tif", "-depth 16 -define tiff:tile-geometry=64x48 -compress none"}}) {
    const std::string tiff = m_dir.File(t.name);
    ASSERT_TRUE(Shell("convert '" + jpeg + "' +profile '*' " + t.options + " '" + tiff + "'"));
    ASSERT_EQ(ExifTool(tiff)["PhotometricInterpretation"], "5");
    ASSERT_TRUE(Shell("exiftool -overwrite_original '-ICC_Profile<=" + profile + "' '" + tiff + "'"));
    const std::string tificc = m_dir.File(std::string("lcms-") + t.name);
    ASSERT_TRUE(Shell("tificc '" + tiff + "' '" + tificc + "'"));
    const auto lcms = test::DecodePpmFromCommand("convert '" + tificc + "' -depth 8 ppm:-");
    ASSERT_TRUE(lcms);
    inputs.emplace_back(tiff, *lcms);
  }
  const std::string srgb = WriteSrgbProfile();
  for (const auto& [input, lcmsReference] : inputs) {
    SCOPED_TRACE(input);
    const auto reference =
        test::DecodePpmFromCommand("convert '" + input + "' -profile '" + srgb + "' -depth 8 ppm:-");
    ASSERT_TRUE(reference);
    const std::string out = Convert(input, kPng);
    const auto ours = test::DecodePpmFromCommand("convert '" + out + "' -depth 8 ppm:-");
    ASSERT_TRUE(ours);
    EXPECT_LE(WorstDifference(*ours, *reference), 6);
    // jpgicc goes through a JPEG again; tificc writes what lcms2 gives.
    EXPECT_LE(WorstDifference(*ours, lcmsReference), input == jpeg ? 12 : 1);
    EXPECT_EQ(ExifTool(out).count("ProfileDescription"), 0u);
  }
}

// Public files with a colour profile and EXIF: image-webp's and libavif's
// photos (with XMP too), and the JPEG XL conformance file stored at
// orientation 5 with a profile of its own. Each keeps its profile and camera,
// its EXIF says orientation 1, and its pixels are its reference decoder's.
TEST_F(PhotoOutput, PublicContainerFilesKeepProfileAndExif) {
  struct File {
    const char* path;
    const char* decoder;  // the tool and what it wants before the PNG it writes
    const char* beforeOutput;
    int width, height;
    const char* profile;
    const char* make;
  };
  const File files[] = {
      {"webp-image-webp/images/regression/tiny.webp", "dwebp -quiet", "-o", 10, 7, "sRGB-elle-V2-srgbtrc.icc",
       "Canon"},
      {"avif-libavif/paris_icc_exif_xmp.avif", "avifdec", "", 403, 302, "sRGB IEC61966-2.1", "Google"},
      {"jxl-conformance/testcases/bench_oriented_brg/input.jxl", "djxl --bits_per_sample=8", "", 606, 500, "BRG",
       ""},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    const std::string input = m_dir.File(fs::path(f.path).filename().string());
    fs::copy_file(test::CorpusFile(f.path), input, fs::copy_options::overwrite_existing);
    const std::string decoded = m_dir.File("reference.png");
    const std::string command =
        std::string(f.decoder) + " '" + input + "' " + f.beforeOutput + " '" + decoded + "'";
    ASSERT_TRUE(Shell(command)) << command;
    const auto reference = test::DecodePpmFromCommand("convert '" + decoded + "' -depth 8 ppm:-");
    const std::string out = Convert(input, kPng);
    const auto ours = test::DecodePpmFromCommand("convert '" + out + "' -depth 8 ppm:-");
    ASSERT_TRUE(reference && ours);
    EXPECT_EQ(ours->width, f.width);
    EXPECT_EQ(ours->height, f.height);
    EXPECT_EQ(WorstDifference(*ours, *reference), 0);
    auto tags = ExifTool(out);
    EXPECT_EQ(tags["ProfileDescription"], f.profile);
    EXPECT_EQ(tags["Orientation"], "1");
    if (*f.make) {
      EXPECT_EQ(tags["Make"], f.make);
    }
  }
}

// Public files with odd metadata (broken IFD offsets, several APP1 blocks,
// wrong types, a large profile) convert like any other, into JPEG, PNG, TIFF,
// WebP and JPEG XL, each of which carries it.
TEST_F(PhotoOutput, OddMetadataNeverStopsARun) {
  const char* files[] = {"pillow/broken_exif_dpi.jpg", "pillow/empty_gps_ifd.jpg", "pillow/exif-ifd-offset.jpg",
                         "pillow/invalid-exif.jpg", "pillow/multiple_exif.jpg",
                         "pillow/truncated_exif_dpi.jpg", "pillow/exif_typeerror.jpg", "pillow/icc_profile_big.jpg",
                         "pillow/iptc.jpg", "pillow/hopper.iccprofile.tif", "pillow/exif_imagemagick_orientation.png"};
  for (const char* file : files) {
    const std::string input = m_dir.File(fs::path(file).filename().string());
    fs::copy_file(test::CorpusFile(file), input, fs::copy_options::overwrite_existing);
    for (int format : {kJpg, kPng, kTif, kWebp, kJxl}) {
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
    // A JPEG XL profile lives inside the code stream, where djxl finds it and exiftool does not.
    const bool jxlProfile = fs::path(path).extension() == ".jxl" &&
                            !ProfileDescriptionOf(path, m_dir.File("scratch.icc")).empty();
    for (const Block& block : blocks) {
      if (jxlProfile && std::string(block.name) == "ICC profile") {
        names.push_back(block.name);
        continue;
      }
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
