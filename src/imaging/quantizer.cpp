/*
 * TImgQuantizer settles on one way to build a palette of at most n colours at construction, then
 * answers colour-to-index lookups against that palette. The choice runs in a fixed order. A count
 * below 1 gives an empty palette. A pf8p bitmap copies its own palette. Another non-pf24RGB format
 * or an empty bitmap gets a grey ramp. A pf24RGB image with at most n distinct colours keeps them
 * exactly. A grey image with more colours gets the ramp. Anything else is built by box split or
 * the neural network. MapRow and RecolorRow call Index once per run of equal pixels, and Index
 * goes through a network-result cache held in the object, so lookups change state.
 */
#include "imaging/quantizer.h"

#include <algorithm>
#include <cstring>

#include "imaging/box_split.h"
#include "imaging/color_hash.h"
#include "imaging/neuquant.h"

namespace rasterra {

namespace {

// Network searches are remembered in a direct-mapped table of this many slots.
constexpr int kCacheBits = 18;
// Packed colours use only 24 bits, so this key never equals a real colour. It marks both "no
// previous pixel" and an unused cache slot.
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// The automatic choice takes the box split below this many colours.
constexpr int kBoxSplitBelow = 128;

// Memory order is blue, green, red, so this gives the same layout as PackRGB. Keys from pixels and
// from palette entries therefore match in the hash table. Bytes {10, 20, 30} pack to 0x1E140A.
std::uint32_t PackPixel(const std::uint8_t* bgr) {
  return (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0];
}

// For pf8p every palette entry is checked, used or not. An empty pf24RGB image has no pixels to
// fail and counts as grey.
bool IsGrayImage(const TImgBitmap& bitmap) {
  if (bitmap.PixelFormat() == pf8p) {
    return std::all_of(bitmap.Palette().begin(), bitmap.Palette().end(),
                       [](TRGB c) { return c.r == c.g && c.g == c.b; });
  }
  if (bitmap.PixelFormat() != pf24RGB) return true;
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

}  // namespace

TImgQuantizer::TImgQuantizer(const TImgBitmap& bitmap, int colors, TRGB* palette,
                             const ColorReductionSettings& settings)
    : m_colors(std::max(colors, 0)), m_palette(palette) {
  // With no colours, m_kind stays GreyRamp and m_colorCount stays 0. The palette buffer is
  // untouched and Index returns -1.
  if (m_colors == 0) return;
  // Computed before any branch returns, so IsGray holds for every kind.
  m_gray = IsGrayImage(bitmap);

  if (bitmap.PixelFormat() == pf8p) {
    BuildSourcePalette(bitmap);
    return;
  }
  // A pf24RGB bitmap with no pixels also takes the ramp.
  if (bitmap.PixelFormat() != pf24RGB || bitmap.IsEmpty()) {
    BuildGreyRamp();
    return;
  }
  // A grey image that fits the palette keeps its levels: the ramp would turn
  // white into 256 - 256 / n.
  if (CollectExactColors(bitmap)) return;
  if (m_gray) {
    BuildGreyRamp();
    return;
  }

  int algorithm = settings.algorithm;
  // Any setting other than 0 or 1 means automatic. 64 colours picks the box split (1), 256 picks
  // the network (0).
  if (algorithm != 0 && algorithm != 1) algorithm = m_colors < kBoxSplitBelow ? 1 : 0;
  if (algorithm == 1) {
    m_kind = TQuantizerKind::BoxSplit;
    m_boxes = std::make_unique<BoxSplitPalette>(bitmap, m_colors);
    m_boxes->WritePalette(m_palette);
    // The box split may produce fewer boxes than asked, which leaves ColorCount short of Colors.
    m_colorCount = m_boxes->BoxCount();
    return;
  }
  m_kind = TQuantizerKind::NeuralNetwork;
  // 64-bit product, so width times height cannot overflow int on large images.
  const std::int64_t pixels = static_cast<std::int64_t>(bitmap.Width()) * bitmap.Height();
  m_net = std::make_unique<NeuQuantNet>(bitmap, m_colors,
                                        NeuQuantNet::SamplingFactor(settings.quality, pixels));
  m_net->WritePalette(m_palette);
  m_colorCount = m_colors;
  // Only the network needs the cache. There are 2^18 slots of 8 bytes each, all starting as
  // misses.
  m_cache.assign(std::size_t{1} << kCacheBits, CacheSlot{kNoKey, 0});
}

TImgQuantizer::~TImgQuantizer() = default;

int TImgQuantizer::Builder() const {
  switch (m_kind) {
    case TQuantizerKind::NeuralNetwork: return 0;
    case TQuantizerKind::BoxSplit: return 1;
    default: return -1;
  }
}

void TImgQuantizer::BuildSourcePalette(const TImgBitmap& bitmap) {
  m_kind = TQuantizerKind::SourcePalette;
  // A source palette shorter than n limits the count. Buffer entries past it keep their old
  // contents.
  m_colorCount = std::min(m_colors, bitmap.PaletteLength());
  m_exactIndex = std::make_unique<ColorHashTable>(static_cast<std::size_t>(m_colorCount));
  for (int i = 0; i < m_colorCount; ++i) {
    m_palette[i] = bitmap.Palette()[static_cast<std::size_t>(i)];
    m_exactIndex->Insert(PackRGB(m_palette[i]), i);
  }
}

void TImgQuantizer::BuildGreyRamp() {
  m_kind = TQuantizerKind::GreyRamp;
  m_colorCount = m_colors;
  for (int i = 0; i < m_colors; ++i) {
    // Example: n = 4 gives levels 0, 64, 128, 192, so white lands on 192, not 255.
    const auto level = static_cast<std::uint8_t>(256 * i / m_colors);
    m_palette[i] = TRGB{level, level, level};
  }
}

bool TImgQuantizer::CollectExactColors(const TImgBitmap& bitmap) {
  // Stop at the first colour beyond n, so a photo costs a few pixels here.
  auto index = std::make_unique<ColorHashTable>(static_cast<std::size_t>(m_colors) + 1);
  std::vector<TRGB> colors;
  const int width = bitmap.Width();
  std::uint32_t previous = kNoKey;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const std::uint32_t packed = PackPixel(p);
      // Skipping runs of the same colour saves hash lookups. The kNoKey start matches no pixel.
      if (packed == previous) continue;
      previous = packed;
      // A false return is treated as a colour already collected.
      if (!index->Insert(packed, static_cast<int>(colors.size()))) continue;
      // Returning here leaves m_kind and the palette unchanged; the partial table and list are
      // dropped.
      if (static_cast<int>(colors.size()) == m_colors) return false;
      colors.push_back(TRGB{p[0], p[1], p[2]});
    }
  }
  m_kind = TQuantizerKind::ExactList;
  m_exactColors = std::move(colors);
  m_exactIndex = std::move(index);
  m_colorCount = static_cast<int>(m_exactColors.size());
  // The palette keeps first-seen order, and the exact index maps each colour to its position.
  std::copy(m_exactColors.begin(), m_exactColors.end(), m_palette);
  return true;
}

int TImgQuantizer::LookupUncached(std::uint32_t packed) const {
  const int red = static_cast<int>(packed >> 16), green = static_cast<int>((packed >> 8) & 255),
            blue = static_cast<int>(packed & 255);
  switch (m_kind) {
    case TQuantizerKind::ExactList:
    case TQuantizerKind::SourcePalette:
      return m_exactIndex->Find(packed);
    case TQuantizerKind::GreyRamp:
      // Only red is used, since the ramp assumes red = green = blue. For n = 4, red 255 gives 255
      // * 4 / 256 = 3.
      return red * m_colors / 256;
    case TQuantizerKind::NeuralNetwork:
      return m_net->Search(red, green, blue);
    case TQuantizerKind::BoxSplit:
      return m_boxes->Index(red, green, blue);
  }
  return -1;
}

int TImgQuantizer::Index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  if (m_colors == 0) return -1;
  const std::uint32_t packed = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
  // Other kinds are either arithmetic or one hash lookup, so only network searches are cached.
  if (m_kind != TQuantizerKind::NeuralNetwork) return LookupUncached(packed);
  // Multiplicative hashing keeps the top 18 bits of the product. A colliding colour overwrites the
  // slot, costing only a repeat search later.
  CacheSlot& slot = m_cache[(packed * 0x9E3779B1u) >> (32 - kCacheBits)];
  if (slot.key != packed) {
    slot.key = packed;
    slot.index = static_cast<std::uint32_t>(LookupUncached(packed));
  }
  return static_cast<int>(slot.index);
}

void TImgQuantizer::MapRow(const std::uint8_t* bgr, std::uint8_t* indices, int width) const {
  if (m_kind == TQuantizerKind::BoxSplit) {
    // The box lookup runs for every pixel, without the previous-colour reuse.
    for (int x = 0; x < width; ++x, bgr += 3) indices[x] = static_cast<std::uint8_t>(m_boxes->Index(bgr[2], bgr[1], bgr[0]));
    return;
  }
  // Neighbouring pixels often repeat, so reuse the last answer before looking up.
  std::uint32_t previous = kNoKey;
  std::uint8_t previousIndex = 0;
  for (int x = 0; x < width; ++x, bgr += 3) {
    const std::uint32_t packed = PackPixel(bgr);
    if (packed != previous) {
      previous = packed;
      // A -1 becomes index 0. The uint8 cast is why Colors() must not exceed 256.
      previousIndex = static_cast<std::uint8_t>(std::max(Index(bgr[2], bgr[1], bgr[0]), 0));
    }
    indices[x] = previousIndex;
  }
}

void TImgQuantizer::RecolorRow(std::uint8_t* bgr, int width) const {
  // An exact list maps every colour of its image to itself.
  if (m_kind == TQuantizerKind::ExactList || m_colors == 0) return;
  std::uint32_t previous = kNoKey;
  int previousIndex = -1;
  for (int x = 0; x < width; ++x, bgr += 3) {
    const std::uint32_t packed = PackPixel(bgr);
    if (packed != previous) {
      previous = packed;
      previousIndex = Index(bgr[2], bgr[1], bgr[0]);
    }
    // A colour absent from the source palette leaves the pixel as it was. Copying 3 bytes works
    // because TRGB has the pixel's blue, green, red layout.
    if (previousIndex >= 0) std::memcpy(bgr, &m_palette[previousIndex], 3);
  }
}

}  // namespace rasterra
