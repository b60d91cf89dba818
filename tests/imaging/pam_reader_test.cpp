// PAM files of every tuple type the PNM reader takes, at maxvals from 1 to
// 65535, made with netpbm from PngSuite images and read by their extension
// as a conversion reads them. ImageMagick's decode is the reference for the
// colours; for alpha it is netpbm's, as ImageMagick 6 turns alpha over at a
// maxval other than 255 and 65535.

#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/image_io.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

struct PamCase {
  const char* name;
  const char* command;  // netpbm commands that print the PAM; SRC and DIR stand for the folders
  const char* header;   // the tuple type and maxval the file must have
  bool alpha;
};

// ppmtopgm and pamdepth print classic PNM for some inputs: pamtopam makes P7 of it.
const PamCase kCases[] = {
    {"bw", "pngtopam SRC/basn2c08.png | ppmtopgm | pgmtopbm -threshold | pamtopam",
     "MAXVAL 1\nTUPLTYPE BLACKANDWHITE\n", false},
    {"bw_alpha",
     "pngtopam SRC/basn2c08.png | ppmtopgm | pgmtopbm -threshold | pamtopam > DIR/bw.pam && "
     "pngtopam SRC/basn0g08.png | pgmtopbm -threshold | pamtopam > DIR/mask.pam && "
     "pamstack -tupletype BLACKANDWHITE_ALPHA DIR/bw.pam DIR/mask.pam",
     "MAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\n", true},
    {"grey_1", "pngtopam SRC/basn0g08.png | pamdepth 1 | pamtopam",
     "MAXVAL 1\nTUPLTYPE GRAYSCALE\n", false},
    {"grey_7", "pngtopam SRC/basn0g08.png | pamdepth 7 | pamtopam", "MAXVAL 7\nTUPLTYPE GRAYSCALE\n", false},
    {"grey_255", "pngtopam SRC/basn0g08.png | pamtopam", "MAXVAL 255\nTUPLTYPE GRAYSCALE\n", false},
    {"grey_1000", "pngtopam SRC/basn0g16.png | pamdepth 1000 | pamtopam", "MAXVAL 1000\nTUPLTYPE GRAYSCALE\n", false},
    {"grey_65535", "pngtopam SRC/basn0g16.png | pamtopam", "MAXVAL 65535\nTUPLTYPE GRAYSCALE\n", false},
    {"grey_alpha_3", "pngtopam -alphapam SRC/basn4a08.png | pamdepth 3", "MAXVAL 3\nTUPLTYPE GRAYSCALE_ALPHA\n", true},
    {"grey_alpha_255", "pngtopam -alphapam SRC/basn4a08.png", "MAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n", true},
    {"grey_alpha_65535", "pngtopam -alphapam SRC/basn4a16.png", "MAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\n", true},
    {"rgb_31", "pngtopam SRC/basn2c08.png | pamdepth 31 | pamtopam", "MAXVAL 31\nTUPLTYPE RGB\n", false},
    {"rgb_255", "pngtopam SRC/basn2c08.png | pamtopam", "MAXVAL 255\nTUPLTYPE RGB\n", false},
    {"rgb_65535", "pngtopam SRC/basn2c16.png | pamtopam", "MAXVAL 65535\nTUPLTYPE RGB\n", false},
    {"rgb_alpha_100", "pngtopam -alphapam SRC/basn6a08.png | pamdepth 100", "MAXVAL 100\nTUPLTYPE RGB_ALPHA\n", true},
    {"rgb_alpha_255", "pngtopam -alphapam SRC/basn6a08.png", "MAXVAL 255\nTUPLTYPE RGB_ALPHA\n", true},
    {"rgb_alpha_65535", "pngtopam -alphapam SRC/basn6a16.png", "MAXVAL 65535\nTUPLTYPE RGB_ALPHA\n", true},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(PamReader, EveryTupleTypeAndMaxvalReadsAsImageMagickDecodesIt) {
  if (!test::MagickAvailable() || std::system("pamtopam -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick and netpbm are needed (Debian packages imagemagick, netpbm)";
  test::TempDir dir;
  const std::string source = test::CorpusFile("pngsuite");
  for (const PamCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".pam");
    const std::string command = Replaced(Replaced(c.command, "SRC", "'" + source + "'"), "DIR", "'" + dir.Path().string() + "'");
    ASSERT_EQ(std::system(("(" + command + ") > '" + path + "' 2>/dev/null").c_str()), 0) << command;
    ASSERT_NE(test::ReadFileBytes(path).find(c.header), std::string::npos) << test::ReadFileBytes(path).substr(0, 80);

    TImgBitmap bitmap;
    TImgIO io(&bitmap);
    const Status read = io.LoadImageFile(path);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(io.Params.FileType, ftPXM);
    const auto reference = test::MagickDecodeRgb(path);
    ASSERT_TRUE(reference);
    // Scaling a maxval other than 255 to 8 bits may round either way.
    EXPECT_TRUE(test::MatchesRgb(bitmap, *reference, 1));
    ASSERT_EQ(bitmap.HasAlphaChannel(), c.alpha);
    if (c.alpha) {
      const int alphaIndex = std::string(c.header).find("RGB") != std::string::npos ? 3 : 1;
      const auto alpha = test::DecodePpmFromCommand("pamchannel -tupletype GRAYSCALE -infile '" + path + "' " +
                                                    std::to_string(alphaIndex) + " | pamdepth 255 | pamtopnm | ppmtoppm 2>/dev/null");
      ASSERT_TRUE(alpha);
      const TImgBitmap& ours = *bitmap.AlphaChannelIfAny();
      ASSERT_EQ(ours.Width(), alpha->width);
      ASSERT_EQ(ours.Height(), alpha->height);
      int differing = 0;
      for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x) differing += std::abs(ours.ScanLine(y)[x] - alpha->At(x, y)[0]) > 1;
      EXPECT_EQ(differing, 0);
    }
  }
}

}  // namespace
}  // namespace rasterra
