/*
 * Tests the resampler from the requested size down to the output bytes. ComputeTargetSize turns a
 * TResizeRequest into a target size. BuildContributors lists, for each destination pixel, the
 * source indices and integer weights of a kernel, which ResampleWithKernel applies. ResampleBitmap
 * picks a method and output format per filter and source format, resamples the alpha channel
 * alongside and reports progress. Results are pinned by hand-computed lines, by FNV-1a hashes of
 * fixed inputs, and by a plain two-pass reference. The reference must match byte for byte under
 * any thread count.
 */
#include "effects/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "effects/resample_kernel_engine.h"
#include "effects/resample_kernels.h"
#include "effects/resample_linear.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetPixel24;

// A one-row (or, transposed, one-column) grey image from its values.
void MakeLine(TImgBitmap& bitmap, const std::vector<int>& values, bool vertical, TImgPixelFormat format) {
  // For pf24RGB every value goes to all three channels. A vertical line puts value i at the start
  // of row i. AllocateFilled sets all other bytes to 0.
  const int n = static_cast<int>(values.size());
  ASSERT_TRUE(bitmap.AllocateFilled(vertical ? 1 : n, vertical ? n : 1, format, 0));
  const int bytes = format == pf24RGB ? 3 : 1;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < bytes; ++c) {
      std::uint8_t* p = vertical ? bitmap.ScanLine(i) : bitmap.ScanLine(0) + i * bytes;
      p[c] = static_cast<std::uint8_t>(values[static_cast<std::size_t>(i)]);
    }
}

// Reads back one channel of each pixel along the line, stepping over the other bytes of 24-bit
// pixels.
std::vector<int> ReadLine(const TImgBitmap& bitmap, bool vertical, int channel) {
  std::vector<int> values;
  const int n = vertical ? bitmap.Height() : bitmap.Width();
  const int bytes = bitmap.PixelFormat() == pf24RGB ? 3 : 1;
  for (int i = 0; i < n; ++i)
    values.push_back(vertical ? bitmap.ScanLine(i)[channel] : bitmap.ScanLine(0)[i * bytes + channel]);
  return values;
}

// ---- target size ----------------------------------------------------------

struct TargetCase {
  // expected is the {width, height} that the request should yield from a srcW x srcH source.
  const char* name;
  TResizeRequest request;
  int srcW, srcH;
  TTargetSize expected;
};

TResizeRequest Pixels(int w, int h) {
  TResizeRequest r;
  r.ResizeInPixels = true;
  r.NewWidth = w;
  r.NewHeight = h;
  return r;
}
TResizeRequest Percent(int p) {
  TResizeRequest r;
  r.ResizeInPercentage = true;
  r.ResizePercentage = p;
  return r;
}
TResizeRequest OneSide(int side, int v) {
  TResizeRequest r;
  r.ResizeOneSide = true;
  r.PredefinedSide = side;
  r.OneSidePixels = v;
  return r;
}
// Sets both the pixel mode and the percentage mode. The case that uses it expects the percentage:
// 100 * 50 / 100 by 60 * 50 / 100 = 50 x 30.
TResizeRequest PixelsThenPercent() {
  TResizeRequest r = Pixels(10, 20);
  r.ResizeInPercentage = true;
  r.ResizePercentage = 50;
  return r;
}

class TargetSizeTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetSizeTest, ComputesSize) {
  const TargetCase& c = GetParam();
  auto size = ComputeTargetSize(c.request, c.srcW, c.srcH);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(*size, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Resample, TargetSizeTest,
    ::testing::Values(TargetCase{"NoMode", {}, 640, 480, {0, 0}},
                      TargetCase{"Pixels", Pixels(320, 0), 640, 480, {320, 0}},
                      TargetCase{"PercentTruncates", Percent(50), 1001, 333, {500, 166}},
                      TargetCase{"LaterModeWins", PixelsThenPercent(), 100, 60, {50, 30}},
                      TargetCase{"WidthZeroHeightKeepsSource", OneSide(0, 50), 1000, 10, {50, 0}},
                      TargetCase{"Width", OneSide(0, 100), 400, 300, {100, 75}},
                      TargetCase{"Height", OneSide(1, 100), 400, 300, {133, 100}},
                      TargetCase{"LongSideLandscape", OneSide(2, 100), 400, 300, {100, 75}},
                      TargetCase{"LongSidePortrait", OneSide(2, 100), 300, 400, {75, 100}},
                      TargetCase{"LongSideSquareSetsHeight", OneSide(2, 150), 301, 301, {150, 150}},
                      TargetCase{"ShortSideLandscape", OneSide(3, 100), 400, 300, {133, 100}},
                      TargetCase{"ShortSideSquareSetsWidth", OneSide(3, 100), 300, 300, {100, 100}},
                      // A side the dialog does not offer sets nothing: no resize.
                      TargetCase{"UnknownSideKeepsBoth", OneSide(4, 100), 400, 300, {0, 0}},
                      TargetCase{"NegativeSideKeepsBoth", OneSide(-1, 100), 400, 300, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleTargetSize, RefusesWhatWouldDivideByZeroOrOverflow) {
  // A zero source side would be the divisor of the one-side ratio and is reported as Corrupt.
  EXPECT_EQ(ComputeTargetSize(OneSide(0, 50), 0, 10).error().code, ErrorCode::Corrupt);
  EXPECT_EQ(ComputeTargetSize(OneSide(1, 50), 10, 0).error().code, ErrorCode::Corrupt);
  // The products here, 100000 * 100000 and, next line, 1000000 * 5000, both exceed what a 32-bit
  // int holds.
  EXPECT_EQ(ComputeTargetSize(OneSide(0, 100000), 10, 100000).error().code, ErrorCode::Overflow);
  EXPECT_EQ(ComputeTargetSize(Percent(5000), 1000000, 10).error().code, ErrorCode::Overflow);
  // A zero side without a one-side resize has nothing to divide.
  EXPECT_TRUE(ComputeTargetSize(Percent(50), 0, 10));
}

// ---- kernels --------------------------------------------------------------

TEST(ResampleKernels, ContributorsOfTriangleReducingFourToTwo) {
  // xscale = (2 - 1) / (4 - 1): weights round(f(d / 3) * 256 / 3), mirrored at both ends.
  const TContributorTable t = BuildContributors(4, 2, *KernelOf(rfTriangle));
  ASSERT_EQ(t.Count(0), 5);
  ASSERT_EQ(t.Count(1), 5);
  const std::vector<int> index(t.index.begin(), t.index.end());
  const std::vector<int> weight(t.weight.begin(), t.weight.end());
  // Destination 0 centres on source 0 and destination 1 on source 3. Off the left edge, -1 and -2
  // reflect to 1 and 2. Off the right edge, 4 and 5 reflect to 3 and 2, repeating the edge pixel.
  EXPECT_EQ(index, (std::vector<int>{2, 1, 0, 1, 2, 1, 2, 3, 3, 2}));
  EXPECT_EQ(weight, (std::vector<int>{28, 57, 85, 57, 28, 28, 57, 85, 57, 28}));
  // The weights 28 + 57 + 85 + 57 + 28 add up to 255, which becomes the divisor.
  EXPECT_EQ(t.divisor[0], 255);
}

TEST(ResampleKernels, SingleDestinationPixelScalesByTheLengths) {
  // dstW = 1 has no end pixels to align: xscale = 1 / 3, as for 4 -> 2 above.
  EXPECT_DOUBLE_EQ(KernelScale(3, 1), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(KernelScale(1, 4), 4.0);
  const TContributorTable t = BuildContributors(3, 1, *KernelOf(rfTriangle));
  const std::vector<int> index(t.index.begin(), t.index.end());
  const std::vector<int> weight(t.weight.begin(), t.weight.end());
  EXPECT_EQ(index, (std::vector<int>{2, 1, 0, 1, 2}));
  EXPECT_EQ(weight, (std::vector<int>{28, 57, 85, 57, 28}));
  TImgBitmap source, dest;
  MakeLine(source, {10, 200, 30}, false, pf8g);
  ASSERT_TRUE(ResampleBitmap(source, dest, 1, 1, rfTriangle));
  // The sum 28 * 30 + 57 * 200 + 85 * 10 + 57 * 200 + 28 * 30 = 25330 is divided by 255 and
  // truncated to 99.
  EXPECT_EQ(dest.ScanLine(0)[0], 25330 / 255);
}

TEST(ResampleKernels, ContributorsOfLanczos3EnlargingTwoToFive) {
  // Integer-distance taps (sinc zeros) round to 0 and are dropped; the
  // negative lobes stay.
  const TContributorTable t = BuildContributors(2, 5, *KernelOf(rfLanczos3));
  // first[i] to first[i + 1] bound destination i's taps. This slice is destination 1, whose
  // weights sum to 256.
  const std::vector<int> weight(t.weight.begin() + t.first[1], t.weight.begin() + t.first[2]);
  const std::vector<int> index(t.index.begin() + t.first[1], t.index.begin() + t.first[2]);
  EXPECT_EQ(weight, (std::vector<int>{8, -34, 228, 69, -17, 2}));
  EXPECT_EQ(index, (std::vector<int>{1, 1, 0, 1, 1, 0}));
  // The end destinations land exactly on source pixels, so every tap except the centre falls on a
  // sinc zero and is dropped.
  EXPECT_EQ(t.Count(0), 1);
  EXPECT_EQ(t.Count(4), 1);
}

TEST(ResampleKernels, KernelValuesAtKnownPoints) {
  struct Point {
    TResampleFilter filter;
    double x, f;
  };
  // Each kernel must match its closed form to within 1e-12. The box kernel of rfNearest is 1 at
  // +0.5 but 0 at -0.5.
  const Point points[] = {
      {rfTriangle, 0.25, 0.75},      {rfHermite, 0.5, 0.5},       {rfBell, 0.25, 0.6875},
      {rfBell, 1.0, 0.125},          {rfBSpline, 0.0, 2.0 / 3.0}, {rfBSpline, 1.5, 1.0 / 48.0},
      {rfLanczos3, 0.0, 1.0},        {rfLanczos3, 3.0, 0.0},      {rfMitchell, 0.0, 8.0 / 9.0},
      {rfMitchell, 1.0, 1.0 / 18.0}, {rfNearest, 0.5, 1.0},       {rfNearest, -0.5, 0.0},
      {rfLinear, -1.0, 0.0},         {rfLinear, -0.25, 0.75},
  };
  for (const Point& p : points)
    EXPECT_NEAR(KernelOf(p.filter)->function(p.x), p.f, 1e-12) << ResampleFilterText(p.filter) << " at " << p.x;
  // rfNone and rfFastLinear have no kernel; ResampleBitmap still handles both without one.
  EXPECT_EQ(KernelOf(rfNone), nullptr);
  EXPECT_EQ(KernelOf(rfFastLinear), nullptr);
}

TEST(ResampleKernels, DivisorMatchesIntegerDivision) {
  for (std::uint32_t d : {1u, 3u, 7u, 255u, 256u, 257u, 301u, 1000u}) {
    // Each divisor is checked against plain integer division for every numerator from 0 up to the
    // bound passed to For.
    const std::uint32_t maxN = 255 * (d + 40);
    const TDivisor div = TDivisor::For(d, maxN);
    for (std::uint32_t n = 0; n <= maxN; ++n) ASSERT_EQ(div.Divide(n), n / d) << n << " / " << d;
  }
}

// ---- each filter on a line, by hand from the formulas ----------------------

struct LineCase {
  TResampleFilter filter;
  std::vector<int> reduced;   // {10, 200, 30, 250} to 2
  std::vector<int> enlarged;  // {40, 220} to 5
};

class ResampleLineTest : public ::testing::TestWithParam<LineCase> {};

// Each filter runs on a row and on a column, in 8-bit grey and in 24-bit RGB with equal channels,
// and must give the same numbers every time.
TEST_P(ResampleLineTest, MatchesHandComputedValues) {
  const LineCase& c = GetParam();
  for (TImgPixelFormat format : {pf8g, pf24RGB}) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(std::string(PixelFormatName(format)) + (vertical ? " column" : " row"));
      TImgBitmap source, dest;
      MakeLine(source, {10, 200, 30, 250}, vertical, format);
      ASSERT_TRUE(ResampleBitmap(source, dest, vertical ? 1 : 2, vertical ? 2 : 1, c.filter));
      EXPECT_EQ(dest.PixelFormat(), format);
      for (int channel = 0; channel < (format == pf24RGB ? 3 : 1); ++channel)
        EXPECT_EQ(ReadLine(dest, vertical, channel), c.reduced);

      MakeLine(source, {40, 220}, vertical, format);
      ASSERT_TRUE(ResampleBitmap(source, dest, vertical ? 1 : 5, vertical ? 5 : 1, c.filter));
      for (int channel = 0; channel < (format == pf24RGB ? 3 : 1); ++channel)
        EXPECT_EQ(ReadLine(dest, vertical, channel), c.enlarged);
    }
  }
}

// Worked examples. In the triangle reduction, destination 0 gives 25330 / 255 = 99. Destination 1
// takes sources 1, 2, 3, 3, 2: (200 * 28 + 30 * 57 + 250 * 85 + 250 * 57 + 30 * 28) / 255 = 43650
// / 255 = 171. rfNone picks trunc(4 / 2 * x) = 0, 2 when reducing and trunc(2 / 5 * x) = 0, 0, 0,
// 1, 1 when enlarging. Test names use the first eight characters of each filter's text.
INSTANTIATE_TEST_SUITE_P(
    Resample, ResampleLineTest,
    ::testing::Values(LineCase{rfNone, {10, 30}, {40, 40, 40, 220, 220}},
                      LineCase{rfTriangle, {99, 171}, {40, 85, 130, 175, 220}},
                      LineCase{rfHermite, {107, 172}, {40, 68, 130, 191, 220}},
                      LineCase{rfBell, {117, 158}, {85, 96, 130, 169, 197}},
                      LineCase{rfBSpline, {122, 152}, {100, 110, 133, 163, 189}},
                      LineCase{rfLanczos3, {90, 180}, {40, 58, 105, 165, 220}},
                      LineCase{rfMitchell, {106, 168}, {59, 79, 123, 173, 210}},
                      LineCase{rfNearest, {136, 176}, {40, 40, 40, 220, 220}},
                      LineCase{rfLinear, {99, 171}, {40, 85, 130, 175, 220}},
                      // Box averages of pixels x0 .. x1 when reducing; 17-bit lerp when enlarging.
                      LineCase{rfFastLinear, {80, 30}, {40, 111, 183, 220, 220}},
                      // Sampled at each piece's far edge.
                      LineCase{rfBilinear, {105, 140}, {112, 184, 220, 220, 220}},
                      LineCase{rfBicubic, {105, 140}, {112, 184, 232, 237, 220}}),
    [](const auto& info) { return std::string(ResampleFilterText(info.param.filter)).substr(0, 8); });

TEST(ResampleKernelEngine, NegativeLobesClampToTheByteRange) {
  TImgBitmap source, dest;
  // Enlarging a bright band two pixels wide to 23 pixels makes Lanczos3 overshoot in both
  // directions at each edge.
  MakeLine(source, {0, 0, 255, 255, 0, 0}, false, pf8g);
  ASSERT_TRUE(ResampleBitmap(source, dest, 23, 1, rfLanczos3));
  const std::vector<int> values = ReadLine(dest, false, 0);
  // Ringing overshoots on both sides of the edges; nothing wraps around.
  int zeros = 0, full = 0;
  for (int v : values) {
    zeros += v == 0;
    full += v == 255;
  }
  EXPECT_GT(zeros, 2);
  EXPECT_GT(full, 0);
}

TEST(ResampleKernelEngine, ThreadCountDoesNotChangeTheBytes) {
  TImgBitmap source;
  test::MakePhotoLike(source, 97, 61);
  // Writing through AlphaChannel() ensures there is an alpha channel to compare, with at least one
  // pixel at 0.
  source.AlphaChannel().ScanLine(10)[10] = 0;
  for (TResampleFilter filter : {rfLanczos3, rfMitchell, rfTriangle}) {
    for (auto [w, h] : {std::pair{50, 33}, std::pair{150, 100}}) {
      TImgBitmap one, many;
      ASSERT_TRUE(ResampleBitmap(source, one, w, h, filter, {{}, 1}));
      // 64 threads are more than the 33 rows of the smaller target, so some workers may get no
      // rows.
      for (int threads : {2, 3, 7, 64}) {
        ASSERT_TRUE(ResampleBitmap(source, many, w, h, filter, {{}, threads}));
        EXPECT_IMAGES_EQUAL(one, many, 0);
        ASSERT_TRUE(many.HasAlphaChannel());
        EXPECT_IMAGES_EQUAL(*one.AlphaChannelIfAny(), *many.AlphaChannelIfAny(), 0);
      }
    }
  }
}

TEST(ResampleKernelEngine, ExtremeReductionKeepsContent) {
  // Every weight of such a reduction rounds to 0; the nearest pixel stands in.
  TImgBitmap source, dest;
  // For 3000 -> 2, xscale = 1 / 2999, so each triangle weight is at most 256 / 2999, about 0.085,
  // before rounding.
  ASSERT_TRUE(source.AllocateFilled(3000, 2, pf8g, 200));
  ASSERT_TRUE(ResampleBitmap(source, dest, 2, 2, rfTriangle));
  EXPECT_EQ(ReadLine(dest, false, 0), (std::vector<int>{200, 200}));
}

// ---- fixed output bytes ----------------------------------------------------

// FNV-1a over the visible bytes of every row, so row padding does not count.
std::uint64_t HashRows(const TImgBitmap& bitmap, std::uint64_t hash) {
  // The row byte count rounds the bit width up. For example, 11 bilevel pixels take (11 + 7) / 8 =
  // 2 bytes.
  const std::size_t bytes = (static_cast<std::size_t>(bitmap.Width()) * BitsPerPixelOf(bitmap.PixelFormat()) + 7) / 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    // One FNV-1a 64-bit step: xor in the byte, then multiply by the FNV prime.
    for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  return hash;
}

// A 257 x 131 photo-like image in `format`, with a patterned alpha channel if asked.
void MakeHashSource(TImgBitmap& source, TImgPixelFormat format, bool alpha) {
  test::MakePhotoLike(source, 257, 131, 7);
  ASSERT_TRUE(source.ConvertToPixelFormat(format));
  if (!alpha) return;
  TImgBitmap& a = source.AlphaChannel();
  // The alpha pattern is 0 over the top-left corner, where x * 3 + y * 5 < 300, and varies with x
  // and y elsewhere.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      a.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 3 + y * 5 < 300 ? 0 : (x * 7 + y * 13) & 255);
}

struct HashCase {
  TResampleFilter filter;
  TImgPixelFormat format;
  std::uint64_t hash;  // of the results at 50 %, 37 % and 213 %, without and with alpha
};

void PrintTo(const HashCase& c, std::ostream* os) {
  *os << PixelFormatName(c.format) << " " << ResampleFilterText(c.filter);
}

class ResampleBytesTest : public ::testing::TestWithParam<HashCase> {};

// These hashes pin the bytes every method produced when it was written as a
// plain loop over the formulas; a faster loop must reproduce them exactly.
TEST_P(ResampleBytesTest, OutputBytesStayTheSame) {
  const HashCase& c = GetParam();
  // The FNV-1a 64-bit offset basis. All six results, plus their alpha channels, chain into one
  // hash.
  std::uint64_t hash = 14695981039346656037ull;
  for (bool alpha : {false, true}) {
    TImgBitmap source;
    MakeHashSource(source, c.format, alpha);
    for (int percent : {50, 37, 213}) {
      TImgBitmap dest;
      // The targets are 128 x 65 at 50 %, 95 x 48 at 37 % and 547 x 279 at 213 %, by truncating
      // integer division. Each run uses two threads.
      ASSERT_TRUE(ResampleBitmap(source, dest, 257 * percent / 100, 131 * percent / 100, c.filter, {{}, 2}));
      hash = HashRows(dest, hash);
      if (alpha) {
        ASSERT_TRUE(dest.HasAlphaChannel());
        hash = HashRows(*dest.AlphaChannelIfAny(), hash);
      }
    }
  }
  // On a mismatch the new hash is printed in hex, ready to paste into the table.
  EXPECT_EQ(hash, c.hash) << "0x" << std::hex << hash;
}

// rfTriangle and rfLinear share a hash in every format, just as they share their line results
// above.
INSTANTIATE_TEST_SUITE_P(
    EveryFilter, ResampleBytesTest,
    ::testing::Values(
        HashCase{rfNone, pf24RGB, 0x8f67b922936e723bull},
        HashCase{rfTriangle, pf24RGB, 0xf496f29a2672f02aull},
        HashCase{rfHermite, pf24RGB, 0x2f7d48fbe7d708b3ull},
        HashCase{rfBell, pf24RGB, 0xcb36c9d8ee45b4dcull},
        HashCase{rfBSpline, pf24RGB, 0xa4a5633ba3f36cc9ull},
        HashCase{rfLanczos3, pf24RGB, 0xae92d39bcda19996ull},
        HashCase{rfMitchell, pf24RGB, 0x5e84274765fb57e0ull},
        HashCase{rfNearest, pf24RGB, 0x679749348f3665f1ull},
        HashCase{rfLinear, pf24RGB, 0xf496f29a2672f02aull},
        HashCase{rfFastLinear, pf24RGB, 0x6b86019c9f906e8ull},
        HashCase{rfBilinear, pf24RGB, 0xc7d27fec03019b37ull},
        HashCase{rfBicubic, pf24RGB, 0x4fbfbd3e2060dceeull},
        HashCase{rfNone, pf8g, 0xded9f169179702d7ull},
        HashCase{rfTriangle, pf8g, 0x5a3f41f67e639f9eull},
        HashCase{rfHermite, pf8g, 0x56879f2450283809ull},
        HashCase{rfBell, pf8g, 0xcc9cda320beb33d4ull},
        HashCase{rfBSpline, pf8g, 0x115404f1fca31f2dull},
        HashCase{rfLanczos3, pf8g, 0x7c8942f5984d3cd6ull},
        HashCase{rfMitchell, pf8g, 0xeaf128374774bfbeull},
        HashCase{rfNearest, pf8g, 0xb88d2d119d75170bull},
        HashCase{rfLinear, pf8g, 0x5a3f41f67e639f9eull},
        HashCase{rfFastLinear, pf8g, 0x562125bfa2284b2ull},
        HashCase{rfBilinear, pf8g, 0x294547a0f661b7ffull},
        HashCase{rfBicubic, pf8g, 0x6b3324c162f818d8ull},
        HashCase{rfNone, pf16g, 0x7867996b1dc4a37dull},
        HashCase{rfTriangle, pf16g, 0x7c9641eb87333c62ull},
        HashCase{rfHermite, pf16g, 0xb492092dccec34d9ull},
        HashCase{rfBell, pf16g, 0xe0820855f0f8a818ull},
        HashCase{rfBSpline, pf16g, 0x37f95a62864ed179ull},
        HashCase{rfLanczos3, pf16g, 0x120db92dea70647eull},
        HashCase{rfMitchell, pf16g, 0xc8058717e3c9721aull},
        HashCase{rfNearest, pf16g, 0x94f582a064738d41ull},
        HashCase{rfLinear, pf16g, 0x7c9641eb87333c62ull},
        HashCase{rfFastLinear, pf16g, 0xaf79b49e9df7eb6cull},
        HashCase{rfBilinear, pf16g, 0x52f315f2c911b583ull},
        HashCase{rfBicubic, pf16g, 0x7a1543cc531f51baull}
    ),
    [](const auto& info) {
      // gtest accepts only alphanumerics and underscores in parameter names, so every other
      // character is dropped, the underscore included.
      std::string name = std::string(PixelFormatName(info.param.format)) + "_" + ResampleFilterText(info.param.filter);
      std::string out;
      for (char ch : name)
        if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
      return out;
    });

// The kernel engine written as plainly as its definition: 64-bit sums over
// the contributor lists, truncating division, clamping.
template <class T>
void ReferenceKernelResample(const TImgBitmap& source, TImgBitmap& dest, const TResampleKernel& kernel, int channels) {
  const int srcW = source.Width(), srcH = source.Height(), dstW = dest.Width(), dstH = dest.Height();
  // The channel ceiling is 255 for 8-bit samples and 65535 for 16-bit samples.
  const std::int64_t maxValue = sizeof(T) == 1 ? 255 : 65535;
  const TContributorTable h = BuildContributors(srcW, dstW, kernel);
  const TContributorTable v = BuildContributors(srcH, dstH, kernel);
  // Negative sums become 0 before the truncating division, and the quotient is then clamped to the
  // ceiling.
  auto finish = [maxValue](std::int64_t sum, std::int64_t divisor) {
    return static_cast<T>(std::clamp<std::int64_t>(std::max<std::int64_t>(sum, 0) / divisor, 0, maxValue));
  };
  // The row pass fills a dstW-wide, srcH-tall buffer of finished T values. The column pass
  // therefore works on rounded and clamped intermediates, and the engine must do the same for the
  // bytes to match.
  std::vector<T> work(static_cast<std::size_t>(dstW) * channels * srcH);
  for (int y = 0; y < srcH; ++y) {
    const T* src = reinterpret_cast<const T*>(source.ScanLine(y));
    for (int i = 0; i < dstW; ++i)
      for (int c = 0; c < channels; ++c) {
        std::int64_t sum = 0;
        // Each tap reads source pixel index[k] at offset index * channels + c, keeping channels
        // interleaved.
        for (std::uint32_t k = h.first[i]; k < h.first[i + 1]; ++k)
          sum += std::int64_t{h.weight[k]} * src[h.index[k] * channels + c];
        work[(static_cast<std::size_t>(y) * dstW + i) * channels + c] = finish(sum, h.divisor[i]);
      }
  }
  for (int j = 0; j < dstH; ++j) {
    T* out = reinterpret_cast<T*>(dest.ScanLine(j));
    for (int x = 0; x < dstW * channels; ++x) {
      std::int64_t sum = 0;
      // Rows of the intermediate buffer are dstW * channels values apart.
      for (std::uint32_t k = v.first[j]; k < v.first[j + 1]; ++k)
        sum += std::int64_t{v.weight[k]} * work[static_cast<std::size_t>(v.index[k]) * dstW * channels + x];
      out[x] = finish(sum, v.divisor[j]);
    }
  }
}

// Sizes chosen to reach the edges of every loop: single pixels, widths that
// are not multiples of any vector length, strong reductions and enlargements.
TEST(ResampleKernelEngine, MatchesThePlainDefinition) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {3, 1}, {7, 5}, {33, 17}, {64, 40}, {131, 77}, {301, 9}};
  const std::pair<int, int> sources[] = {{1, 2}, {5, 3}, {37, 29}, {200, 16}};
  for (TImgPixelFormat format : {pf24RGB, pf8g, pf16g}) {
    for (auto [sw, sh] : sources) {
      TImgBitmap source;
      test::MakePhotoLike(source, sw, sh, 3);
      ASSERT_TRUE(source.ConvertToPixelFormat(format));
      if (format == pf24RGB)  // hard black and white pixels drive the lobes out of range
        for (int x = 0; x < sw; x += 3) test::SetPixel24(source, x, sh / 2, x % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
      // The loop relies on the kernel filters lying between rfTriangle and rfLinear in the enum,
      // each with a non-null KernelOf.
      for (int f = rfTriangle; f <= rfLinear; ++f) {
        const TResampleKernel& kernel = *KernelOf(static_cast<TResampleFilter>(f));
        for (auto [dw, dh] : sizes) {
          TImgBitmap expected, actual;
          ASSERT_TRUE(expected.Allocate(dw, dh, format));
          if (format == pf16g)
            ReferenceKernelResample<std::uint16_t>(source, expected, kernel, 1);
          else
            ReferenceKernelResample<std::uint8_t>(source, expected, kernel, format == pf24RGB ? 3 : 1);
          for (int threads : {1, 2}) {
            ASSERT_TRUE(actual.Allocate(dw, dh, format));
            // ResampleWithKernel writes into a destination already sized dw x dh, whereas
            // ResampleBitmap is given the size and allocates the destination itself.
            ASSERT_TRUE(ResampleWithKernel(source, actual, kernel, {{}, threads}));
            // Hashes seeded with 0 compare only the visible bytes, so row padding cannot cause a
            // mismatch.
            ASSERT_EQ(HashRows(actual, 0), HashRows(expected, 0))
                << PixelFormatName(format) << " " << ResampleFilterText(static_cast<TResampleFilter>(f)) << " " << sw
                << "x" << sh << " to " << dw << "x" << dh << " threads " << threads;
          }
        }
      }
    }
  }
}

// ---- dispatch --------------------------------------------------------------

TEST(ResampleDispatch, SameSizeIsACopy) {
  TImgBitmap source, dest;
  test::MakePhotoLike(source, 17, 5);
  source.AlphaChannel().ScanLine(2)[3] = 9;
  // Every filter value from 0 up to kResampleFilterCount must return an exact copy of the pixels
  // and the alpha when the size does not change.
  for (int f = 0; f < kResampleFilterCount; ++f) {
    ASSERT_TRUE(ResampleBitmap(source, dest, 17, 5, static_cast<TResampleFilter>(f)));
    EXPECT_IMAGES_EQUAL(source, dest, 0);
    ASSERT_TRUE(dest.HasAlphaChannel());
    EXPECT_EQ(dest.AlphaChannel().ScanLine(2)[3], 9);
  }
}

TEST(ResampleDispatch, OutputFormatPerSourceFormatAndFilter) {
  struct Case {
    TImgPixelFormat source;
    TResampleFilter filter;
    TImgPixelFormat expected;
  };
  // rfNone keeps every source format listed, and pf8g keeps its format with each filter here.
  // pf16g and pfRGB48 keep theirs with some filters and become pf24RGB with others. pf1g, pf8p and
  // pf32RGB become pf24RGB with the other filters listed, as does pfCMYK with rfBell.
  const Case cases[] = {
      {pf1g, rfNone, pf1g},         {pf1g, rfLanczos3, pf24RGB},   {pf1g, rfFastLinear, pf24RGB},
      {pf1g, rfBicubic, pf24RGB},   {pf8p, rfNone, pf8p},          {pf8p, rfTriangle, pf24RGB},
      {pf8p, rfBilinear, pf24RGB},  {pf8g, rfMitchell, pf8g},      {pf8g, rfFastLinear, pf8g},
      {pf8g, rfBicubic, pf8g},      {pf16g, rfLanczos3, pf16g},    {pf16g, rfBilinear, pf16g},
      {pf16g, rfFastLinear, pf24RGB}, {pfRGB48, rfBicubic, pfRGB48}, {pfRGB48, rfHermite, pf24RGB},
      {pf32RGB, rfNone, pf32RGB},   {pf32RGB, rfLanczos3, pf24RGB}, {pfCMYK, rfBell, pf24RGB},
  };
  for (const Case& c : cases) {
    TImgBitmap source, dest;
    test::MakeGradient(source, 9, 7, c.source);
    ASSERT_EQ(source.PixelFormat(), c.source);
    ASSERT_TRUE(ResampleBitmap(source, dest, 5, 12, c.filter))
        << PixelFormatName(c.source) << " " << ResampleFilterText(c.filter);
    EXPECT_EQ(dest.PixelFormat(), c.expected) << PixelFormatName(c.source) << " " << ResampleFilterText(c.filter);
    EXPECT_EQ(dest.Width(), 5);
    EXPECT_EQ(dest.Height(), 12);
  }
}

TEST(ResampleDispatch, NonePicksPixelsByTruncationAndKeepsThePalette) {
  TImgBitmap source, dest;
  test::MakeIndexed(source, 5, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}});
  ASSERT_TRUE(ResampleBitmap(source, dest, 3, 2, rfNone));
  ASSERT_EQ(dest.PixelFormat(), pf8p);
  // Palette indices are copied as they are, so the palette must carry over unchanged.
  EXPECT_EQ(dest.Palette(), source.Palette());
  // Columns trunc(5/3 * x) = 0, 1, 3; rows trunc(3/2 * y) = 0, 1.
  const int expected[2][3] = {{0, 1, 3}, {1, 2, 4}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dest.ScanLine(y)[x], expected[y][x]) << x << "," << y;
}

TEST(ResampleDispatch, BilevelBecomesGreyExceptWithNone) {
  TImgBitmap source, dest;
  ASSERT_TRUE(source.AllocateFilled(11, 3, pf1g, 0));
  // Bits are read most significant first, so 0xF0 sets pixels 0 to 3 of row 1.
  source.ScanLine(1)[0] = 0xF0;  // four white pixels on the left of the middle row
  ASSERT_TRUE(ResampleBitmap(source, dest, 22, 6, rfTriangle));
  ASSERT_EQ(dest.PixelFormat(), pf24RGB);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 22; ++x) {
      const TRGB p = GetPixel24(dest, x, y);
      ASSERT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
    }
  // (21, 0) is far from the white block and stays black, while (2, 2) is drawn from near it.
  EXPECT_EQ(GetPixel24(dest, 21, 0).r, 0);
  EXPECT_GT(GetPixel24(dest, 2, 2).r, 100);

  ASSERT_TRUE(ResampleBitmap(source, dest, 22, 6, rfNone));
  ASSERT_EQ(dest.PixelFormat(), pf1g);
  // With rfNone, destination x reads source trunc(x / 2). x = 7 reads source 3, which is white; x
  // = 8 reads source 4, which is black. Row 2 reads row 1.
  EXPECT_TRUE(test::GetBit(dest, 7, 2));
  EXPECT_FALSE(test::GetBit(dest, 8, 2));
  // 22 bits fill two bytes plus 6 bits of the third, leaving its low two bits as padding.
  EXPECT_EQ(dest.ScanLine(2)[2] & 0x03, 0);  // padding stays clear
}

TEST(ResampleDispatch, SinglePixelFillsTheResult) {
  for (TResampleFilter filter : {rfLanczos3, rfBSpline, rfFastLinear, rfBicubic, rfNone}) {
    TImgBitmap source, dest;
    ASSERT_TRUE(source.AllocateFilled(1, 1, pf24RGB, 0));
    test::SetPixel24(source, 0, 0, {10, 120, 230});
    // A single source pixel must fill all 7 x 4 results exactly, with every filter and its edge
    // handling.
    ASSERT_TRUE(ResampleBitmap(source, dest, 7, 4, filter));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(GetPixel24(dest, x, y), (TRGB{10, 120, 230})) << ResampleFilterText(filter);
  }
}

TEST(ResampleDispatch, AlphaIsResampledAlongside) {
  TImgBitmap source, dest;
  test::MakeGradient(source, 8, 8);
  TImgBitmap& alpha = source.AlphaChannel();
  // The left half is transparent and the right half opaque.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) alpha.ScanLine(y)[x] = x < 4 ? 0 : 255;
  for (int f = 0; f < kResampleFilterCount; ++f) {
    ASSERT_TRUE(ResampleBitmap(source, dest, 4, 12, static_cast<TResampleFilter>(f)));
    ASSERT_TRUE(dest.HasAlphaChannel());
    const TImgBitmap& a = *dest.AlphaChannelIfAny();
    ASSERT_EQ(a.Width(), 4);
    ASSERT_EQ(a.Height(), 12);
    // In row 5 of the halved width, the outer columns must come out exactly 0 and 255 for every
    // filter.
    EXPECT_EQ(a.ScanLine(5)[0], 0) << f;
    EXPECT_EQ(a.ScanLine(5)[3], 255) << f;
  }
}

TEST(ResampleDispatch, RefusesEmptySourcesAndImpossibleTargets) {
  TImgBitmap empty, source, dest;
  EXPECT_FALSE(ResampleBitmap(empty, dest, 4, 4, rfLanczos3));
  test::MakeGradient(source, 4, 4);
  EXPECT_FALSE(ResampleBitmap(source, dest, 0, 4, rfLanczos3));
  EXPECT_FALSE(ResampleBitmap(source, dest, 4, -3, rfLanczos3));
  // A width of 1 << 21 = 2097152 is refused with a limit error instead of being allocated.
  EXPECT_EQ(ResampleBitmap(source, dest, 1 << 21, 4, rfLanczos3).error().code, ErrorCode::LimitExceeded);
  // The value 12, cast to a filter, is refused as well.
  EXPECT_FALSE(ResampleBitmap(source, dest, 4, 5, static_cast<TResampleFilter>(12)));
}

// ---- fast linear and area specifics ---------------------------------------

TEST(ResampleFastLinear, UnchangedAxisAveragesWithTheNextPixel) {
  TImgBitmap source, dest;
  MakeLine(source, {10, 20, 40, 80}, false, pf8g);
  ASSERT_TRUE(dest.Allocate(4, 2, pf8g));
  // Only the height changes here. Each pixel becomes the mean of itself and its right neighbour,
  // as in 15 = (10 + 20) / 2. The last pixel has no neighbour and keeps 80.
  ASSERT_TRUE(ResampleFastLinear(source, dest));
  EXPECT_EQ(ReadLine(dest, false, 0), (std::vector<int>{15, 30, 60, 80}));
}

TEST(ResampleArea, OpaqueNeighboursWinAcrossAnAlphaEdge) {
  // Enlarging on both axes: where the four neighbours differ in alpha, the
  // sample is the last of the more opaque ones instead of a blend.
  TImgBitmap source, dest, plain;
  ASSERT_TRUE(source.AllocateFilled(2, 2, pf24RGB, 0));
  test::SetPixel24(source, 0, 0, {0, 0, 0});
  test::SetPixel24(source, 1, 0, {200, 200, 200});
  test::SetPixel24(source, 0, 1, {0, 0, 0});
  test::SetPixel24(source, 1, 1, {200, 200, 200});
  ASSERT_TRUE(plain.Assign(source));
  TImgBitmap& alpha = source.AlphaChannel();
  alpha.ScanLine(0)[0] = alpha.ScanLine(1)[0] = 0;
  alpha.ScanLine(0)[1] = alpha.ScanLine(1)[1] = 255;

  // Without alpha, the first sample mixes the black and grey columns.
  ASSERT_TRUE(ResampleBitmap(plain, dest, 5, 5, rfBilinear));
  const int blended = GetPixel24(dest, 0, 0).r;
  EXPECT_GT(blended, 0);
  EXPECT_LT(blended, 200);

  ASSERT_TRUE(ResampleBitmap(source, dest, 5, 5, rfBilinear));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel24(dest, x, y).r, 200) << x << "," << y;
  // Cubic sampling has no such rule.
  ASSERT_TRUE(ResampleBitmap(source, dest, 5, 5, rfBicubic));
  EXPECT_LT(GetPixel24(dest, 0, 0).r, 200);
}

TEST(ResampleArea, SixteenBitChannelsKeepTheirRange) {
  TImgBitmap source, dest;
  ASSERT_TRUE(source.AllocateFilled(4, 1, pf16g, 0));
  auto* p = reinterpret_cast<std::uint16_t*>(source.ScanLine(0));
  p[0] = 1000;
  p[1] = 3000;
  p[2] = 65535;
  p[3] = 65535;
  ASSERT_TRUE(ResampleBitmap(source, dest, 2, 1, rfBicubic));
  const auto* q = reinterpret_cast<const std::uint16_t*>(dest.ScanLine(0));
  // 2000 is the mean of 1000 and 3000, and 65535 shows that the 16-bit maximum comes through
  // without wrapping.
  EXPECT_EQ(q[0], 2000);
  EXPECT_EQ(q[1], 65535);
}

// ---- progress --------------------------------------------------------------

TEST(ResampleProgress, ReportsThePercentagesOfEachMethod) {
  struct Case {
    TResampleFilter filter;
    int threads;
    std::vector<int> expected;
  };
  // 6 x 4 to 3 x 2: t = 100 / 6.5 for the two-pass methods.
  const Case cases[] = {
      {rfLanczos3, 1, {15, 30, 46, 61, 76, 92}},
      {rfLanczos3, 2, {15, 46, 76, 92}},  // worker 0 reports rows 0 and 1 of its band
      {rfFastLinear, 1, {0, 15, 30, 46, 61, 76}},
      {rfNone, 1, {0, 40}},  // trunc(y * 100 / 2.5)
      {rfBilinear, 1, {50, 100}},
  };
  // With t = 100 / 6.5, about 15.38, the single-thread kernel run reports trunc(k * t) for k = 1
  // to 6: 15, 30, 46, 61, 76, 92. Fast linear reports k = 0 to 5 instead.
  for (const Case& c : cases) {
    TImgBitmap source, dest;
    test::MakeGradient(source, 6, 4);
    std::vector<int> seen;
    // The options carry the progress callback, which records each reported percentage in order,
    // and the thread count.
    ResampleOptions options{[&seen](int p) { seen.push_back(p); }, c.threads};
    ASSERT_TRUE(ResampleBitmap(source, dest, 3, 2, c.filter, options));
    EXPECT_EQ(seen, c.expected) << ResampleFilterText(c.filter) << " threads " << c.threads;
  }
}

}  // namespace
}  // namespace rasterra
