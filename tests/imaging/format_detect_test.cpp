/*
 * Tests format detection both from leading bytes and from files. Small builders assemble minimal
 * TIFF, Targa and icon headers byte by byte. The parameterised table feeds each buffer to
 * DetectFormatFromContent, often in pairs that sit just above and just below a minimum length, or
 * that differ in a single header field. The file tests write bytes into a temporary directory and
 * check how DetectFileFormat combines content with the file name. With verification on, the
 * extension must agree with the content, and it can also choose between related codes.
 */
#include "imaging/format_detect.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/io_params.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// resize pads with zero bytes, so size alone sets each case's total length and with it each
// minimum-size boundary.
std::string Padded(std::string head, std::size_t size) {
  head.resize(size, '\0');
  return head;
}

// Little-endian writers: Le16(0x1234) gives byte 0x34 then 0x12, and Le32 puts the low 16 bits
// first. Le16 expects v to fit in 16 bits.
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A little TIFF whose first directory holds the given (tag, type, count, value) entries.
std::string TiffWithTags(const std::vector<std::array<unsigned, 4>>& entries, std::size_t size = 200) {
  // The header is II, 42, then offset 8, so the directory and its entry count start right after
  // the eight header bytes. Each entry takes 12 bytes, and a zero next-directory offset ends the
  // chain.
  std::string t = "II" + Le16(42) + Le32(8) + Le16(static_cast<unsigned>(entries.size()));
  // Each value is written as 32 bits little-endian, so a small value lands in the field's first
  // two bytes.
  for (const auto& e : entries) t += Le16(e[0]) + Le16(e[1]) + Le32(e[2]) + Le32(e[3]);
  t += Le32(0);
  return Padded(t, size);
}

// The same little directory in Motorola byte order.
std::string BigEndianTiffWithSize(unsigned width, unsigned height) {
  auto be16 = [](unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
  auto be32 = [&](unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  std::string t = "MM" + be16(42) + be32(8) + be16(2);
  // Big-endian short values sit in the first two bytes of the four-byte value field, followed by
  // two zero bytes. Here 256 carries the width and 257 the height.
  t += be16(256) + be16(3) + be32(1) + be16(width) + be16(0);
  t += be16(257) + be16(3) + be32(1) + be16(height) + be16(0);
  t += be32(0);
  return Padded(t, 200);
}

// An 18-byte header with map type at byte 1, image type at 2 and depth at 16. It is padded to 18 +
// 4*3*4 = 66 bytes, enough for the 4 x 3 pixels at up to four bytes each.
std::string Targa(unsigned char type, unsigned char depth, unsigned char mapType = 0) {
  std::string t(18, '\0');
  t[1] = static_cast<char>(mapType);
  t[2] = static_cast<char>(type);
  t[12] = 4;  // width 4
  t[14] = 3;  // height 3
  t[16] = static_cast<char>(depth);
  return Padded(t, 18 + 4 * 3 * 4);
}

// Six header bytes carry the type and a count of one, then one 16-byte entry whose last field, 22
// = 6 + 16, points just past the entry. Padding to 62 = 22 + 40 bytes then covers the 40 the entry
// declares.
std::string Icon(unsigned type) {
  std::string d = Le16(0) + Le16(type) + Le16(1);
  d += std::string{16, 16, 0, 0} + Le16(1) + Le16(32) + Le32(40) + Le32(22);
  return Padded(d, 62);
}

// expected is the ft code the detector must return for bytes.
struct ContentCase {
  const char* name;
  std::string bytes;
  int expected;
};

class ContentDetection : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ContentDetection, FindsFormat) {
  const ContentCase& c = GetParam();
  EXPECT_EQ(DetectFormatFromContent(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
            c.expected);
}

const std::string kJpegStart("\xFF\xD8\xFF\xE0", 4);

// Strings with embedded zero bytes get an explicit length, since the C-string constructor would
// stop at the first zero. Most pairs mark where detection cuts off: JFIF text needs 13 bytes, GIF
// 14, BMP 15, a PCX header 129, and PNG more than 8. A JPEG start marker is found at offset 149
// but not at 150.
INSTANTIATE_TEST_SUITE_P(
    Signatures, ContentDetection,
    ::testing::Values(
        ContentCase{"jfif_text", Padded(std::string("JFIF\0", 5), 13), ftJPEG},
        ContentCase{"jfif_text_too_small", Padded(std::string("JFIF\0", 5), 12), ftUnknown},
        ContentCase{"gif", Padded("GIF89a", 14), ftGIF},
        ContentCase{"gif_too_small", Padded("GIF89a", 13), ftUnknown},
        ContentCase{"pcx2_text", Padded(std::string("PCX2\0", 5), 13), ftPCX},
        ContentCase{"pcx_text", Padded(std::string("PCX\0", 4), 5), ftPCX},
        ContentCase{"bmp", Padded("BM", 15), ftBMP},
        ContentCase{"bmp_14_bytes", Padded("BM", 14), ftUnknown},
        ContentCase{"pcx_header", Padded(std::string("\x0A\x05\x01\x08", 4), 129), ftPCX},
        ContentCase{"pcx_header_128_bytes", Padded(std::string("\x0A\x05\x01\x08", 4), 128), ftUnknown},
        ContentCase{"pcx_header_bad_version", Padded(std::string("\x0A\x06\x01\x08", 4), 129), ftUnknown},
        ContentCase{"tiff_text", Padded(std::string("TIFF\0", 5), 13), ftTIFF},
        ContentCase{"tiff", TiffWithTags({{256, 3, 1, 4}, {257, 3, 1, 4}}), ftTIFF},
        ContentCase{"tiff_text_too_small", Padded(std::string("TIFF\0", 5), 12), ftUnknown},
        ContentCase{"tiff_without_length", TiffWithTags({{256, 3, 1, 4}}), ftUnknown},
        ContentCase{"tiff_big_endian", BigEndianTiffWithSize(4, 3), ftTIFF},
        ContentCase{"tiff_directory_past_the_end", Padded("II" + Le16(42) + Le32(190), 200), ftUnknown},
        ContentCase{"hd_photo",
                    TiffWithTags({{48129, 4, 1, 0}, {48256, 4, 1, 0}, {48257, 4, 1, 0}, {48320, 4, 1, 0},
                                  {48321, 4, 1, 0}}),
                    ftHDP},
        ContentCase{"raw_dng", TiffWithTags({{256, 3, 1, 4}, {257, 3, 1, 4}, {50706, 1, 4, 0x00000401}}), ftRAW},
        ContentCase{"raw_photometric", TiffWithTags({{256, 3, 1, 4}, {257, 3, 1, 4}, {262, 3, 1, 32803}}), ftRAW},
        ContentCase{"raw_small_preview",
                    TiffWithTags({{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 0}, {37398, 1, 4, 0}}), ftRAW},
        ContentCase{"png", Padded(std::string("\x89PNG\x00\x00\x00\x00", 8), 9), ftPNG},
        ContentCase{"png_8_bytes", std::string("\x89PNG\r\n\x1A\n", 8), ftUnknown},
        ContentCase{"dicom", Padded(std::string(128, '\0') + "DICM", 200), ftDICOM},
        ContentCase{"icon", Icon(1), ftICO},
        ContentCase{"cursor", Icon(2), ftCUR},
        ContentCase{"targa_rgb", Targa(2, 24), ftTGA},
        ContentCase{"targa_rle_mapped", Targa(9, 8, 1), ftTGA},
        ContentCase{"targa_bad_depth", Targa(2, 12), ftUnknown},
        ContentCase{"targa_bad_map_type", Targa(2, 24, 2), ftUnknown},
        ContentCase{"pgm_not_targa", Padded("P5\n4 3\n255\n", 80), ftPXM},
        ContentCase{"ppm_comment", Padded("P6#c\n4 3\n255\n", 80), ftPXM},
        ContentCase{"pbm_text", Padded("P1\n2 2\n0 1 1 0\n", 30), ftPXM},
        ContentCase{"jp2", Padded(std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), 40), ftJP2},
        ContentCase{"j2k", Padded(std::string("\xFF\x4F\xFF\x51", 4), 40), ftJ2K},
        ContentCase{"avi", Padded(std::string("RIFF\0\0\0\0AVI ", 12), 40), ftAVI},
        ContentCase{"dcx", Padded(Le32(987654321), 40), ftDCX},
        ContentCase{"wmf_placeable", Padded(std::string("\xD7\xCD\xC6\x9A", 4), 60), ftWMF},
        ContentCase{"wmf_standard", Padded(Le16(1) + Le16(9) + Le16(0x0300), 40), ftWMF},
        ContentCase{"emf", Padded(Le32(1) + std::string(36, '\0') + " EMF", 100), ftEMF},
        ContentCase{"psd", Padded("8BPS" + std::string("\0\x01", 2), 40), ftPSD},
        ContentCase{"raw_fuji", Padded("FUJIFILMCCD-RAW 0201", 100), ftRAW},
        ContentCase{"raw_canon_crw", Padded(std::string("II\x1A\0\0\0HEAPCCDR", 14), 100), ftRAW},
        ContentCase{"raw_olympus_orf", Padded("IIRO" + Le32(8), 100), ftRAW},
        ContentCase{"raw_panasonic_rw2", Padded(std::string("IIU\0", 4) + Le32(8), 100), ftRAW},
        ContentCase{"webp_lossy", Padded(std::string("RIFF\0\0\0\0WEBPVP8 ", 16), 40), ftWEBP},
        ContentCase{"webp_extended", Padded(std::string("RIFF\0\0\0\0WEBPVP8X", 16), 40), ftWEBP},
        ContentCase{"riff_other_chunk", Padded(std::string("RIFF\0\0\0\0WEBPJUNK", 16), 40), ftUnknown},
        ContentCase{"avif_major", Padded(std::string("\0\0\0\x1C" "ftypavif\0\0\0\0mif1miaf", 24), 40), ftAVIF},
        ContentCase{"avif_compatible", Padded(std::string("\0\0\0\x18" "ftypmif1\0\0\0\0avif", 20), 40), ftAVIF},
        ContentCase{"heic", Padded(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1", 20), 40), ftHEIF},
        ContentCase{"heif_generic", Padded(std::string("\0\0\0\x14" "ftypmif1\0\0\0\0", 16), 40), ftHEIF},
        ContentCase{"canon_cr3", Padded(std::string("\0\0\0\x18" "ftypcrx \0\0\0\x01crx ", 20), 40), ftRAW},
        ContentCase{"mp4_not_image", Padded(std::string("\0\0\0\x18" "ftypisom\0\0\0\0mp41", 20), 40), ftUnknown},
        ContentCase{"jxl_codestream", Padded(std::string("\xFF\x0A\xFA\x01", 4), 40), ftJXL},
        ContentCase{"jxl_container", Padded(std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), 40), ftJXL},
        ContentCase{"jpeg_at_0", Padded(kJpegStart, 20), ftJPEG},
        ContentCase{"jpeg_at_149", Padded(std::string(149, 'x') + kJpegStart, 200), ftJPEG},
        ContentCase{"jpeg_at_150", Padded(std::string(150, 'x') + kJpegStart, 200), ftUnknown},
        ContentCase{"empty", std::string(), ftUnknown},
        ContentCase{"text", Padded("hello world", 300), ftUnknown}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// Writes each case's bytes under a name in a temporary directory owned by the fixture, so every
// file lasts only as long as its test.
class DetectFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = m_dir.File(name);
    test::WriteFileBytes(path, bytes);
    return path;
  }
  test::TempDir m_dir;
};

// The second argument turns on verification against the extension. JPEG bytes under .png or the
// unknown .xyz then give ftUnknown, while a matching .JPG passes whatever its case. With
// verification off, or with no extension, the content alone decides.
TEST_F(DetectFile, VerificationFollowsExtension) {
  std::string jpeg = Padded(kJpegStart, 100);
  std::string asPng = Write("photo.png", jpeg);
  EXPECT_EQ(DetectFileFormat(asPng, false), ftJPEG);
  EXPECT_EQ(DetectFileFormat(asPng, true), ftUnknown);
  EXPECT_EQ(DetectFileFormat(Write("photo.JPG", jpeg), true), ftJPEG);
  EXPECT_EQ(DetectFileFormat(Write("photo.xyz", jpeg), true), ftUnknown);
  EXPECT_EQ(DetectFileFormat(Write("photo", jpeg), false), ftJPEG);
}

// By content alone the bytes are an icon, but with verification a .cur name turns the same bytes
// into ftCUR.
TEST_F(DetectFile, IconContentTakesTheExtensionsCode) {
  EXPECT_EQ(DetectFileFormat(Write("icon.cur", Icon(1)), true), ftCUR);
  EXPECT_EQ(DetectFileFormat(Write("icon.ico", Icon(1)), true), ftICO);
  EXPECT_EQ(DetectFileFormat(Write("icon.cur", Icon(1)), false), ftICO);
}

// Verified TIFF content reports ftRAW under .nef and ftTIFF under .tif.
TEST_F(DetectFile, TiffNamedAsCameraRawIsRaw) {
  std::string tiff = TiffWithTags({{256, 3, 1, 4}, {257, 3, 1, 4}});
  EXPECT_EQ(DetectFileFormat(Write("shot.nef", tiff), true), ftRAW);
  EXPECT_EQ(DetectFileFormat(Write("shot.tif", tiff), true), ftTIFF);
}

// An empty path, a file that does not exist and an empty file all give ftUnknown.
TEST_F(DetectFile, MissingOrEmptyPathIsUnknown) {
  EXPECT_EQ(DetectFileFormat("", false), ftUnknown);
  EXPECT_EQ(DetectFileFormat(m_dir.File("absent.jpg"), false), ftUnknown);
  EXPECT_EQ(DetectFileFormat(Write("empty.jpg", ""), false), ftUnknown);
}

}  // namespace
}  // namespace rasterra
