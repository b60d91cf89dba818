/*
 * Tests the GIF stream reader in two ways. A corpus test decodes every .gif in two suites with
 * both the reader and giflib, and compares the first frame placed on the logical screen, its alpha
 * and the reported parameters. Hand-built files, one written byte by byte with its LZW data packed
 * here and one written through giflib, pin field values, frame placement, transparency outside the
 * frame, interlacing, indexed output and size limits. The remaining tests cover comments,
 * truncated or damaged input and cancellation through the progress callback.
 */
#include "imaging/readers/gif_reader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::LoadBytes;
using test::RunReader;

// Walks both suites recursively and keeps .gif paths relative to the corpus root, sorted so
// parameter order and test names are stable. The error_code form makes a missing suite yield no
// files instead of throwing.
std::vector<std::string> CorpusGifs() {
  std::vector<std::string> files;
  for (const char* suite : {"gif-test-suite", "pillow"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(test::CorpusFile(suite), ec))
      if (e.path().extension() == ".gif")
        files.push_back(std::filesystem::relative(e.path(), test::CorpusFile("")).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Deleter for unique_ptr, so giflib's handle is closed on every return path; the close error is
// ignored.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

class GifCorpus : public ::testing::TestWithParam<std::string> {};

// The first frame's pixels, drawn at its position, match giflib's own decode;
// the transparent index gives alpha 0 and everything else is opaque.
TEST_P(GifCorpus, FirstFrameMatchesGiflib) {
  std::string path = test::CorpusFile(GetParam());
  std::vector<std::uint8_t> bytes = LoadBytes(path);
  TImgBitmap bitmap;
  TImgIOParams params;
  // The reader runs first, and its status is only checked once giflib has accepted the file.
  Status status = RunReader(&ReadGifStream, bytes, bitmap, params);

  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
  ASSERT_NE(gif, nullptr);
  // Files giflib cannot read, or that have no image or a zero screen size, pass and log both
  // verdicts without comparing.
  if (DGifSlurp(gif.get()) == GIF_ERROR || gif->ImageCount < 1 || gif->SWidth == 0 || gif->SHeight == 0) {
    SUCCEED() << "giflib rejects it; ours says " << (status ? "ok" : status.error().message);
    return;
  }
  const SavedImage& frame = gif->SavedImages[0];
  const GifImageDesc& desc = frame.ImageDesc;
  // Zero-sized frames, and screens that ImageSizeAcceptable refuses, end the test without checks.
  if (desc.Width == 0 || desc.Height == 0 || !ImageSizeAcceptable(gif->SWidth, gif->SHeight)) return;
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_EQ(bitmap.Width(), gif->SWidth);
  ASSERT_EQ(bitmap.Height(), gif->SHeight);
  EXPECT_EQ(params.GIF_Interlaced, desc.Interlace);
  EXPECT_EQ(params.GIF_XPos, desc.Left);
  EXPECT_EQ(params.GIF_YPos, desc.Top);
  EXPECT_EQ(params.SamplesPerPixel, 1);

  // A local colour table wins over the global one. Both can be absent, and then every pixel
  // expects black.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  int transparent = -1;
  // The transparent index comes from the frame's graphics control extensions, with the last valid
  // one winning; -1 means there is none.
  for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
    GraphicsControlBlock gcb;
    const ExtensionBlock& ext = frame.ExtensionBlocks[i];
    if (ext.Function == GRAPHICS_EXT_FUNC_CODE && DGifExtensionToGCB(ext.ByteCount, ext.Bytes, &gcb) == GIF_OK)
      transparent = gcb.TransparentColor;
  }
  EXPECT_EQ(params.GIF_Transparent, transparent >= 0);
  // Screen that the first frame leaves uncovered is transparent.
  const bool covers = desc.Left <= 0 && desc.Top <= 0 && desc.Left + desc.Width >= gif->SWidth &&
                      desc.Top + desc.Height >= gif->SHeight;
  EXPECT_EQ(bitmap.HasAlphaChannel(), transparent >= 0 || !covers);
  if (!covers) {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        if (x < desc.Left || y < desc.Top || x >= desc.Left + desc.Width || y >= desc.Top + desc.Height)
          ASSERT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(y)[x], 0) << "outside the frame at " << x << "," << y;
  }
  if (map) {
    EXPECT_EQ(params.ColorMapCount(), map->ColorCount);
    EXPECT_EQ(params.BitsPerSample, map->BitsPerPixel);
  }

  // Walks the frame's own raster, shifts each pixel by the frame's position and skips pixels that
  // fall off the screen.
  for (int y = 0; y < desc.Height; ++y) {
    int sy = desc.Top + y;
    if (sy < 0 || sy >= bitmap.Height()) continue;
    for (int x = 0; x < desc.Width; ++x) {
      int sx = desc.Left + x;
      if (sx < 0 || sx >= bitmap.Width()) continue;
      int index = frame.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
      TRGB expected{};
      // giflib stores colours red, green, blue while TRGB is filled blue first, hence the reversed
      // order. An index past the table expects black.
      if (map && index < map->ColorCount)
        expected = TRGB{map->Colors[index].Blue, map->Colors[index].Green, map->Colors[index].Red};
      ASSERT_EQ(test::GetPixel24(bitmap, sx, sy), expected) << "at " << sx << "," << sy;
      if (bitmap.HasAlphaChannel()) {
        ASSERT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(sy)[sx], index == transparent ? 0 : 255);
      }
    }
  }
}

// Test names may contain only letters, digits and underscores, so every other character of the
// relative path becomes '_'.
INSTANTIATE_TEST_SUITE_P(Suites, GifCorpus, ::testing::ValuesIn(CorpusGifs()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// A 4 x 3 GIF89a written byte by byte: two-colour global table, a control
// extension (transparent index 1, delay 7, disposal 1), an image at (0, 1) of
// 2 x 2 pixels, a comment, then the trailer.
std::vector<std::uint8_t> SmallGif(bool interlaced) {
  // Flag byte 0x80 with size field 0 declares the two-entry table that follows. The control
  // block's packed byte (1 << 2) | 1 sets disposal 1 plus the transparent flag. The descriptor
  // places the image at left 0, top 1, with 0x40 as its interlace bit.
  std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0x80, 0, 0,
                                 10, 20, 30, 200, 210, 220,
                                 0x21, 0xF9, 4, (1 << 2) | 1, 7, 0, 1, 0,
                                 0x2C, 0, 0, 1, 0, 2, 0, 2, 0, static_cast<std::uint8_t>(interlaced ? 0x40 : 0)};
  // LZW, minimum code size 2: Clear(4) 0 1 1 0 End(5); codes start at 3 bits
  // and widen to 4 once the decoder's table reaches 8 entries.
  std::uint32_t bits = 0;
  int count = 0;
  std::vector<std::uint8_t> data;
  const int codes[] = {4, 0, 1, 1, 0, 5}, widths[] = {3, 3, 3, 3, 4, 4};
  for (int i = 0; i < 6; ++i) {
    // Codes are packed least significant bit first, flushing whole bytes: 4, 0 and 1 fill nine
    // bits and emit 0x44, then 1 and 0 emit 0x02, and End leaves 0x05. The image decodes to
    // indices 0 1 on row 1 and 1 0 on row 2.
    bits |= static_cast<std::uint32_t>(codes[i]) << count;
    count += widths[i];
    while (count >= 8) {
      data.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count) data.push_back(static_cast<std::uint8_t>(bits));
  // Minimum code size 2, one sub-block of the packed bytes, a zero terminator, then a five-byte
  // comment and the 0x3B trailer.
  b.push_back(2);
  b.push_back(static_cast<std::uint8_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0);
  b.insert(b.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0, 0x3B});
  return b;
}

TEST(GifReader, FillsFieldsAndPlacesFrameOnBackground) {
  TImgBitmap bitmap;
  TImgIOParams params;
  std::vector<std::uint8_t> bytes = SmallGif(false);
  // The extra true argument gives a pass that fills params but leaves the bitmap empty, as the
  // first check shows.
  ASSERT_TRUE(RunReader(&ReadGifStream, bytes, bitmap, params, true));
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(params.Width, 4);
  EXPECT_EQ(params.Height, 3);
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.ColorMapCount(), 2);
  EXPECT_EQ(params.GIF_YPos, 1);
  EXPECT_EQ(params.GIF_DelayTime, 7);
  EXPECT_EQ(params.GIF_Disposal, 1);
  EXPECT_TRUE(params.GIF_Transparent);
  // Colours come back in TRGB order, so file bytes 200, 210, 220 at index 1 read as {220, 210,
  // 200}; the background is index 0.
  EXPECT_EQ(params.GIF_TranspColor, (TRGB{220, 210, 200}));
  EXPECT_EQ(params.GIF_Background, (TRGB{30, 20, 10}));
  ASSERT_EQ(params.GIF_Comments.size(), 1u);
  EXPECT_EQ(params.GIF_Comments[0], "hello");

  ASSERT_TRUE(RunReader(&ReadGifStream, bytes, bitmap, params));
  ASSERT_EQ(bitmap.PixelFormat(), pf24RGB);
  const TRGB dark{30, 20, 10}, light{220, 210, 200};
  EXPECT_EQ(test::GetPixel24(bitmap, 3, 0), dark);  // outside the frame: background, transparent
  EXPECT_EQ(test::GetPixel24(bitmap, 0, 1), dark);
  EXPECT_EQ(test::GetPixel24(bitmap, 1, 1), light);
  EXPECT_EQ(test::GetPixel24(bitmap, 0, 2), light);
  const TImgBitmap& alpha = *bitmap.AlphaChannelIfAny();
  // Index 1 is transparent, so (1, 1) gets alpha 0 while index 0 at (0, 1) stays opaque. Column 3
  // lies outside the frame and is transparent on every row.
  EXPECT_EQ(alpha.ScanLine(1)[1], 0);
  EXPECT_EQ(alpha.ScanLine(1)[0], 255);
  EXPECT_EQ(alpha.ScanLine(0)[3], 0);
  EXPECT_EQ(alpha.ScanLine(2)[3], 0);
}

// A GIF of one frame of `frameW` x `frameH` at (left, top) on a screen of
// `screenW` x `screenH`, written with giflib; colour index x + y mod 4 of
// a four-colour table, no transparency.
std::string WriteFrameOnScreen(const test::TempDir& dir, int screenW, int screenH, int left, int top, int frameW,
                               int frameH) {
  // Writes through giflib's encoder: a four-colour global table with colour resolution 2 and
  // background index 3. Then comes one non-interlaced frame whose pixel at frame position (x, y)
  // has index (x + y) % 4.
  const std::string path = dir.File("frame.gif");
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return {};
  GifColorType colours[4] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {90, 90, 90}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  bool ok = EGifPutScreenDesc(gif, screenW, screenH, 2, 3, map) == GIF_OK &&
            EGifPutImageDesc(gif, left, top, frameW, frameH, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frameW));
  for (int y = 0; ok && y < frameH; ++y) {
    for (int x = 0; x < frameW; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x + y) % 4);
    ok = EGifPutLine(gif, line.data(), frameW) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The file is closed even after a failed write, and any failure returns an empty path, which the
  // caller asserts against.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok ? path : std::string();
}

// The screen that the first frame leaves uncovered is transparent, as
// browsers show it (ImageMagick 6's coalesce paints the background colour
// there), and a frame reaching past the screen's edge is cut there; the
// frame's own pixels are opaque and coloured as written.
TEST(GifReader, ScreenOutsideTheFirstFrameIsTransparent) {
  struct Case {
    const char* name;
    int left, top, frameW, frameH;
  } cases[] = {{"inside", 5, 10, 16, 16}, {"past the edge", 24, 20, 16, 16}};
  // The writer's table in TRGB order; (x - left + y - top) % 4 recovers the frame-relative index
  // the writer used.
  const TRGB written[4] = {TRGB{0, 0, 250}, TRGB{0, 250, 0}, TRGB{250, 0, 0}, TRGB{90, 90, 90}};
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = WriteFrameOnScreen(dir, 32, 32, c.left, c.top, c.frameW, c.frameH);
    ASSERT_FALSE(path.empty()) << c.name;
    TImgBitmap bitmap;
    TImgIOParams params;
    Status status = RunReader(&ReadGifStream, LoadBytes(path), bitmap, params);
    ASSERT_TRUE(status) << c.name << ": " << status.error().message;
    ASSERT_EQ(bitmap.Width(), 32);
    ASSERT_TRUE(bitmap.HasAlphaChannel()) << c.name;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool inside = x >= c.left && y >= c.top && x < c.left + c.frameW && y < c.top + c.frameH;
        ASSERT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(y)[x], inside ? 255 : 0) << c.name << " at " << x << "," << y;
        if (inside) {
          ASSERT_EQ(test::GetPixel24(bitmap, x, y), written[(x - c.left + y - c.top) % 4]) << c.name << " at " << x << "," << y;
        }
      }
  }
}

// Only image data counts toward what the screen may be: a large screen with a
// 1 x 1 frame is refused however long its comments are; and the first frame
// is held to the pixel limit, also when it lies off a tiny screen.
TEST(GifReader, SizeChecksCountImageDataAndHoldFramesToThePixelLimit) {
  // Builds a GIF with a two-entry black-and-white global table and one comment extension split
  // into sub-blocks of at most 255 bytes. It ends with a single frame whose LZW data is 0x44 0x01.
  auto gif = [](int screenW, int screenH, int frameW, int frameH, std::size_t commentBytes) {
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(screenW),
                                   static_cast<std::uint8_t>(screenW >> 8), static_cast<std::uint8_t>(screenH),
                                   static_cast<std::uint8_t>(screenH >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    b.insert(b.end(), {0x21, 0xFE});
    for (std::size_t left = commentBytes; left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 255);
      b.push_back(static_cast<std::uint8_t>(n));
      b.insert(b.end(), n, 'c');
      left -= n;
    }
    b.push_back(0);
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(frameW), static_cast<std::uint8_t>(frameW >> 8),
                       static_cast<std::uint8_t>(frameH), static_cast<std::uint8_t>(frameH >> 8), 0});
    // Minimum code size 2: Clear(4) 0 End(5), 3 bits each.
    b.insert(b.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return b;
  };
  TImgBitmap bitmap;
  TImgIOParams params;
  // A 3 x 2 screen with a 1 x 1 frame reads fine.
  ASSERT_TRUE(RunReader(&ReadGifStream, gif(3, 2, 1, 1, 10), bitmap, params));
  // A 4000 x 4000 screen with one pixel of data fails as Truncated even with 100000 comment bytes,
  // so comment size does not count toward the data a screen needs.
  Status screen = RunReader(&ReadGifStream, gif(4000, 4000, 1, 1, 100000), bitmap, params);
  ASSERT_FALSE(screen);
  EXPECT_EQ(screen.error().code, ErrorCode::Truncated) << screen.error().message;
  // A 30000 x 30000 frame on a 1 x 1 screen fails as LimitExceeded: the frame itself, 900 million
  // pixels, is held to the limit, not only the screen.
  Status frame = RunReader(&ReadGifStream, gif(1, 1, 30000, 30000, 0), bitmap, params);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().code, ErrorCode::LimitExceeded) << frame.error().message;
}

TEST(GifReader, InterlacedRowsLandInPlace) {
  // Two rows: interlaced order is row 0 then row 1, the same data as progressive.
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadGifStream, SmallGif(true), bitmap, params));
  EXPECT_TRUE(params.GIF_Interlaced);
  EXPECT_EQ(test::GetPixel24(bitmap, 1, 1), (TRGB{220, 210, 200}));

  // A corpus file with an interlaced frame must report the flag as well.
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("gif-test-suite/interlace.gif"));
  ASSERT_TRUE(RunReader(&ReadGifStream, bytes, bitmap, params));
  EXPECT_TRUE(params.GIF_Interlaced);
}

TEST(GifReader, NativePixelFormatKeepsIndices) {
  TImgBitmap bitmap;
  TImgIOParams params;
  // With NativePixelFormat the reader keeps palette indices in pf8p instead of building RGB.
  params.NativePixelFormat = true;
  ASSERT_TRUE(RunReader(&ReadGifStream, SmallGif(false), bitmap, params));
  ASSERT_EQ(bitmap.PixelFormat(), pf8p);
  EXPECT_EQ(bitmap.ScanLine(1)[1], 1);
  EXPECT_EQ(bitmap.ScanLine(2)[1], 0);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0);  // background index
  EXPECT_EQ(bitmap.Palette()[1], (TRGB{220, 210, 200}));
}

TEST(GifReader, CorpusCommentIsKept) {
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadGifStream, LoadBytes(test::CorpusFile("gif-test-suite/comment.gif")), bitmap, params));
  ASSERT_EQ(params.GIF_Comments.size(), 1u);
  EXPECT_EQ(params.GIF_Comments[0], "Hello World!");
}

TEST(GifReader, TruncatedAndDamagedFilesFail) {
  std::vector<std::uint8_t> bytes = SmallGif(false);
  TImgBitmap bitmap;
  TImgIOParams params;
  // Cut inside the image data: the frame is incomplete.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 40);
  EXPECT_FALSE(RunReader(&ReadGifStream, cut, bitmap, params));
  // A bare signature and unrelated text must also fail.
  EXPECT_FALSE(RunReader(&ReadGifStream, test::ToBytes("GIF89a"), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadGifStream, test::ToBytes("not a gif at all"), bitmap, params));
  // The corruption sweep over both the hand-built file and a corpus file must report a positive
  // count.
  EXPECT_GT(test::CorruptionSweep(&ReadGifStream, bytes), 0);
  EXPECT_GT(test::CorruptionSweep(&ReadGifStream, LoadBytes(test::CorpusFile("gif-test-suite/interlace.gif"))), 0);
}

TEST(GifReader, AbortStopsWithCancelled) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("pillow/hopper.gif"));
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  // The callback aborts at its first report, and the reader must then stop with Cancelled rather
  // than an ordinary failure.
  progress.Callback = [&](int) { progress.Abort(); };
  Status status = ReadGifStream(in, bitmap, params, progress, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace rasterra
