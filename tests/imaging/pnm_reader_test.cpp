/*
 * Checks ReadPnmStream on inline PBM, PGM, PPM and PAM texts and on corpus files, all run through
 * the RunReader harness. The table tests compare the header values the reader writes into params,
 * the chosen pixel format, the alpha flag and the first sample values. Further tests check alpha
 * and channel order, native grey output, that plain and raw encodings of one picture agree, that
 * damaged headers or data are rejected, that a corruption sweep passes, and that an abort from the
 * progress callback ends with Cancelled.
 */
#include "imaging/readers/pnm_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::LoadBytes;
using test::RunReader;
using test::ToBytes;

// width, height, bits and samples are what the reader must put into params; format and alpha
// describe the bitmap it must produce.
struct PnmCase {
  const char* name;
  std::string file;
  int width, height, bits, samples;
  TImgPixelFormat format;
  bool alpha;
  // Expected top-left pixels as grey or red values, left to right, then row 1.
  std::vector<int> firstRed;
};

// Builds a string byte by byte so raw samples may contain zeros and values above 127.
std::string Raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class PnmFixtures : public ::testing::TestWithParam<PnmCase> {};

TEST_P(PnmFixtures, DecodesHeaderAndSamples) {
  const PnmCase& c = GetParam();
  TImgBitmap bitmap;
  TImgIOParams params;
  std::vector<std::uint8_t> bytes = ToBytes(c.file);
  // The first run, with the extra true argument, must succeed and leave the bitmap empty, so only
  // the header is read; the second run decodes the pixels.
  ASSERT_TRUE(RunReader(&ReadPnmStream, bytes, bitmap, params, true));
  EXPECT_TRUE(bitmap.IsEmpty());
  Status status = RunReader(&ReadPnmStream, bytes, bitmap, params);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(params.Width, c.width);
  EXPECT_EQ(params.Height, c.height);
  EXPECT_EQ(params.BitsPerSample, c.bits);
  EXPECT_EQ(params.SamplesPerPixel, c.samples);
  ASSERT_EQ(bitmap.PixelFormat(), c.format);
  EXPECT_EQ(bitmap.HasAlphaChannel(), c.alpha);
  for (std::size_t i = 0; i < c.firstRed.size(); ++i) {
    // Index i walks rows left to right: x = i % width, y = i / width.
    int x = static_cast<int>(i) % c.width, y = static_cast<int>(i) / c.width;
    // pf1g pixels are read as bits, a set bit shown as 255.
    int got = c.format == pf1g ? (test::GetBit(bitmap, x, y) ? 255 : 0) : test::GetPixel24(bitmap, x, y).r;
    EXPECT_EQ(got, c.firstRed[i]) << "pixel " << x << "," << y;
  }
}

// Worked values: maxval 15 scales 7 to 7 * 255 / 15 = 119 and 8 to 136; raw PBM rows of width 10
// pad to 2 bytes, so 0x80 0x40 blacken pixels 0 and 9 of row 0 and 0xFF 0xC0 blacken all of row 1;
// 16-bit samples keep the high byte, so 0x8000 gives 128 and 0x1234 gives 18.
INSTANTIATE_TEST_SUITE_P(
    Formats, PnmFixtures,
    ::testing::Values(
        // PBM: 1 is black, so white pixels are the zeros.
        PnmCase{"PlainPbm", "P1\n# comment\n3 2\n1 0 1\n0 1 0\n", 3, 2, 1, 1, pf1g, false, {0, 255, 0, 255, 0, 255}},
        PnmCase{"PlainPbmWithoutSeparators", "P1 3 2 101010", 3, 2, 1, 1, pf1g, false, {0, 255, 0, 255, 0, 255}},
        PnmCase{"RawPbm", "P4\n10 2\n" + Raw({0x80, 0x40, 0xFF, 0xC0}), 10, 2, 1, 1, pf1g, false,
                {0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PnmCase{"PlainPgmMaxval15", "P2 2 2 15\n0 15\n# mid\n7 8\n", 2, 2, 4, 1, pf24RGB, false, {0, 255, 119, 136}},
        PnmCase{"RawPgm", "P5 3 1 255\n" + Raw({0, 128, 255}), 3, 1, 8, 1, pf24RGB, false, {0, 128, 255}},
        PnmCase{"RawPgm16BigEndian", "P5 2 1 65535\n" + Raw({0x80, 0x00, 0xFF, 0xFF}), 2, 1, 16, 1, pf24RGB, false,
                {128, 255}},
        PnmCase{"PlainPpm", "P3 2 1 255 10 20 30 40 50 60", 2, 1, 8, 3, pf24RGB, false, {10, 40}},
        PnmCase{"RawPpm16", "P6 1 1 65535\n" + Raw({0x12, 0x34, 0, 0, 0xFF, 0xFF}), 1, 1, 16, 3, pf24RGB, false,
                {18}},
        PnmCase{"PamGrey", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n" + Raw({9, 99}),
                2, 1, 8, 1, pf24RGB, false, {9, 99}},
        PnmCase{"PamBlackAndWhite",
                "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" + Raw({1, 0}), 2, 1, 1, 1,
                pf1g, false, {255, 0}},
        PnmCase{"PamRgbAlpha",
                "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + Raw({1, 2, 3, 4}), 1, 1,
                8, 4, pf24RGB, true, {1}},
        PnmCase{"PamGreyAlpha16",
                "P7\n# c\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
                    Raw({0xFF, 0xFF, 0, 0}),
                1, 1, 16, 2, pf24RGB, true, {255}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PnmReader, AlphaAndChannelOrder) {
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadPnmStream,
                        ToBytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + Raw({1, 2, 3, 4})),
                        bitmap, params));
  // Bytes 1, 2, 3 are red, green, blue; TRGB lists blue first, so {3, 2, 1} means red 1.
  EXPECT_EQ(test::GetPixel24(bitmap, 0, 0), (TRGB{3, 2, 1}));
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(0)[0], 4);
}

// With NativePixelFormat grey stays one byte per pixel in pf8g instead of being widened to
// pf24RGB.
TEST(PnmReader, NativePixelFormatGivesGreyBytes) {
  TImgBitmap bitmap;
  TImgIOParams params;
  params.NativePixelFormat = true;
  ASSERT_TRUE(RunReader(&ReadPnmStream, ToBytes("P5 3 1 255\n" + Raw({0, 128, 255})), bitmap, params));
  ASSERT_EQ(bitmap.PixelFormat(), pf8g);
  EXPECT_EQ(bitmap.ScanLine(0)[1], 128);
}

// The same picture stored plain and raw decodes to the same pixels.
TEST(PnmReader, PlainAndRawCorpusFilesAgree) {
  // Each pair holds a plain file and its raw twin; the images must match with tolerance 0.
  const std::pair<const char*, const char*> pairs[] = {
      {"pillow/hopper_1bit_plain.pbm", "pillow/hopper_1bit.pbm"},
      {"pillow/hopper_8bit_plain.pgm", "pillow/hopper_8bit.pgm"},
      {"pillow/hopper_16bit_plain.pgm", "pillow/hopper_16bit.pgm"},
      {"pillow/hopper_8bit_plain.ppm", "pillow/hopper_8bit.ppm"},
      {"zigimg-test-suite/fixtures/netpbm/pbm_ascii.pbm", "zigimg-test-suite/fixtures/netpbm/pbm_binary.pbm"},
      {"zigimg-test-suite/fixtures/netpbm/pgm_ascii_grayscale8.pgm",
       "zigimg-test-suite/fixtures/netpbm/pgm_binary_grayscale8.pgm"},
      {"zigimg-test-suite/fixtures/netpbm/pgm_ascii_grayscale16.pgm",
       "zigimg-test-suite/fixtures/netpbm/pgm_binary_grayscale16.pgm"},
      {"zigimg-test-suite/fixtures/netpbm/ppm_ascii_rgb24.ppm", "zigimg-test-suite/fixtures/netpbm/ppm_binary_rgb24.ppm"},
  };
  for (const auto& [plain, raw] : pairs) {
    SCOPED_TRACE(plain);
    TImgBitmap a, b;
    TImgIOParams pa, pb;
    Status sa = RunReader(&ReadPnmStream, LoadBytes(test::CorpusFile(plain)), a, pa);
    Status sb = RunReader(&ReadPnmStream, LoadBytes(test::CorpusFile(raw)), b, pb);
    ASSERT_TRUE(sa) << sa.error().message;
    ASSERT_TRUE(sb) << sb.error().message;
    EXPECT_IMAGES_EQUAL(a, b, 0);
  }
}

// The flag says whether the file must load; the files marked false must be rejected.
TEST(PnmReader, CorpusPamFiles) {
  const std::pair<const char*, bool> files[] = {
      {"horse.pam", true},
      {"simple_blackandwhite.pam", true},
      {"simple_blackandwhite_alpha.pam", true},
      {"simple_blackandwhite_comments.pam", true},
      {"simple_grayscale_alpha_maxval_255.pam", true},
      {"simple_grayscale_maxval_255.pam", true},
      {"simple_rgba_maxval_255.pam", true},
      {"simple_rgba_maxval_65535.pam", true},
      {"invalid_first_token.pam", false},
      {"invalid_maxval.pam", false},
      {"non_matching_tuple_type.pam", false},
      {"unknown_tupletype.pam", false},
      {"unsupported_depth.pam", false},
  };
  for (const auto& [name, valid] : files) {
    TImgBitmap bitmap;
    TImgIOParams params;
    Status status =
        RunReader(&ReadPnmStream, LoadBytes(test::CorpusFile(std::string("zigimg-test-suite/fixtures/pam/") + name)),
                  bitmap, params);
    EXPECT_EQ(static_cast<bool>(status), valid) << name << ": " << (status ? "ok" : status.error().message);
  }
}

// Each input is its text up to the first NUL plus one zero byte, since the length is strlen + 1;
// later zero bytes in a literal are not passed on.
TEST(PnmReader, DamagedHeadersAndDataFail) {
  const char* bad[] = {
      "P9 1 1 255\n",                   // unknown kind
      "P5 -1 1 255\n",                  // negative width
      "P5 1 1 0\n\0",                   // maxval 0
      "P5 1 1 65536\n\0\0",             // maxval too large
      "P5 99999999999 1 255\n",         // width overflows
      "P6 2 2 255\n\1\2\3",             // data ends early
      "P3 2 1 255 1 2 3 4 5",           // plain data ends early
      "P1 2 1 1 2",                     // not a bit
      "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR",  // tuple data missing
  };
  for (const char* text : bad) {
    TImgBitmap bitmap;
    TImgIOParams params;
    EXPECT_FALSE(RunReader(&ReadPnmStream, ToBytes(std::string(text, std::strlen(text) + 1)), bitmap, params))
        << text;
  }
  TImgBitmap bitmap;
  TImgIOParams params;
  // A header asking for 10^12 pixels with only three data bytes must fail and leave the bitmap
  // empty.
  Status status = RunReader(&ReadPnmStream, ToBytes("P6 1000000 1000000 255\n\0\0\0"), bitmap, params);
  ASSERT_FALSE(status);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_FALSE(RunReader(&ReadPnmStream, LoadBytes(test::CorpusFile("pillow/negative_size.ppm")), bitmap, params));
}

TEST(PnmReader, CorruptionSweepNeverCrashes) {
  // Each sweep runs the reader over damaged copies of a valid file; the returned count must be
  // above zero.
  EXPECT_GT(test::CorruptionSweep(&ReadPnmStream, ToBytes("P6\n# x\n3 2\n255\n" + std::string(18, '\x40'))), 0);
  EXPECT_GT(test::CorruptionSweep(&ReadPnmStream, ToBytes("P2 3 2 65535\n1 2 3 4 5 60000\n")), 0);
  EXPECT_GT(test::CorruptionSweep(&ReadPnmStream,
                                  LoadBytes(test::CorpusFile("zigimg-test-suite/fixtures/pam/simple_rgba_maxval_255.pam"))),
            0);
}

// The callback aborts on its first call; the reader must stop with ErrorCode::Cancelled rather
// than another failure.
TEST(PnmReader, AbortStopsWithCancelled) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("pillow/hopper.ppm"));
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  progress.Callback = [&](int) { progress.Abort(); };
  Status status = ReadPnmStream(in, bitmap, params, progress, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace rasterra
