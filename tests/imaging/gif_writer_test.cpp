/*
 * Tests the GIF writer by turning bitmaps into bytes through WriteGifStream, or through
 * GifLzwCompress alone, and checking the result. Some tests compare those bytes exactly. Others
 * save them to a temporary file and read them back with giflib through DecodeWithGiflib, which
 * copies the first image's size, global table, indices, control block and comments into a
 * DecodedGif. MakeNoiseIndexed builds palette images whose pseudo-random indices give long LZW
 * streams. The last tests cover progress percentages, cancellation from the progress callback, a
 * failing output stream and the 65535 side limit.
 */
#include "imaging/writers/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/writers/gif_lzw.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::TempDir;

// What giflib decodes from a file: the first image with its colours.
struct DecodedGif {
  int width = 0;
  int height = 0;
  int colourResolutionBits = 0;
  // Stays -1 until a decode succeeds, so it cannot match a real palette index by accident.
  int backgroundIndex = -1;
  bool interlaced = false;
  // The global colour table only; the checks never read a local table.
  std::vector<GifColorType> table;
  // Width times height bytes, row-major, and compared by y * width + x. The interlaced cases
  // therefore expect giflib to return rows in display order.
  std::vector<std::uint8_t> indices;
  // Meaningful only when hasControl is true.
  GraphicsControlBlock control{};
  bool hasControl = false;
  // One string per comment extension, with its sub-blocks joined end to end.
  std::vector<std::string> comments;
};

::testing::AssertionResult DecodeWithGiflib(const std::vector<std::uint8_t>& bytes,
                                            DecodedGif& decoded) {
  TempDir dir;
  const std::string path = dir.File("image.gif");
  // giflib is opened by file name here, so the bytes go to disk first.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return ::testing::AssertionFailure() << "giflib open: " << GifErrorString(error);
  // DGifSlurp reads every image and extension into memory. The error text is copied before
  // DGifCloseFile frees the handle.
  if (DGifSlurp(gif) != GIF_OK) {
    std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return ::testing::AssertionFailure() << "giflib slurp: " << message;
  }
  // Writer output is expected to always carry a global table; without one the table and index
  // checks would have nothing to compare.
  if (gif->ImageCount < 1 || !gif->SColorMap) {
    DGifCloseFile(gif, &error);
    return ::testing::AssertionFailure() << "no image or no global table";
  }
  const SavedImage& image = gif->SavedImages[0];
  decoded.width = image.ImageDesc.Width;
  decoded.height = image.ImageDesc.Height;
  decoded.interlaced = image.ImageDesc.Interlace;
  decoded.colourResolutionBits = gif->SColorMap->BitsPerPixel;
  decoded.backgroundIndex = gif->SBackGroundColor;
  decoded.table.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
  // The size_t cast makes the multiplication unsigned, so large cases do not overflow int.
  decoded.indices.assign(image.RasterBits,
                         image.RasterBits + static_cast<std::size_t>(decoded.width) * decoded.height);
  // A missing graphics control block is recorded rather than failing the decode, so tests can
  // assert on it separately.
  decoded.hasControl = DGifSavedExtensionToGCB(gif, 0, &decoded.control) == GIF_OK;
  // Comments follow the image, so giflib keeps them as trailing extension blocks.
  auto collect = [&](const ExtensionBlock* blocks, int count) {
    for (int i = 0; i < count; ++i) {
      // A comment block opens a new string and continuation blocks extend the latest one. Other
      // extensions, and continuations with no comment before them, are skipped. For example,
      // sub-blocks of 5, 255, 255 and 90 bytes in one comment extension give a single
      // 605-character string.
      if (blocks[i].Function == COMMENT_EXT_FUNC_CODE)
        decoded.comments.emplace_back();
      else if (blocks[i].Function != CONTINUE_EXT_FUNC_CODE || decoded.comments.empty())
        continue;
      decoded.comments.back().append(reinterpret_cast<const char*>(blocks[i].Bytes),
                                     static_cast<std::size_t>(blocks[i].ByteCount));
    }
  };
  collect(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  DGifCloseFile(gif, &error);
  return ::testing::AssertionSuccess();
}

// Uses EXPECT rather than ASSERT, so on failure the caller still gets whatever bytes were written.
// The error message is read only when the status is false.
std::vector<std::uint8_t> WriteGif(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteGifStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << (status ? "" : status.error().message);
  return out.Bytes();
}

// A palette image with pseudo-random indices below `colours`: incompressible
// enough to fill the LZW table many times over.
void MakeNoiseIndexed(TImgBitmap& bitmap, int width, int height, int colours, unsigned seed) {
  // All 256 entries differ in their first component. The i * 7 value wraps modulo 256 through the
  // uint8_t cast.
  std::vector<TRGB> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = TRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 7)};
  bitmap.AllocateFilled(width, height, pf8p, 0);
  bitmap.SetPalette(palette);
  unsigned state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so each seed always gives
      // the same image.
      state = state * 1103515245u + 12345u;
      // Runs of equal indices now and then, so long strings enter the table too.
      const int value = (state >> 16) % 5 == 0 ? 0 : static_cast<int>((state >> 8) % colours);
      bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(value);
    }
}

// One white pixel at 1 bit. Packed byte 0x80 sets the global-table flag with size 2^(0+1) = 2. The
// codes are 3 bits wide, LSB first: 4 | 1<<3 | 5<<6 = 4 + 8 + 320 = 332 = 0x14C, written as 0x4C
// 0x01.
TEST(GifWriter, OnePixelBilevelFileIsByteExact) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(1, 1, pf1g, 0xFF);
  TImgIOParams params;
  params.BitsPerSample = 1;
  const std::vector<std::uint8_t> expected = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen: global table of 2
      0, 0, 0, 255, 255, 255,                                 // black, white
      0x21, 0xF9, 4, 0x08, 0, 0, 0, 0,                        // disposal 2, no transparency
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                        // image descriptor
      2, 2, 0x4C, 0x01, 0,  // min code size 2; Clear(4) 1 End(5) in 3-bit codes
      0x3B};                // no comments: no comment extension
  EXPECT_EQ(WriteGif(bitmap, params), expected);
}

// One parameter row: bits is the palette depth, and the table must hold 1 << bits entries.
struct IndexCase {
  const char* name;
  int bits;
  int width;
  int height;
  bool interlaced;
};

class GifIndexRoundTrip : public ::testing::TestWithParam<IndexCase> {};

// giflib decodes exactly the indices and colours of a palette image, for
// every table size, odd sizes, long LZW streams with table resets, and
// interlaced row order.
TEST_P(GifIndexRoundTrip, GiflibDecodesTheSameIndices) {
  const IndexCase& c = GetParam();
  TImgBitmap bitmap;
  // The seed varies with bits, so each case gets its own noise, and 1 << bits keeps every index
  // inside the table.
  MakeNoiseIndexed(bitmap, c.width, c.height, 1 << c.bits, 7u + c.bits);
  TImgIOParams params;
  params.BitsPerSample = c.bits;
  params.GIF_Interlaced = c.interlaced;
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(WriteGif(bitmap, params), gif));
  ASSERT_EQ(gif.width, c.width);
  ASSERT_EQ(gif.height, c.height);
  EXPECT_EQ(gif.interlaced, c.interlaced);
  ASSERT_EQ(gif.table.size(), std::size_t{1} << c.bits);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const int index = gif.indices[static_cast<std::size_t>(y) * c.width + x];
      ASSERT_EQ(index, bitmap.ScanLine(y)[x]) << "at " << x << "," << y;
      const TRGB expected = bitmap.Palette()[index];
      ASSERT_EQ(gif.table[index].Red, expected.r);
      ASSERT_EQ(gif.table[index].Green, expected.g);
      ASSERT_EQ(gif.table[index].Blue, expected.b);
    }
}

// Odd widths and heights stress row handling. bits8_long has 503 * 311 = 156433 pixels, enough for
// many full code tables. The small interlaced cases leave some passes empty, and one_column has a
// single pixel per row.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifIndexRoundTrip,
    ::testing::Values(IndexCase{"bits2", 2, 17, 5, false}, IndexCase{"bits3", 3, 33, 9, true},
                      IndexCase{"bits4", 4, 61, 37, false}, IndexCase{"bits7", 7, 129, 65, false},
                      IndexCase{"bits8_long", 8, 503, 311, false},
                      IndexCase{"bits8_interlaced", 8, 97, 83, true},
                      IndexCase{"three_rows_interlaced", 8, 5, 3, true},
                      IndexCase{"one_column", 8, 1, 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Interlace passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. For 3 rows that gives 0,
// then nothing, then 2, then 1.
TEST(GifWriter, InterlacedDataSendsPassOrder) {
  // Rows 0, 2, 1 of a 3-row image: compare the LZW data of the interlaced
  // file with a plain file of the rows reordered.
  TImgBitmap bitmap;
  MakeNoiseIndexed(bitmap, 9, 3, 256, 3);
  std::vector<std::uint8_t> rows;
  for (int y : {0, 2, 1}) rows.insert(rows.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 9);
  MemoryByteWriter interlaced;
  MemoryByteWriter reordered;
  std::vector<std::uint8_t> inOrder;
  for (int y = 0; y < 3; ++y) inOrder.insert(inOrder.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 9);
  // The calls pass the row count before the column count, then the bit depth, the indices and the
  // interlace flag.
  ASSERT_TRUE(GifLzwCompress(interlaced, 3, 9, 8, inOrder.data(), true));
  ASSERT_TRUE(GifLzwCompress(reordered, 3, 9, 8, rows.data(), false));
  EXPECT_EQ(interlaced.Bytes(), reordered.Bytes());
}

// After the minimum code size byte, the data is a chain of length-prefixed sub-blocks ending in a
// zero length.
TEST(GifWriter, SubBlocksHold254Bytes) {
  TImgBitmap bitmap;
  MakeNoiseIndexed(bitmap, 200, 50, 256, 11);
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < 50; ++y) indices.insert(indices.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 200);
  MemoryByteWriter out;
  ASSERT_TRUE(GifLzwCompress(out, 50, 200, 8, indices.data(), false));
  const std::vector<std::uint8_t>& data = out.Bytes();
  ASSERT_EQ(data[0], 8);
  std::size_t pos = 1;
  int fullBlocks = 0;
  while (data.at(pos) != 0) {
    const std::size_t length = data[pos];
    // A block is full-length unless it is the last one before the terminator.
    if (pos + 1 + length + 1 < data.size()) {
      EXPECT_EQ(length, 254u) << "only the last sub-block may be short";
      ++fullBlocks;
    }
    pos += 1 + length;
  }
  // The zero terminator must be the final byte, with nothing after it.
  EXPECT_EQ(pos + 1, data.size());
  // 10000 noise pixels compress poorly enough to need well over ten full sub-blocks.
  EXPECT_GT(fullBlocks, 10);
}

// Three distinct colours fit into 8 bits without quantizing. TRGB braces list blue, green, red,
// which is why the comparison below reverses the giflib fields. Index 0 is {10,20,30}, index 1 is
// {200,100,50}, index 2 is the single pixel and index 3 on is black.
TEST(GifWriter, FewColourImageKeepsItsColoursExactly) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 23, 11, 3, TRGB{10, 20, 30}, TRGB{200, 100, 50});
  test::SetPixel24(bitmap, 5, 5, TRGB{1, 2, 3});
  TImgIOParams params;  // 8 bits
  // Matches the second checker colour, so the background index must become 1.
  params.GIF_Background = TRGB{200, 100, 50};
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(WriteGif(bitmap, params), gif));
  ASSERT_EQ(gif.table.size(), 256u);
  // First-seen order, the rest of the table black.
  EXPECT_EQ(gif.table[0].Blue, 10);
  EXPECT_EQ(gif.table[1].Blue, 200);
  EXPECT_EQ(gif.table[3].Red, 0);
  EXPECT_EQ(gif.backgroundIndex, 1);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) {
      const GifColorType& c = gif.table[gif.indices[y * 23 + x]];
      const TRGB expected = test::GetPixel24(bitmap, x, y);
      ASSERT_EQ((TRGB{c.Blue, c.Green, c.Red}), expected) << x << "," << y;
    }
  ASSERT_TRUE(gif.hasControl);
  // Disposal 2 is the default even without transparency.
  EXPECT_EQ(gif.control.DisposalMode, 2);
  EXPECT_EQ(gif.control.TransparentColor, NO_TRANSPARENT_COLOR);
}

// Two pixels of a blue and green checker get partial or zero alpha. The writer must set
// GIF_Transparent and send both pixels to entry 255.
TEST(GifWriter, AlphaReservesTheLastEntryForTransparency) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 16, 16, 4, TRGB{0, 0, 255}, TRGB{0, 255, 0});
  TImgBitmap& alpha = bitmap.AlphaChannel();
  alpha.ScanLine(2)[3] = 0;
  alpha.ScanLine(7)[9] = 254;  // anything below 255 counts as transparent
  TImgIOParams params;
  params.GIF_DelayTime = 25;
  std::vector<std::uint8_t> bytes = WriteGif(bitmap, params);
  EXPECT_TRUE(params.GIF_Transparent);
  // Control extension packed byte: disposal 2, transparency flag.
  const std::size_t gce = 13 + 3 * 256;
  ASSERT_EQ(bytes[gce + 1], 0xF9);
  EXPECT_EQ(bytes[gce + 3], 0x09);
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(bytes, gif));
  ASSERT_TRUE(gif.hasControl);
  EXPECT_EQ(gif.control.TransparentColor, 255);
  EXPECT_EQ(gif.control.DelayTime, 25);
  EXPECT_EQ(gif.table[255].Red + gif.table[255].Green + gif.table[255].Blue, 0);
  EXPECT_EQ(gif.indices[2 * 16 + 3], 255);
  EXPECT_EQ(gif.indices[7 * 16 + 9], 255);
  EXPECT_NE(gif.indices[0], 255);
}

// 0xF0 gives bits 1111 0000, so each row is four white pixels then four black. Adding transparency
// doubles the table to 4 entries, with entry 3 transparent.
TEST(GifWriter, BilevelWithAlphaKeepsBlackAndWhiteBesideTransparency) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(8, 2, pf1g, 0xF0);  // four white, four black per row
  bitmap.AlphaChannel().ScanLine(1)[0] = 0;
  TImgIOParams params;
  params.BitsPerSample = 1;
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(WriteGif(bitmap, params), gif));
  ASSERT_EQ(gif.table.size(), 4u);
  EXPECT_EQ(gif.control.TransparentColor, 3);
  EXPECT_EQ(gif.table[gif.indices[0]].Red, 255);
  EXPECT_EQ(gif.table[gif.indices[4]].Red, 0);
  EXPECT_NE(gif.indices[4], 3);
  // Row 1, column 0 is pixel 8 in row-major order.
  EXPECT_EQ(gif.indices[8], 3);
}

// In TRGB brace order the first colour is red 255, green 200, blue 0, and the second is blue 90.
// The darker colour must get index 0.
TEST(GifWriter, TwoColourImageAtOneBitMapsTheDarkerToBlack) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 10, 4, 1, TRGB{0, 200, 255}, TRGB{90, 0, 0});
  TImgIOParams params;
  params.BitsPerSample = 1;
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(WriteGif(bitmap, params), gif));
  ASSERT_EQ(gif.table.size(), 2u);
  EXPECT_EQ(gif.indices[0], 1);  // the light yellow
  EXPECT_EQ(gif.indices[1], 0);  // the dark blue
}

TEST(GifWriter, CommentsAreSplitIntoSubBlocksAndEmptyOnesSkipped) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(2, 2, pf1g, 0);
  TImgIOParams params;
  params.BitsPerSample = 1;
  std::string longComment;
  for (int i = 0; i < 600; ++i) longComment.push_back(static_cast<char>('a' + i % 26));
  params.GIF_Comments = {"", "first", "", longComment};
  std::vector<std::uint8_t> bytes = WriteGif(bitmap, params);
  // The extension: 21 FE, "first" in one block, the long one in 255 + 255 + 90.
  const std::size_t size = bytes.size();
  // Counted back from the trailer: 1 zero terminator, 256 + 256 + 91 for the 600-byte comment, 6
  // for "first", and 2 for 21 FE.
  const std::size_t extension = size - 1 - (2 + 6 + 256 + 256 + 91 + 1);
  EXPECT_EQ(bytes[extension], 0x21);
  EXPECT_EQ(bytes[extension + 1], 0xFE);
  EXPECT_EQ(bytes[extension + 2], 5);
  // extension + 2 + 6 is the length byte of the long comment's first sub-block.
  EXPECT_EQ(bytes[extension + 8], 255);
  EXPECT_EQ(bytes[size - 2], 0);
  EXPECT_EQ(bytes[size - 1], 0x3B);
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(bytes, gif));
  // Both non-empty strings share one extension, so giflib reports them as a single joined comment.
  ASSERT_EQ(gif.comments.size(), 1u);
  EXPECT_EQ(gif.comments[0], "first" + longComment);

  // Only empty strings: no extension at all, so readers never see an empty one.
  params.GIF_Comments = {"", ""};
  bytes = WriteGif(bitmap, params);
  // With no extension, the image data terminator sits directly before the trailer.
  EXPECT_EQ(bytes[bytes.size() - 2], 0);  // the image data terminator
  EXPECT_TRUE(DecodeWithGiflib(bytes, gif));
}

TEST(GifWriter, ManyColoursGoThroughTheQuantizer) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 120, 90);
  TImgIOParams params;
  DecodedGif gif;
  ASSERT_TRUE(DecodeWithGiflib(WriteGif(bitmap, params), gif));
  long long error = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const GifColorType& c = gif.table[gif.indices[y * 120 + x]];
      const TRGB s = test::GetPixel24(bitmap, x, y);
      error += std::abs(c.Red - s.r) + std::abs(c.Green - s.g) + std::abs(c.Blue - s.b);
    }
  // Mean absolute difference per sample, over 120 * 90 * 3 = 32400 samples.
  EXPECT_LT(error / (120.0 * 90 * 3), 8.0);
}

struct AbortCase {
  int abortAt;
  std::size_t bytesWritten;
};

TEST(GifWriter, AbortStopsAtThirtyAndSeventy) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(4, 4, pf1g, 0);
  // Nothing is written before the 0 and 30 reports. At 70, the 13-byte header, 6-byte two-colour
  // table, 8-byte control extension and 10-byte descriptor (37 bytes) are already out.
  for (AbortCase c : {AbortCase{0, 0}, AbortCase{30, 0}, AbortCase{70, 13 + 6 + 8 + 10}}) {
    TImgIOParams params;
    params.BitsPerSample = 1;
    MemoryByteWriter out;
    TImgProgress progress;
    std::vector<int> reported;
    progress.Callback = [&](int percent) {
      reported.push_back(percent);
      if (percent == c.abortAt) progress.Abort();
    };
    Status status = WriteGifStream(out, bitmap, params, progress);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(out.Bytes().size(), c.bytesWritten) << "abort at " << c.abortAt;
    // No further percentage is reported after the abort.
    EXPECT_EQ(reported.back(), c.abortAt);
  }
}

// Default parameters on a 1-bit image still report exactly these four steps.
TEST(GifWriter, ProgressReportsZeroThirtySeventyHundred) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(4, 4, pf1g, 0);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  std::vector<int> reported;
  progress.Callback = [&](int percent) { reported.push_back(percent); };
  ASSERT_TRUE(WriteGifStream(out, bitmap, params, progress));
  EXPECT_EQ(reported, (std::vector<int>{0, 30, 70, 100}));
}

TEST(GifWriter, WriteErrorIsReported) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 64, 64);
  // At 8 bits the screen header and table take 13 + 768 = 781 bytes, so these capacities fall
  // inside the header, the table and the image data.
  for (std::size_t capacity : {0u, 100u, 900u, 1000u}) {
    TImgIOParams params;
    FailingByteWriter out(capacity);
    TImgProgress progress;
    Status status = WriteGifStream(out, bitmap, params, progress);
    ASSERT_FALSE(status) << capacity;
    EXPECT_EQ(status.error().code, ErrorCode::Io);
    // An I/O failure also marks the progress object as aborted.
    EXPECT_TRUE(progress.Aborted());
  }
}

// 70000 exceeds the 16-bit width field. The empty output shows the check runs before anything is
// written.
TEST(GifWriter, SidesAbove65535AreRefused) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(70000, 1, pf1g, 0));
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteGifStream(out, bitmap, params, progress);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Unsupported);
  EXPECT_TRUE(out.Bytes().empty());
}

}  // namespace
}  // namespace rasterra
