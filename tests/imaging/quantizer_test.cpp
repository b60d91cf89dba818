/*
 * Checks how TImgQuantizer picks its palette: an exact list of the image's colours when they fit,
 * a grey ramp, the image's own palette, or a box-split or neural-network builder chosen by the
 * algorithm setting and the colour count. Each test builds a bitmap, passes a caller-owned palette
 * buffer that the quantiser fills, and then checks Kind, Builder, ColorCount and the lookups
 * through Index, RecolorRow or MapRow. Hand-traced red-only rows pin down where the box split
 * cuts, and NeuQuantNet is checked for its sampling factor, its cached lookups against direct
 * search and its nearest-entry result.
 */
#include "imaging/quantizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "imaging/neuquant.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetPixel24;
using test::SetPixel24;

// A one-row pf24RGB image of the given colours.
void MakeRow(TImgBitmap& bitmap, const std::vector<TRGB>& colours) {
  // Fails the calling test if allocation fails; the row is one pixel high and as wide as the list.
  ASSERT_TRUE(bitmap.AllocateFilled(static_cast<int>(colours.size()), 1, pf24RGB, 0));
  for (std::size_t x = 0; x < colours.size(); ++x) SetPixel24(bitmap, static_cast<int>(x), 0, colours[x]);
}

// TRGB lists blue first, so the red value goes in the last slot.
TRGB Red(std::uint8_t r) { return TRGB{0, 0, r}; }

TEST(Quantizer, ExactListKeepsColoursInFirstSeenOrder) {
  // Row order, left to right: the repeat of C must not disturb the order.
  const TRGB a{1, 2, 3}, b{200, 10, 0}, c{0, 255, 7}, d{9, 9, 10};
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(3, 2, pf24RGB, 0));
  SetPixel24(bitmap, 0, 0, c);
  SetPixel24(bitmap, 1, 0, a);
  SetPixel24(bitmap, 2, 0, c);
  SetPixel24(bitmap, 0, 1, d);
  SetPixel24(bitmap, 1, 1, b);
  SetPixel24(bitmap, 2, 1, a);

  // The buffer starts filled with {7, 7, 7} so unwritten entries can be recognised.
  std::vector<TRGB> palette(4, TRGB{7, 7, 7});
  TImgQuantizer q(bitmap, 4, palette.data());
  ASSERT_TRUE(q.HasExactList());
  EXPECT_FALSE(q.IsGray());
  EXPECT_EQ(q.Builder(), -1);
  // With an exact list Builder is -1, and colours appear in first-seen order c, a, d, b; both the
  // quantiser and the caller's buffer hold them.
  EXPECT_EQ(q.ExactColors(), (std::vector<TRGB>{c, a, d, b}));
  EXPECT_EQ(palette, (std::vector<TRGB>{c, a, d, b}));
  EXPECT_EQ(q.Index(c), 0);
  EXPECT_EQ(q.Index(b), 3);
  EXPECT_EQ(q.Index(TRGB{4, 4, 5}), -1);

  // Unused entries keep what the buffer held.
  std::vector<TRGB> wide(6, TRGB{7, 7, 7});
  // Room for six colours but only four used: ColorCount is 4 and entries 4 and 5 keep {7, 7, 7}.
  TImgQuantizer roomy(bitmap, 6, wide.data());
  EXPECT_EQ(roomy.ColorCount(), 4);
  EXPECT_EQ(wide[4], (TRGB{7, 7, 7}));

  // One colour too many: no exact list.
  std::vector<TRGB> small(3);
  // Four distinct colours against a limit of three gives no exact list and an empty ExactColors.
  TImgQuantizer tight(bitmap, 3, small.data());
  EXPECT_FALSE(tight.HasExactList());
  EXPECT_TRUE(tight.ExactColors().empty());
}

// 256 grey levels cannot fit 16 entries, so the ramp is used, entry i being 16 * i.
TEST(Quantizer, GreyImageWithManyLevelsMapsToTheRamp) {
  TImgBitmap grey;
  ASSERT_TRUE(grey.AllocateFilled(256, 1, pf24RGB, 0));
  for (int x = 0; x < 256; ++x) {
    const auto v = static_cast<std::uint8_t>(x);
    SetPixel24(grey, x, 0, TRGB{v, v, v});
  }
  std::vector<TRGB> palette(16);
  TImgQuantizer q(grey, 16, palette.data());
  EXPECT_TRUE(q.IsGray());
  EXPECT_EQ(q.Kind(), TQuantizerKind::GreyRamp);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette[i], (TRGB{static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(16 * i)}));
  // TRGB{0, 0, v} has red v; the index is v * 16 / 256, e.g. 100 gives 6 and 255 gives 15.
  for (int v : {0, 15, 16, 100, 255}) EXPECT_EQ(q.Index(TRGB{0, 0, static_cast<std::uint8_t>(v)}), v * 16 / 256) << v;

  // An uneven count truncates 256 / n x i.
  std::vector<TRGB> three(3);
  // 256 / 3 truncates to 85, so entries are 0, 85 and 170.
  TImgQuantizer q3(grey, 3, three.data());
  EXPECT_EQ(three[1].g, 85);
  EXPECT_EQ(three[2].g, 170);
}

TEST(Quantizer, GreyImageThatFitsKeepsItsLevels) {
  // Black and white must stay black and white at two colours; the ramp
  // would give 0 and 128.
  TImgBitmap bitmap;
  // Two grey levels fit two entries, so the exact list wins over the ramp and keeps first-seen
  // order, white then black.
  MakeRow(bitmap, {TRGB{255, 255, 255}, TRGB{0, 0, 0}, TRGB{255, 255, 255}});
  std::vector<TRGB> palette(2);
  TImgQuantizer q(bitmap, 2, palette.data());
  EXPECT_TRUE(q.IsGray());
  ASSERT_TRUE(q.HasExactList());
  EXPECT_EQ(palette, (std::vector<TRGB>{TRGB{255, 255, 255}, TRGB{0, 0, 0}}));
}

// A pf8g image counts as grey; with 256 entries the ramp is 0..255 one step apart, so Index
// returns the level itself.
TEST(Quantizer, OtherFormatsCountAsGreyAndGetTheRamp) {
  TImgBitmap grey8;
  test::MakeGradient(grey8, 9, 4, pf8g);
  std::vector<TRGB> palette(256);
  TImgQuantizer q(grey8, 256, palette.data());
  EXPECT_TRUE(q.IsGray());
  EXPECT_EQ(q.Kind(), TQuantizerKind::GreyRamp);
  EXPECT_EQ(palette[200], (TRGB{200, 200, 200}));
  EXPECT_EQ(q.Index(TRGB{200, 200, 200}), 200);
}

TEST(Quantizer, IndexedImageUsesItsOwnPalette) {
  TImgBitmap indexed;
  // A repeated entry: lookups find the first.
  test::MakeIndexed(indexed, 5, 3, {TRGB{0, 0, 255}, TRGB{0, 255, 0}, TRGB{0, 0, 255}, TRGB{9, 9, 9}});
  // Only three entries are asked for, so the source palette is cut to its first three; the
  // repeated blue resolves to entry 0.
  std::vector<TRGB> palette(3);
  TImgQuantizer q(indexed, 3, palette.data());
  EXPECT_EQ(q.Kind(), TQuantizerKind::SourcePalette);
  EXPECT_FALSE(q.IsGray());
  EXPECT_EQ(palette[1], (TRGB{0, 255, 0}));
  EXPECT_EQ(q.Index(TRGB{0, 0, 255}), 0);
  EXPECT_EQ(q.Index(TRGB{9, 9, 9}), -1);  // entry 3 lies beyond the three asked for
}

struct BuilderCase {
  int algorithm;
  int colors;
  TQuantizerKind expected;
};

class QuantizerBuilder : public ::testing::TestWithParam<BuilderCase> {};

// Builder is 0 for the neural network and 1 for box split; with algorithm -1 the tests expect box
// split below 128 colours and the network from 128 up.
TEST_P(QuantizerBuilder, FollowsTheAlgorithmSetting) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 120, 90);
  ColorReductionSettings settings;
  settings.algorithm = GetParam().algorithm;
  std::vector<TRGB> palette(static_cast<std::size_t>(GetParam().colors));
  TImgQuantizer q(photo, GetParam().colors, palette.data(), settings);
  EXPECT_EQ(q.Kind(), GetParam().expected);
  EXPECT_EQ(q.Builder(), GetParam().expected == TQuantizerKind::NeuralNetwork ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Choice, QuantizerBuilder,
                         ::testing::Values(BuilderCase{-1, 64, TQuantizerKind::BoxSplit},
                                           BuilderCase{-1, 127, TQuantizerKind::BoxSplit},
                                           BuilderCase{-1, 128, TQuantizerKind::NeuralNetwork},
                                           BuilderCase{-1, 256, TQuantizerKind::NeuralNetwork},
                                           BuilderCase{0, 16, TQuantizerKind::NeuralNetwork},
                                           BuilderCase{1, 256, TQuantizerKind::BoxSplit}));

// Maps the image through the quantiser and returns the result.
void Remap(const TImgBitmap& source, const TImgQuantizer& q, TImgBitmap& mapped) {
  // Recolours a copy in place, row by row, leaving the source unchanged.
  ASSERT_TRUE(mapped.Assign(source));
  for (int y = 0; y < mapped.Height(); ++y) q.RecolorRow(mapped.ScanLine(y), mapped.Width());
}

// Colours are packed to 32-bit keys so the set counts each exact colour once.
std::set<std::uint32_t> DistinctColours(const TImgBitmap& bitmap) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) colours.insert(PackRGB(GetPixel24(bitmap, x, y)));
  return colours;
}

struct QualityCase {
  int algorithm;
  int colors;
  double minPsnr;
};

class QuantizerQuality : public ::testing::TestWithParam<QualityCase> {};

// Checks the builder asked for was used, that no more than n colours survive remapping, and that
// PSNR stays above a per-case floor.
TEST_P(QuantizerQuality, PhotoKeepsAtMostNColoursWithBoundedError) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 160, 120);
  ColorReductionSettings settings;
  settings.algorithm = GetParam().algorithm;
  const int n = GetParam().colors;
  std::vector<TRGB> palette(static_cast<std::size_t>(n));
  TImgQuantizer q(photo, n, palette.data(), settings);
  EXPECT_EQ(q.Builder(), GetParam().algorithm);
  EXPECT_LE(q.ColorCount(), n);

  TImgBitmap mapped;
  Remap(photo, q, mapped);
  EXPECT_LE(DistinctColours(mapped).size(), static_cast<std::size_t>(n));
  EXPECT_GT(test::Psnr(photo, mapped), GetParam().minPsnr);

  // Every mapped pixel is one of the palette's meaningful entries.
  for (int y = 0; y < photo.Height(); y += 7)
    for (int x = 0; x < photo.Width(); x += 5) {
      // Sampling every fifth column of every seventh row, each lookup must land inside the used
      // part of the palette.
      const int index = q.Index(GetPixel24(photo, x, y));
      ASSERT_GE(index, 0);
      ASSERT_LT(index, q.ColorCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Builders, QuantizerQuality,
                         ::testing::Values(QualityCase{1, 16, 26.0}, QualityCase{1, 64, 29.0},
                                           QualityCase{1, 256, 31.5}, QualityCase{0, 16, 24.0},
                                           QualityCase{0, 256, 33.0}));

struct ManyColours {
  static void Make(TImgBitmap& bitmap, int count, unsigned seed) {
    // 37 pixels per row and enough rows to hold count pixels, e.g. count 256 gives (256 + 36) / 37
    // = 7 rows, 259 pixels.
    ASSERT_TRUE(bitmap.AllocateFilled(37, (count + 36) / 37, pf24RGB, 0));
    unsigned state = seed;
    std::vector<TRGB> colours;
    std::set<std::uint32_t> seen;
    while (static_cast<int>(colours.size()) < count) {
      // A linear congruential step seeded by the caller, so each count gets the same colours on
      // every run.
      state = state * 1664525u + 1013904223u;
      // The top 24 bits of the state become the colour; repeats are dropped through the set, so
      // count distinct colours are collected.
      TRGB c = UnpackRGB(state >> 8);
      if (seen.insert(PackRGB(c)).second) colours.push_back(c);
    }
    // Pixels cycle through the colours with i % count; every colour appears because rows * 37 is
    // at least count.
    for (int i = 0; i < 37 * bitmap.Height(); ++i) SetPixel24(bitmap, i % 37, i / 37, colours[static_cast<std::size_t>(i % count)]);
  }
};

// Up to 1024 distinct colours an exact list is kept when n allows, and remapping must change no
// pixel.
TEST(Quantizer, ImageOfAtMostNColoursIsKeptExactly) {
  for (int n : {3, 16, 255, 256, 1024}) {
    TImgBitmap bitmap;
    ManyColours::Make(bitmap, n, static_cast<unsigned>(n));
    std::vector<TRGB> palette(static_cast<std::size_t>(n));
    TImgQuantizer q(bitmap, n, palette.data());
    ASSERT_TRUE(q.HasExactList()) << n;
    EXPECT_EQ(q.ColorCount(), n);
    TImgBitmap mapped;
    Remap(bitmap, q, mapped);
    EXPECT_IMAGES_EQUAL(bitmap, mapped, 0);
    // For the first row's pixels, the palette entry an index points to must be the pixel's own
    // colour.
    for (int x = 0; x < std::min(n, 37); ++x) EXPECT_EQ(palette[static_cast<std::size_t>(q.Index(GetPixel24(bitmap, x, 0)))], GetPixel24(bitmap, x, 0));
  }
}

// Red-only images whose box split can be followed by hand. Bins are red >> 3.
struct SplitCase {
  // reds are the row's red values; paletteReds are the expected entries in order, and lookups pair
  // a red with the index it must map to.
  const char* name;
  std::vector<std::uint8_t> reds;
  int colors;
  std::vector<std::uint8_t> paletteReds;
  std::vector<std::pair<std::uint8_t, int>> lookups;  // red, expected index
};

class BoxSplitByHand : public ::testing::TestWithParam<SplitCase> {};

// Forces box split; the palette size and every entry are compared with the hand-traced values in
// the cases below.
TEST_P(BoxSplitByHand, CutsWhereTheScoreSays) {
  const SplitCase& c = GetParam();
  TImgBitmap bitmap;
  std::vector<TRGB> colours;
  for (std::uint8_t r : c.reds) colours.push_back(Red(r));
  MakeRow(bitmap, colours);
  ColorReductionSettings settings;
  settings.algorithm = 1;
  std::vector<TRGB> palette(static_cast<std::size_t>(c.colors));
  TImgQuantizer q(bitmap, c.colors, palette.data(), settings);
  ASSERT_EQ(q.Kind(), TQuantizerKind::BoxSplit);
  ASSERT_EQ(q.ColorCount(), static_cast<int>(c.paletteReds.size()));
  for (std::size_t i = 0; i < c.paletteReds.size(); ++i) EXPECT_EQ(palette[i], Red(c.paletteReds[i])) << i;
  for (auto [red, index] : c.lookups) EXPECT_EQ(q.Index(Red(red)), index) << int{red};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxSplitByHand,
    ::testing::Values(
        // Bins 0, 1, 31; mean 10.67: the search runs over bins 5..21, all
        // empty, so the first (5) wins. Box 0 keeps bins 0..1 with mean 0.5,
        // which rounds to even: 0. Bin 12 lies in no box and maps to 0.
        SplitCase{"HalfRoundsToEven", {0, 8, 248}, 2, {0, 248}, {{8, 0}, {250, 1}, {100, 0}}},
        // Bins 2, 4, 10, 10 (80 and 81 share bin 10); mean 6.5, search 3..19:
        // score 14.08 at bin 3, 30.25 at bin 4, and bin 10 fills the box, so
        // the cut is after bin 4. The left box (mean 3) splits next, at bin 2.
        SplitCase{"CutAtBestScore", {16, 32, 80, 81}, 2, {24, 80}, {{16, 0}, {32, 0}, {81, 1}}},
        SplitCase{"SecondSplit", {16, 32, 80, 81}, 3, {16, 80, 32}, {{16, 0}, {32, 2}, {80, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxSplit, StopsWhenNoBoxCanBeSplit) {
  // 300 colours inside one histogram cell: one box, whatever n asks for.
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(300, 1, pf24RGB, 0));
  // Blue is x % 8, green x / 8 % 8 and red x / 64, so every component stays below 8 and all 300
  // colours share bin 0 on each axis.
  for (int x = 0; x < 300; ++x) SetPixel24(bitmap, x, 0, TRGB{static_cast<std::uint8_t>(x % 8), static_cast<std::uint8_t>(x / 8 % 8), static_cast<std::uint8_t>(x / 64)});
  ColorReductionSettings settings;
  settings.algorithm = 1;
  std::vector<TRGB> palette(256);
  TImgQuantizer q(bitmap, 256, palette.data(), settings);
  EXPECT_EQ(q.ColorCount(), 1);
  // One box yields one entry, however many colours are asked for.
  EXPECT_EQ(palette[0], (TRGB{0, 0, 0}));
}

TEST(BoxSplit, NeverMakesMoreThan256Boxes) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 300, 200);
  ColorReductionSettings settings;
  settings.algorithm = 1;
  std::vector<TRGB> palette(1024);
  // Asking for 1024 colours still caps box split at 256 entries; more than 128 shows splitting
  // goes well past the first cuts.
  TImgQuantizer q(photo, 1024, palette.data(), settings);
  EXPECT_GT(q.ColorCount(), 128);
  EXPECT_LE(q.ColorCount(), 256);
}

struct SamplingCase {
  int quality;
  std::int64_t pixels;
  int expected;
};

class NeuQuantSampling : public ::testing::TestWithParam<SamplingCase> {};

// Quality 0 gives 30, 50 gives 15, and 99 or more gives 1; with -1 the factor follows the pixel
// count.
TEST_P(NeuQuantSampling, Factor) {
  EXPECT_EQ(NeuQuantNet::SamplingFactor(GetParam().quality, GetParam().pixels), GetParam().expected);
}

// Below 2000 pixels the factor is 1; 100000 pixels gives 1274000 / 148000 + 2, about 10.61,
// rounded to 11, and 12000000 pixels is held at 30.
INSTANTIATE_TEST_SUITE_P(
    Table, NeuQuantSampling,
    ::testing::Values(SamplingCase{0, 10, 30}, SamplingCase{50, 10, 15}, SamplingCase{99, 10, 1},
                      SamplingCase{100, 10, 1},
                      SamplingCase{-1, 1999, 1}, SamplingCase{-1, 2000, 2},
                      SamplingCase{-1, 100000, 11},
                      // (p x 13 - 26000) / 148000 + 2 lands on 8.5 and 21.5: halves go to even.
                      SamplingCase{-1, 76000, 8}, SamplingCase{-1, 224000, 22},
                      SamplingCase{-1, 12000000, 30}));

// Retraining a NeuQuantNet with the same sampling factor must give the same palette, so the
// network is compared with the quantiser lookup by lookup.
TEST(NeuQuant, CachedLookupsMatchTheSearch) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 200, 150, 3);
  ColorReductionSettings settings;
  settings.algorithm = 0;
  std::vector<TRGB> palette(256);
  TImgQuantizer q(photo, 256, palette.data(), settings);
  ASSERT_EQ(q.Kind(), TQuantizerKind::NeuralNetwork);
  // The same training again, searched directly.
  NeuQuantNet net(photo, 256, NeuQuantNet::SamplingFactor(-1, 200 * 150));
  // The cube steps 5, 3 and 7 give 52 * 86 * 37 colours per pass; the second pass repeats them so
  // cached answers are checked as well as fresh ones.
  std::vector<TRGB> netPalette(256);
  net.WritePalette(netPalette.data());
  EXPECT_EQ(palette, netPalette);

  // Twice over every colour of a coarse cube and the image, so the cache
  // both fills and answers (and evicts).
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(photo.Width()));
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < 256; r += 5)
      for (int g = 0; g < 256; g += 3)
        for (int b = 0; b < 256; b += 7)
          ASSERT_EQ(q.Index(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)),
                    net.Search(r, g, b));
    for (int y = 0; y < photo.Height(); ++y) {
      // MapRow writes one palette index per pixel into indices, which must match direct search for
      // each pixel.
      q.MapRow(photo.ScanLine(y), indices.data(), photo.Width());
      for (int x = 0; x < photo.Width(); ++x) {
        const TRGB c = GetPixel24(photo, x, y);
        ASSERT_EQ(indices[static_cast<std::size_t>(x)], net.Search(c.r, c.g, c.b)) << x << "," << y;
      }
    }
  }
}

TEST(NeuQuant, SearchFindsTheNearestEntry) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 120, 80, 5);
  NeuQuantNet net(photo, 200, 1);
  std::vector<TRGB> palette(200);
  net.WritePalette(palette.data());
  // Distance is the sum of absolute channel differences; the entry Search returns must be at the
  // smallest distance, with any entry of equal distance accepted.
  auto distance = [](TRGB p, int r, int g, int b) { return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b); };
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 13)
      for (int b = 0; b < 256; b += 11) {
        int best = 1 << 30;
        for (const TRGB& p : palette) best = std::min(best, distance(p, r, g, b));
        const int found = net.Search(r, g, b);
        ASSERT_GE(found, 0);
        ASSERT_EQ(distance(palette[static_cast<std::size_t>(found)], r, g, b), best) << r << "," << g << "," << b;
      }
}

TEST(NeuQuant, ImagesSmallerThanTheStepStayInBounds) {
  // Three pixels, sampled with a prime step of 499: the position must wrap
  // more than once per step.
  TImgBitmap tiny;
  // Three single-channel colours at 250 give a row far smaller than the sampling step.
  MakeRow(tiny, {TRGB{0, 0, 250}, TRGB{0, 250, 0}, TRGB{250, 0, 0}});
  ColorReductionSettings settings;
  settings.algorithm = 0;
  // Both palette sizes must stay on the network builder and return an index inside 0..n-1.
  for (int n : {1, 2}) {
    std::vector<TRGB> palette(static_cast<std::size_t>(n));
    TImgQuantizer q(tiny, n, palette.data(), settings);
    EXPECT_EQ(q.Kind(), TQuantizerKind::NeuralNetwork);
    const int index = q.Index(TRGB{0, 0, 250});
    EXPECT_GE(index, 0);
    EXPECT_LT(index, n);
  }
}

TEST(Quantizer, NoColoursMeansNoPalette) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 10, 10);
  // Zero colours with a null buffer: nothing is written, ColorCount is 0 and every lookup returns
  // -1.
  TImgQuantizer q(photo, 0, nullptr);
  EXPECT_EQ(q.ColorCount(), 0);
  EXPECT_EQ(q.Index(TRGB{1, 2, 3}), -1);
}

}  // namespace
}  // namespace rasterra
