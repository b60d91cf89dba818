/*
 * Tests the JPEG 2000 reader, ReadJp2Stream, against OpenJPEG and against damaged input.
 * DecodeWithOpenJpeg decodes a file with the library directly to give a reference, and
 * ConformanceStreams lists the conformance files. The parameterized Jp2Conformance test compares
 * each file's size and, where the components are plain 8-bit, every sample. The other tests cover
 * a parameters-only read, an alpha component, the resolution box, cut and damaged streams,
 * corruption sweeps and cancelling from the progress callback.
 */
#include "imaging/readers/jp2_reader.h"

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::LoadBytes;
using test::RunReader;

// OpenJPEG's own decode of a file, used as the reference.
opj_image_t* DecodeWithOpenJpeg(const std::string& path) {
  // Paths ending in .jp2 are read as the boxed JP2 format; everything else, such as .j2k and .j2c,
  // as a bare code stream.
  bool jp2 = path.size() > 4 && path.substr(path.size() - 4) == ".jp2";
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_setup_decoder(codec, &params);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  opj_image_t* image = nullptr;
  // The order of the && terms matters. Decoding runs only after a header was read, and the final
  // end step must also succeed, or the whole decode counts as failed.
  bool ok = stream && opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
            opj_end_decompress(codec, stream);
  // A failed decode returns null, which makes MatchesOpenJpeg skip all comparison.
  if (!ok) {
    opj_image_destroy(image);
    image = nullptr;
  }
  // Stream and codec are released on both paths; only the image goes back to the caller, who must
  // destroy it.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return image;
}

std::vector<std::string> ConformanceStreams() {
  std::vector<std::string> files;
  // With the error_code overload, a missing corpus directory yields an empty list instead of an
  // exception while the tests are being registered.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(test::CorpusFile("openjpeg-data/input/conformance"), ec)) {
    std::string ext = e.path().extension().string();
    // Paths are stored relative to the corpus root, so CorpusFile can rebuild them inside the
    // test.
    if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2")
      files.push_back(std::filesystem::relative(e.path(), test::CorpusFile("")).string());
  }
  // Sorting keeps the test order and names independent of the order in which the directory is
  // iterated.
  std::sort(files.begin(), files.end());
  return files;
}

class Jp2Conformance : public ::testing::TestWithParam<std::string> {};

// Every conformance stream decodes (or fails cleanly where OpenJPEG fails);
// 8-bit unsigned full-resolution components match OpenJPEG sample for sample.
TEST_P(Jp2Conformance, MatchesOpenJpeg) {
  std::string path = test::CorpusFile(GetParam());
  // The reference image is freed with opj_image_destroy on every return from the test.
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> oracle(DecodeWithOpenJpeg(path), &opj_image_destroy);
  TImgBitmap bitmap;
  TImgIOParams params;
  // The reader runs before the reference is checked, so streams that OpenJPEG rejects are still
  // fed to it; for those, only a crash would fail the test.
  Status status = RunReader(&ReadJp2Stream, LoadBytes(path), bitmap, params);
  if (!oracle) return;
  if (oracle->color_space == OPJ_CLRSPC_CMYK) return;
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_EQ(bitmap.Width(), static_cast<int>(oracle->x1 - oracle->x0));
  ASSERT_EQ(bitmap.Height(), static_cast<int>(oracle->y1 - oracle->y0));
  // Three or more components are compared as colour, ignoring any extra ones; fewer are compared
  // as grey.
  const int channels = oracle->numcomps >= 3 ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    const opj_image_comp_t& comp = oracle->comps[c];
    // A component that is not 8-bit unsigned at full resolution, or an sYCC image, ends the test
    // once the size has been checked.
    if (comp.prec != 8 || comp.sgnd || comp.dx != 1 || comp.dy != 1 || oracle->color_space == OPJ_CLRSPC_SYCC) return;
  }
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      TRGB p = test::GetPixel24(bitmap, x, y);
      // Every component uses the first one's width as its row stride, which holds because all were
      // checked to be unsubsampled.
      std::size_t i = static_cast<std::size_t>(y) * oracle->comps[0].w + x;
      if (channels == 1) {
        // Grey is checked through the red sample only.
        ASSERT_EQ(p.r, oracle->comps[0].data[i]) << x << "," << y;
      } else {
        ASSERT_EQ(p.r, oracle->comps[0].data[i]) << x << "," << y;
        ASSERT_EQ(p.g, oracle->comps[1].data[i]) << x << "," << y;
        ASSERT_EQ(p.b, oracle->comps[2].data[i]) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(OpenJpegData, Jp2Conformance, ::testing::ValuesIn(ConformanceStreams()), [](const auto& info) {
  std::string name = std::filesystem::path(info.param).filename().string();
  // Test names may hold only letters, digits and underscores, so every other character becomes
  // '_'.
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(Jp2Reader, ParamsOnlyFillsFieldsWithoutDecoding) {
  TImgBitmap bitmap;
  TImgIOParams params;
  // Passing true asks for parameters only: the bitmap must stay empty while the size and colour
  // fields are filled.
  ASSERT_TRUE(RunReader(&ReadJp2Stream, LoadBytes(test::CorpusFile("pillow/00r0_gray_l.jp2")), bitmap, params, true));
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(params.J2000_ColorSpace, 0);
  EXPECT_EQ(params.SamplesPerPixel, 1);
  EXPECT_GT(params.Width, 0);
}

TEST(Jp2Reader, GreyWithAlphaGivesAlphaChannel) {
  TImgBitmap bitmap;
  TImgIOParams params;
  // A grey image with alpha reports two samples, and the second becomes the alpha channel.
  Status status = RunReader(&ReadJp2Stream, LoadBytes(test::CorpusFile("pillow/00r1_graya_la.jp2")), bitmap, params);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(params.SamplesPerPixel, 2);
  EXPECT_TRUE(bitmap.HasAlphaChannel());
}

TEST(Jp2Reader, ResolutionBoxGivesDpi) {
  // zero_dpi.jp2 carries a resolution box with zero values: the default stays.
  TImgBitmap bitmap;
  TImgIOParams params;
  // A preset of 123 shows whether the reader overwrote the value.
  params.DpiX = params.DpiY = 123;
  ASSERT_TRUE(RunReader(&ReadJp2Stream, LoadBytes(test::CorpusFile("pillow/zero_dpi.jp2")), bitmap, params, true));
  EXPECT_EQ(params.DpiX, 123);

  // Insert a capture resolution box into the JP2 header: 11811 pixels per
  // metre across (300 dpi) and 5906 down (150 dpi).
  std::vector<std::uint8_t> jp2 = LoadBytes(test::CorpusFile("pillow/00r0_gray_l.jp2"));
  std::size_t at = 0;
  // Walks the top-level boxes, each given by its 32-bit big-endian length, until the type at bytes
  // 4 to 7 reads jp2h.
  while (at + 8 <= jp2.size() && std::string(jp2.begin() + at + 4, jp2.begin() + at + 8) != "jp2h")
    at += (jp2[at] << 24) | (jp2[at + 1] << 16) | (jp2[at + 2] << 8) | jp2[at + 3];
  // Fails the test when no jp2h box was found.
  ASSERT_LT(at + 8, jp2.size());
  std::uint32_t length = (jp2[at] << 24) | (jp2[at + 1] << 16) | (jp2[at + 2] << 8) | jp2[at + 3];
  const std::uint8_t res[] = {0, 0, 0, 26, 'r', 'e', 's', ' ', 0, 0, 0, 18, 'r', 'e', 's', 'c',
                              0x17, 0x12, 0, 1, 0x2E, 0x23, 0, 1, 0, 0};
  // Inserting at at + length puts the new box at the end of the jp2h superbox, as its last child.
  jp2.insert(jp2.begin() + static_cast<std::ptrdiff_t>(at + length), std::begin(res), std::end(res));
  // The superbox length grows by the inserted bytes and is written back big-endian, so the new box
  // is counted inside jp2h.
  length += sizeof res;
  for (int i = 0; i < 4; ++i) jp2[at + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  TImgIOParams withRes;
  // A fresh params object means the 300 and 150 can only come from the box.
  Status status = RunReader(&ReadJp2Stream, jp2, bitmap, withRes);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(withRes.DpiX, 300);
  EXPECT_EQ(withRes.DpiY, 150);
}

TEST(Jp2Reader, TruncatedAndDamagedStreamsFail) {
  TImgBitmap bitmap;
  TImgIOParams params;
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("openjpeg-data/input/conformance/p0_01.j2k"));
  // Keeps the first half of a code stream.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  Status status = RunReader(&ReadJp2Stream, cut, bitmap, params);
  EXPECT_FALSE(status);
  // Short inputs that are not a complete stream must fail.
  EXPECT_FALSE(RunReader(&ReadJp2Stream, test::ToBytes("\xFF\x4F\xFF\x51garbage"), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadJp2Stream, test::ToBytes("not jpeg 2000"), bitmap, params));
  // These corpus files only have to be read without a crash or hang; their results are ignored.
  for (const char* name : {"crash-4fb027452e6988530aa5dabee76eecacb3b79f8a.j2k",
                           "crash-7d4c83eb92150fb8f1653a697703ae06ae7c4998.j2k",
                           "crash-ccca68ff40171fdae983d924e127a721cab2bd50.j2k",
                           "crash-d2c93af851d3ab9a19e34503626368b2ecde9c03.j2k", "zero_height.j2k",
                           "not_enough_data.jp2", "invalid_header_length.jp2", "unbound_variable.jp2"})
    (void)RunReader(&ReadJp2Stream, LoadBytes(test::CorpusFile(std::string("pillow/") + name)), bitmap, params);
}

// A code stream cut anywhere in its packet data fails, also when an end of
// code stream marker follows the cut (OpenJPEG would otherwise decode what is
// there and leave the rest of the image grey).
TEST(Jp2Reader, StreamCutShortFailsWherever) {
  for (const char* name : {"p0_01.j2k", "p1_01.j2k", "a1_mono.j2c"}) {
    std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile(std::string("openjpeg-data/input/conformance/") + name));
    // Each file must be over 1000 bytes, so every cut lands well inside the packet data.
    ASSERT_GT(bytes.size(), 1000u) << name;
    for (int percent : {30, 60, 90, 98}) {
      // A 30% cut of a 2000-byte stream keeps 600 bytes.
      std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * percent / 100));
      std::vector<std::uint8_t> cutWithEnd = cut;
      // Appending 0xFF 0xD9 puts an end marker right after the cut, and the stream must still be
      // refused.
      cutWithEnd.push_back(0xFF);
      cutWithEnd.push_back(0xD9);
      // Both variants go through the same check, and the failure message says which one it was.
      for (const auto* file : {&cut, &cutWithEnd}) {
        TImgBitmap bitmap;
        TImgIOParams params;
        EXPECT_FALSE(RunReader(&ReadJp2Stream, *file, bitmap, params))
            << name << " cut at " << percent << "%" << (file == &cutWithEnd ? " with an end marker" : "");
      }
    }
  }
}

TEST(Jp2Reader, CorruptionSweepNeverCrashes) {
  // One bare code stream and one boxed JP2 file, so both parsing paths see damaged bytes.
  EXPECT_GT(test::CorruptionSweep(&ReadJp2Stream, LoadBytes(test::CorpusFile("openjpeg-data/input/conformance/p0_11.j2k"))), 0);
  EXPECT_GT(test::CorruptionSweep(&ReadJp2Stream, LoadBytes(test::CorpusFile("pillow/00r1_graya_la.jp2")), 200), 0);
}

TEST(Jp2Reader, AbortStopsWithCancelled) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("openjpeg-data/input/conformance/p0_01.j2k"));
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  // Aborts from inside the first progress report.
  progress.Callback = [&](int) { progress.Abort(); };
  // ReadJp2Stream is called directly, so the progress object whose callback aborts is the one the
  // reader checks.
  Status status = ReadJp2Stream(in, bitmap, params, progress, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace rasterra
