/*
 * Pins the built-in format table and the lookups built on it: the codes in registration order,
 * extension lookups for readers and writers, and the text produced for a file's type and colour
 * depth. Extension matching uses the last path component and ignores case. Table, reader and
 * writer lookups can disagree on one extension, as the .win, .avi and .xif cases show.
 */
#include "imaging/format_registry.h"

#include <gtest/gtest.h>

#include "imaging/format_text.h"

namespace rasterra {
namespace {

// Compares the whole sequence, so both the set of 29 codes and their order are fixed; 21 follows 5
// and 28 follows 8 rather than numeric order.
TEST(FormatRegistry, RegistrationOrderAndCodes) {
  std::vector<int> codes;
  for (const TImgFileFormatInfo& info : FormatRegistry()) codes.push_back(info.Code);
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 5, 21, 6, 7, 8, 28, 9, 10, 11, 12, 16, 13, 14, 17, 18, 19, 20,
                                     24, 25, 26, 27, 30, 31, 32, 33}));
  for (const TImgFileFormatInfo& info : FormatRegistry()) EXPECT_TRUE(info.BuiltIn);
}

struct ExtensionCase {
  const char* path;
  int code;
};

class ExtensionLookup : public ::testing::TestWithParam<ExtensionCase> {};

// A null result stands for code 0, so unmatched extensions are listed with 0.
TEST_P(ExtensionLookup, FindsEntry) {
  const TImgFileFormatInfo* info = FindFormatByExtension(GetParam().path);
  EXPECT_EQ(info ? info->Code : 0, GetParam().code) << GetParam().path;
}

// 'dir.png/x' has no extension because only the last component counts, while '.png' is taken as
// extension png. .win and .avi have no table entry even though the writer and reader lookups
// accept them.
INSTANTIATE_TEST_SUITE_P(Table, ExtensionLookup,
                         ::testing::Values(ExtensionCase{"a/b.tif", 1}, ExtensionCase{"x.G3F", 1},
                                           ExtensionCase{"x.xif", 1}, ExtensionCase{"x.jif", 3},
                                           ExtensionCase{"x.Jpeg", 3}, ExtensionCase{"x.rle", 5},
                                           ExtensionCase{"x.pix", 11}, ExtensionCase{"x.pbm", 12}, ExtensionCase{"x.pam", 12},
                                           ExtensionCase{"x.j2c", 14}, ExtensionCase{"x.v2", 28},
                                           ExtensionCase{"x.sr2", 20}, ExtensionCase{"x.win", 0},
                                           ExtensionCase{"x.avi", 0}, ExtensionCase{"x", 0},
                                           ExtensionCase{"dir.png/x", 0}, ExtensionCase{".png", 8},
                                           ExtensionCase{"x.WebP", 30}, ExtensionCase{"x.avifs", 31},
                                           ExtensionCase{"x.HEIC", 32}, ExtensionCase{"x.hif", 32},
                                           ExtensionCase{"x.jxl", 33}, ExtensionCase{"x.dng", 20},
                                           ExtensionCase{"x.CR3", 20}, ExtensionCase{"x.arw", 20},
                                           ExtensionCase{"x.rw2", 20}));

// The second argument admits video extensions such as avi and MPEG, which are refused without it.
// Image and fax extensions pass either way, and a name without an extension fails.
TEST(FormatRegistry, HasReaderForFile) {
  EXPECT_FALSE(HasReaderForFile("movie.avi", false));
  EXPECT_TRUE(HasReaderForFile("movie.avi", true));
  EXPECT_TRUE(HasReaderForFile("clip.MPEG", true));
  EXPECT_TRUE(HasReaderForFile("photo.PNG", false));
  EXPECT_TRUE(HasReaderForFile("fax.g3n", false));
  EXPECT_FALSE(HasReaderForFile("doc.pdf", false));
  EXPECT_FALSE(HasReaderForFile("noext", false));
}

// .win selects the Targa writer, code 11, though the table lookup finds nothing for it. .xif is a
// TIFF extension in the table (code 1) but gets writer code 0, as does .ico.
TEST(FormatRegistry, WriterByExtension) {
  EXPECT_EQ(FindWriterByExtension("a.TGA").code, 11);
  EXPECT_EQ(FindWriterByExtension("a.win").code, 11);
  EXPECT_TRUE(FindWriterByExtension("a.jpe").needs24Bit);
  EXPECT_TRUE(FindWriterByExtension("a.pcx").needs24Bit);
  EXPECT_FALSE(FindWriterByExtension("a.png").needs24Bit);
  EXPECT_EQ(FindWriterByExtension("a.g3f").code, 1);
  EXPECT_EQ(FindWriterByExtension("a.xif").code, 0);
  EXPECT_EQ(FindWriterByExtension("a.ico").code, 0);
  // The later output formats: the registry's entry names the writer the
  // extension selects.
  for (const char* name : {"a.webp", "a.avif", "a.jxl", "a.heic"}) {
    // For each of these extensions the writer entry must name the same code and the same function
    // as the table entry, and that function must be present.
    const WriterEntry entry = FindWriterByExtension(name);
    const TImgFileFormatInfo* info = FindFormatByExtension(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(entry.code, info->Code) << name;
    EXPECT_EQ(entry.writer, info->Writer) << name;
    EXPECT_NE(entry.writer, nullptr) << name;
  }
}

struct TypeTextCase {
  int fileType;
  int variant;  // the field that selects the suffix
  const char* expected;
};

class FileTypeTextTable : public ::testing::TestWithParam<TypeTextCase> {};

// One number fills every variant field at once, numeric fields directly and flags as variant == 1.
// A row therefore only names fileType and variant, and the type decides which field the text
// reads.
TEST_P(FileTypeTextTable, NameExtensionAndSuffix) {
  const TypeTextCase& c = GetParam();
  TImgIOParams p;
  p.FileType = c.fileType;
  p.TIFF_Compression = c.variant;
  p.JPEG_ColorSpace = c.variant;
  p.BMP_Version = c.variant;
  p.GIF_Interlaced = c.variant == 1;
  p.PNG_Interlaced = c.variant == 1;
  p.PCX_Compression = c.variant == 1;
  p.TGA_Compressed = c.variant == 1;
  p.J2000_ColorSpace = c.variant;
  EXPECT_EQ(FileTypeText(p), c.expected);
}

// Types 0 and 15 give empty text. TIFF compression 11 has no suffix, and neither do GIF and JPEG
// variant 0, while PCX shows Uncompressed only for 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FileTypeTextTable,
    ::testing::Values(TypeTextCase{0, 0, ""}, TypeTextCase{15, 0, ""},
                      TypeTextCase{1, 0, "TIFF Bitmap (TIFF) Uncompressed"},
                      TypeTextCase{1, 3, "TIFF Bitmap (TIFF) Group 3 Fax 2D"},
                      TypeTextCase{1, 8, "TIFF Bitmap (TIFF) PackBits RLE"},
                      TypeTextCase{1, 11, "TIFF Bitmap (TIFF)"},
                      TypeTextCase{2, 1, "CompuServe Bitmap (GIF) Interlaced"},
                      TypeTextCase{2, 0, "CompuServe Bitmap (GIF)"},
                      TypeTextCase{3, 2, "JPEG Bitmap (JPEG) YCbCr"}, TypeTextCase{3, 0, "JPEG Bitmap (JPEG)"},
                      TypeTextCase{3, 4, "JPEG Bitmap (JPEG) YCbCrK"},
                      TypeTextCase{4, 0, "PaintBrush (PCX) Uncompressed"}, TypeTextCase{4, 1, "PaintBrush (PCX)"},
                      TypeTextCase{5, 1, "Windows Bitmap (BMP) ver.3"},
                      TypeTextCase{5, 2, "Windows Bitmap (BMP) OS/2 v.1"},
                      TypeTextCase{8, 1, "Portable Network Graphics (PNG) Interlaced"},
                      TypeTextCase{11, 1, "Targa Bitmap (TARGA) Compressed"},
                      TypeTextCase{11, 0, "Targa Bitmap (TARGA) Uncompressed"},
                      TypeTextCase{13, 1, "JPEG2000 (JP2) RGB"},
                      TypeTextCase{14, 0, "JPEG2000 Code Stream (J2K) Gray level"},
                      TypeTextCase{12, 0, "Portable Pixmap, GrayMap, BitMap (PXM)"}));

// Depths 1 to 8 give 2 to the power of the depth, and 16, 24 and 32 have their own texts. Any
// other depth, 0, 12 and 48 here, reads Unknown.
TEST(FormatText, ColorCountText) {
  const std::pair<int, const char*> table[] = {{1, "2"},   {2, "4"},          {3, "8"},          {4, "16"},
                                               {5, "32"},  {6, "64"},         {7, "128"},        {8, "256"},
                                               {16, "65,536"}, {24, "16 Million"}, {32, "32 Million"},
                                               {0, "Unknown"}, {12, "Unknown"}, {48, "Unknown"}};
  for (const auto& [bits, text] : table) EXPECT_EQ(ColorCountText(bits), text) << bits;
}

}  // namespace
}  // namespace rasterra
