/*
 * Builds a small DNG in memory, byte by byte, in little-endian TIFF form. MakeDng first renders
 * the preview pixels and mosaic samples from DngPreviewPixel and DngMosaicSample and lists the
 * entries of both IFDs. It then works out where every block will land, patches the offset entries,
 * and writes the header, IFD 0, the raw IFD, out-of-line values, preview and mosaic in that order.
 * DngFixture only sets sizes and orientation, so a test can call the two sample functions with the
 * same arguments to get each expected value.
 */
#pragma once

// A small DNG built byte by byte (Adobe's DNG 1.4 layout): IFD 0 holds an
// 8-bit RGB preview, its SubIFDs entry points to the raw IFD with a 16-bit
// RGGB Bayer mosaic, the camera's colour matrix and its as-shot white balance.

#include <cstdint>
#include <string>
#include <vector>

namespace rasterra::test {

struct DngFixture {
  // The sample pattern assumes whole 2x2 cells, so the mosaic's width and height are meant to be
  // even.
  int width = 64;    // the mosaic, even
  int height = 48;
  int previewWidth = 32;
  int previewHeight = 24;
  std::uint16_t orientation = 1;  // TIFF orientation of IFD 0
};

/// The mosaic sample at (x, y): a smooth scene seen through an RGGB filter.
inline std::uint16_t DngMosaicSample(int x, int y, int width, int height) {
  // Even rows alternate red (0) and green (1), and odd rows alternate green and blue (2), matching
  // the raw IFD's pattern bytes {0, 1, 1, 2}.
  const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
  // Since x < width and y < height, red stays under 3300, green under 2900 and blue between 800
  // and 3200, all below the 4095 stored in the raw IFD. For example, at 64x48 and x = 63, red is
  // 300 + 189000 / 64 = 3253.
  const int r = 300 + 3000 * x / width, g = 400 + 2500 * y / height, b = 3200 - 2400 * (x + y) / (width + height);
  return static_cast<std::uint16_t>(channel == 0 ? r : channel == 1 ? g : b);
}

/// The preview's pixel (x, y) as red, green, blue.
inline void DngPreviewPixel(int x, int y, std::uint8_t out[3]) {
  // Values wrap modulo 256 once x * 7 or y * 9 passes 255 or x + y passes 200; the default 32x24
  // preview stays in range.
  out[0] = static_cast<std::uint8_t>(x * 7);
  out[1] = static_cast<std::uint8_t>(y * 9);
  out[2] = static_cast<std::uint8_t>(200 - x - y);
}

inline std::vector<std::uint8_t> MakeDng(const DngFixture& f) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::vector<std::uint8_t> data;  // little-endian values
  };
  // Keeps the low 16 bits of each value, low byte first.
  auto u16s = [](std::initializer_list<std::uint32_t> v) {
    std::vector<std::uint8_t> d;
    for (std::uint32_t x : v) d.insert(d.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)});
    return d;
  };
  // Takes signed values so the negative matrix numerators are written as 32-bit two's complement,
  // low byte first.
  auto u32s = [](std::initializer_list<std::int64_t> v) {
    std::vector<std::uint8_t> d;
    for (std::int64_t x : v)
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(x) >> (8 * i)));
    return d;
  };
  // Appends the terminating NUL, so an ASCII entry's count is the string length plus one, e.g. 9
  // for "Rasterra".
  auto text = [](const std::string& s) {
    std::vector<std::uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    return d;
  };
  enum : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

  std::vector<std::uint8_t> preview;
  for (int y = 0; y < f.previewHeight; ++y)
    for (int x = 0; x < f.previewWidth; ++x) {
      std::uint8_t p[3];
      DngPreviewPixel(x, y, p);
      preview.insert(preview.end(), p, p + 3);
    }
  std::vector<std::uint8_t> mosaic;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const std::uint16_t v = DngMosaicSample(x, y, f.width, f.height);
      mosaic.insert(mosaic.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }

  // Offsets are patched once the layout is known: 8 header bytes, IFD 0, the
  // raw IFD, then every value longer than four bytes, then the pixel data.
  const std::uint32_t kPlaceholder = 0;
  std::vector<Entry> ifd0 = {
      {254, kLong, 1, u32s({1})},
      {256, kLong, 1, u32s({f.previewWidth})},
      {257, kLong, 1, u32s({f.previewHeight})},
      {258, kShort, 3, u16s({8, 8, 8})},
      {259, kShort, 1, u16s({1})},
      {262, kShort, 1, u16s({2})},
      {271, kAscii, 9, text("Rasterra")},
      {272, kAscii, 10, text("Test DNG1")},
      {273, kLong, 1, u32s({kPlaceholder})},
      {274, kShort, 1, u16s({f.orientation})},
      {277, kShort, 1, u16s({3})},
      {278, kLong, 1, u32s({f.previewHeight})},
      {279, kLong, 1, u32s({static_cast<std::int64_t>(preview.size())})},
      {284, kShort, 1, u16s({1})},
      {330, kLong, 1, u32s({kPlaceholder})},
      {50706, kByte, 4, {1, 4, 0, 0}},
      {50708, kAscii, 18, text("Rasterra Test DNG")},
      // sRGB-like camera: XYZ (D65) to camera is the sRGB matrix.
      {50721, kSRational, 9,
       u32s({32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758, 10000, 415, 10000, 557, 10000, -2040,
             10000, 10570, 10000})},
      {50728, kRational, 3, u32s({1, 2, 1, 1, 7, 10})},
      {50778, kShort, 1, u16s({21})},
  };
  std::vector<Entry> raw = {
      {254, kLong, 1, u32s({0})},
      {256, kLong, 1, u32s({f.width})},
      {257, kLong, 1, u32s({f.height})},
      {258, kShort, 1, u16s({16})},
      {259, kShort, 1, u16s({1})},
      {262, kShort, 1, u16s({32803})},
      {273, kLong, 1, u32s({kPlaceholder})},
      {277, kShort, 1, u16s({1})},
      {278, kLong, 1, u32s({f.height})},
      {279, kLong, 1, u32s({static_cast<std::int64_t>(mosaic.size())})},
      {284, kShort, 1, u16s({1})},
      {33421, kShort, 2, u16s({2, 2})},
      {33422, kByte, 4, {0, 1, 1, 2}},
      {50714, kLong, 1, u32s({0})},
      {50717, kLong, 1, u32s({4095})},
  };
  const std::uint32_t ifd0At = 8;
  // Each IFD is a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset. With 20 entries,
  // IFD 0 ends at 8 + 2 + 240 + 4 = 254, and the 15-entry raw IFD ends at 440, where the
  // out-of-line values begin.
  const std::uint32_t rawAt = ifd0At + 2 + 12 * static_cast<std::uint32_t>(ifd0.size()) + 4;
  std::uint32_t extraAt = rawAt + 2 + 12 * static_cast<std::uint32_t>(raw.size()) + 4;
  std::uint32_t extraSize = 0;
  for (const auto* list : {&ifd0, &raw})
    for (const Entry& e : *list)
      if (e.data.size() > 4) extraSize += static_cast<std::uint32_t>((e.data.size() + 1) & ~std::size_t{1});
  const std::uint32_t previewAt = extraAt + extraSize;
  const std::uint32_t mosaicAt = previewAt + static_cast<std::uint32_t>(preview.size());
  // Swaps a 4-byte placeholder for a 4-byte value, so no entry changes size and the offsets
  // computed above stay valid.
  auto patch = [&](std::vector<Entry>& list, std::uint16_t tag, std::uint32_t value) {
    for (Entry& e : list)
      if (e.tag == tag) e.data = u32s({value});
  };
  patch(ifd0, 273, previewAt);
  patch(ifd0, 330, rawAt);
  patch(raw, 273, mosaicAt);

  // The header holds the little-endian byte-order mark and magic 42, followed by IFD 0's offset.
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
  auto append = [&](const std::vector<std::uint8_t>& d) { out.insert(out.end(), d.begin(), d.end()); };
  append(u32s({ifd0At}));
  std::vector<std::uint8_t> extra;
  auto writeIfd = [&](const std::vector<Entry>& list) {
    append(u16s({static_cast<std::uint32_t>(list.size())}));
    for (const Entry& e : list) {
      append(u16s({e.tag, e.type}));
      append(u32s({e.count}));
      // Values of up to four bytes sit in the entry itself, zero-padded; longer ones go to extra,
      // and the entry holds their file offset.
      if (e.data.size() <= 4) {
        std::vector<std::uint8_t> inline4 = e.data;
        inline4.resize(4, 0);
        append(inline4);
      } else {
        append(u32s({extraAt + static_cast<std::uint32_t>(extra.size())}));
        extra.insert(extra.end(), e.data.begin(), e.data.end());
        // Keeps every out-of-line value at an even offset, matching the rounding used for
        // extraSize.
        if (extra.size() % 2) extra.push_back(0);
      }
    }
    // A zero next-IFD offset ends each chain, so the raw IFD is reachable only through IFD 0's
    // entry 330.
    append(u32s({0}));
  };
  writeIfd(ifd0);
  writeIfd(raw);
  append(extra);
  append(preview);
  append(mosaic);
  return out;
}

}  // namespace rasterra::test
