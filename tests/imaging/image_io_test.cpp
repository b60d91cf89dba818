#include "imaging/image_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/format_detect.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::TempDir;

struct SaveCase {
  const char* name;
  TImgPixelFormat source;
  const char* extension;
  TImgPixelFormat viewAfter;  // what the attached image holds after the write
  int fileType;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveByExtension : public ::testing::TestWithParam<SaveCase> {};

// The extension picks the writer; the JPEG, PCX and Targa entries widen the
// attached image itself to 24 bits first (except a bilevel one), the others
// hand it over as it is. Detection of the written file confirms the writer.
TEST_P(SaveByExtension, PicksTheWriterAndPreparesTheImage) {
  const SaveCase& c = GetParam();
  TempDir dir;
  TImgBitmap image;
  if (c.source == pf1g) {
    test::MakeChecker(image, 21, 9, 3, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    ASSERT_TRUE(image.ConvertToPixelFormat(pf1g));
  } else {
    test::MakeGradient(image, 21, 9, c.source);
  }
  ASSERT_EQ(image.PixelFormat(), c.source);
  TImgIO io(&image);
  const std::string path = dir.File(std::string("out") + c.extension);
  Status status = io.SaveImageFile(path);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(image.PixelFormat(), c.viewAfter);
  EXPECT_EQ(io.Params.FileName, path);
  EXPECT_EQ(io.Params.FileType, c.fileType);
  EXPECT_EQ(io.Aborting, 0);
  EXPECT_EQ(DetectFileFormat(path, true), c.fileType);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveByExtension,
    ::testing::Values(SaveCase{"GreyToJpeg", pf8g, ".jpg", pf24RGB, 3},
                      SaveCase{"GreyToJpe", pf8g, ".JPE", pf24RGB, 3},
                      SaveCase{"GreyToPcx", pf8g, ".pcx", pf24RGB, 4},
                      SaveCase{"IndexedToTarga", pf8p, ".targa", pf24RGB, 11},
                      SaveCase{"FourBytesToTga", pf32RGB, ".tga", pf24RGB, 11},
                      SaveCase{"BilevelToJpegStaysBilevel", pf1g, ".jpeg", pf1g, 3},
                      SaveCase{"BilevelToPcxStaysBilevel", pf1g, ".pcx", pf1g, 4},
                      SaveCase{"GreyToPngUnchanged", pf8g, ".png", pf8g, 8},
                      SaveCase{"GreyToBmpUnchanged", pf8g, ".dib", pf8g, 5},
                      SaveCase{"IndexedToGifUnchanged", pf8p, ".gif", pf8p, 2},
                      SaveCase{"GreyToTiffUnchanged", pf8g, ".tif", pf8g, 1},
                      SaveCase{"BilevelToFaxUnchanged", pf1g, ".fax", pf1g, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageIoSave, ExtensionWithoutWriterWritesNothing) {
  TempDir dir;
  TImgBitmap image;
  test::MakeGradient(image, 8, 8, pf8g);
  TImgIO io(&image);
  for (const char* name : {"out.xyz", "out.ico", "out.wmf", "out.xif", "noextension"}) {
    const std::string path = dir.File(name);
    Status status = io.SaveImageFile(path);
    ASSERT_FALSE(status) << name;
    EXPECT_EQ(status.error().code, ErrorCode::UnknownFormat) << name;
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
    EXPECT_EQ(image.PixelFormat(), pf8g) << name;
  }
}

TEST(ImageIoSave, PathThatCannotBeCreatedFailsAndSetsTheAbortFlag) {
  TempDir dir;
  TImgBitmap image;
  test::MakeGradient(image, 8, 8);
  TImgIO io(&image);
  const std::string path = dir.File("missing/out.png");
  Status status = io.SaveImageFile(path);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Io);
  EXPECT_NE(io.Aborting, 0);
  EXPECT_EQ(io.Params.FileName, path);
  EXPECT_EQ(io.Params.FileType, 8);
}

// A full disk is named as the system names it, whichever writer meets it:
// the writers' own checks (an image larger than the write buffer) and the
// final flush (a small one).
TEST(ImageIoSave, FullDiskErrorNamesItsCause) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (int side : {700, 4}) {
    for (const char* extension : {".bmp", ".jpg", ".png", ".tif", ".gif", ".pcx", ".tga"}) {
      TImgBitmap image;
      test::MakePhotoLike(image, side, side);
      TImgIO io(&image);
      io.Params.PNG_Compression = 0;
      io.Params.JPEG_Quality = 100;
      FileByteWriter out;
      ASSERT_TRUE(out.Open("/dev/full"));
      Status status = io.SaveImageStream(out, std::string("out") + extension);
      if (status) status = out.Close() ? Ok() : Status(MakeError(ErrorCode::Io, WriteErrorText(out)));
      ASSERT_FALSE(status) << extension << " " << side;
      EXPECT_NE(status.error().message.find(std::strerror(ENOSPC)), std::string::npos)
          << extension << " " << side << ": " << status.error().message;
    }
  }
}

TEST(ImageIoSave, ProgressReachesTheCallerAndTheAbortFlagStopsTheWrite) {
  TempDir dir;
  TImgBitmap image;
  test::MakePhotoLike(image, 64, 64);
  TImgIO io(&image);
  std::vector<int> reported;
  io.Progress.Callback = [&](int percent) { reported.push_back(percent); };
  ASSERT_TRUE(io.SaveImageFile(dir.File("whole.bmp")));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0);
  EXPECT_GE(reported.back(), 98);

  // A flag left set by an earlier write does not stop the next one; a flag
  // raised during this write does.
  io.Progress.Callback = [&](int percent) {
    if (percent >= 50) io.Aborting = 1;
  };
  Status status = io.SaveImageFile(dir.File("stopped.bmp"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
  EXPECT_NE(io.Aborting, 0);
  io.Progress.Callback = nullptr;
  EXPECT_TRUE(io.SaveImageFile(dir.File("again.bmp")));
  EXPECT_EQ(io.Aborting, 0);
}

// Reads clear the metadata but keep the encoder settings that no reader
// sets; a file that cannot be read leaves those and the wanted size as they
// were, with FileType 0 and FileName.
TEST(ImageIoParams, ReadsClearMetadataAndKeepEncoderSettings) {
  TempDir dir;
  TImgBitmap source;
  test::MakeGradient(source, 13, 7);
  TImgIO writer(&source);
  const std::string bmp = dir.File("image.bmp");
  ASSERT_TRUE(writer.SaveImageFile(bmp));
  const std::string garbage = dir.File("garbage.png");
  test::WriteFileBytes(garbage, std::string(300, 'x'));

  TImgBitmap target;
  TImgIO io(&target);
  io.Params.JPEG_Quality = 33;
  io.Params.PNG_Compression = 2;
  io.Params.GIF_Comments = {"left over"};
  io.Params.IccProfile = {1, 2, 3};
  ASSERT_TRUE(io.LoadFileParams(bmp));
  EXPECT_EQ(io.Params.FileType, 5);
  EXPECT_EQ(io.Params.FileName, bmp);
  EXPECT_EQ(io.Params.Width, 13);
  EXPECT_EQ(io.Params.Height, 7);
  EXPECT_TRUE(io.Params.GIF_Comments.empty());
  EXPECT_TRUE(io.Params.IccProfile.empty());
  EXPECT_EQ(io.Params.JPEG_Quality, 33);
  EXPECT_EQ(io.Params.PNG_Compression, 2);
  EXPECT_TRUE(target.IsEmpty()) << "parameters only: no pixels";

  EXPECT_FALSE(io.LoadFileParams(garbage));
  EXPECT_EQ(io.Params.FileType, 0);
  EXPECT_EQ(io.Params.FileName, garbage);
  EXPECT_EQ(io.Params.Width, 13);
  EXPECT_EQ(io.Params.JPEG_Quality, 33);

  EXPECT_FALSE(io.LoadFileParams(dir.File("absent.bmp")));
  EXPECT_EQ(io.Params.FileType, 0);
  EXPECT_EQ(io.Params.FileName, dir.File("absent.bmp"));

  io.Params.GIF_Comments = {"left over"};
  ASSERT_TRUE(io.LoadImageFile(bmp));
  EXPECT_EQ(io.Params.FileType, 5);
  EXPECT_EQ(io.Params.FileName, bmp);
  EXPECT_TRUE(io.Params.GIF_Comments.empty());
  EXPECT_EQ(io.Params.JPEG_Quality, 33);
  EXPECT_EQ(target.Width(), 13);
}

}  // namespace
}  // namespace rasterra

namespace rasterra {
namespace {

// A file is read by what it holds when its bytes carry another readable
// format's signature; the note says what was found.
TEST(ImageIoLoad, ContentOverridesAMisleadingExtension) {
  test::TempDir dir;
  TImgBitmap source;
  test::MakeGradient(source, 9, 5);
  TImgIO writer(&source);
  struct Case {
    const char* written;
    const char* renamed;
    int fileType;
    const char* found;
  } cases[] = {{"a.png", "a.jpg", 8, "Portable Network Graphics"},
               {"b.jpg", "b.bmp", 3, "JPEG Bitmap"},
               {"c.bmp", "c.tif", 5, "Windows Bitmap"},
               {"d.gif", "d.pcx", 2, "CompuServe Bitmap"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(writer.SaveImageFile(dir.File(c.written)));
    std::filesystem::rename(dir.File(c.written), dir.File(c.renamed));
    TImgBitmap target;
    TImgIO io(&target);
    Status status = io.LoadImageFile(dir.File(c.renamed));
    ASSERT_TRUE(status) << c.renamed << ": " << status.error().message;
    EXPECT_EQ(target.Width(), 9) << c.renamed;
    EXPECT_EQ(io.Params.FileType, c.fileType) << c.renamed;
    EXPECT_NE(io.ReadNote().find(std::string("the content is ") + c.found), std::string::npos) << io.ReadNote();
  }
  // A file whose content agrees with its extension gets no note.
  TImgBitmap target;
  TImgIO io(&target);
  ASSERT_TRUE(writer.SaveImageFile(dir.File("e.png")));
  ASSERT_TRUE(io.LoadImageFile(dir.File("e.png")));
  EXPECT_TRUE(io.ReadNote().empty());
}

// Every read starts from the defaults for what its file does not say: a
// file without a resolution reads as 300 dpi after one that had 72.
TEST(ImageIoLoad, FieldsTheFileDoesNotSetStartFromTheirDefaults) {
  test::TempDir dir;
  TImgBitmap source;
  test::MakeGradient(source, 6, 4);
  TImgIO writer(&source);
  writer.Params.DpiX = writer.Params.DpiY = 72;
  ASSERT_TRUE(writer.SaveImageFile(dir.File("with72.png")));
  // PNM carries no resolution.
  ASSERT_TRUE(writer.SaveImageFile(dir.File("with72.bmp")));
  const std::string pnm = dir.File("plain.ppm");
  test::WriteFileBytes(pnm, std::string("P6\n2 1\n255\n") + std::string(6, '\x40'));

  TImgBitmap target;
  TImgIO io(&target);
  ASSERT_TRUE(io.LoadImageFile(dir.File("with72.png")));
  EXPECT_EQ(io.Params.DpiX, 72);
  io.Params.GIF_Transparent = true;  // as a GIF read would leave it
  ASSERT_TRUE(io.LoadImageFile(pnm));
  EXPECT_EQ(io.Params.DpiX, kDefaultDpi);
  EXPECT_EQ(io.Params.DpiY, kDefaultDpi);
  EXPECT_FALSE(io.Params.GIF_Transparent);
  ASSERT_TRUE(io.LoadImageFile(dir.File("with72.bmp")));
  io.Params.GIF_Transparent = true;
  ASSERT_TRUE(io.LoadFileParams(pnm));
  EXPECT_EQ(io.Params.DpiX, kDefaultDpi);
  EXPECT_FALSE(io.Params.GIF_Transparent);
}

}  // namespace
}  // namespace rasterra
