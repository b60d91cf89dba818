// The TIFF and GIF LZW encoders against a plain textbook LZW written from the
// format rules with an ordinary map for its dictionary: however the encoders
// hash and pack, they must give the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/writers/encoded_output.h"
#include "imaging/writers/gif_lzw.h"
#include "imaging/writers/tiff_lzw.h"

namespace rasterra {
namespace {

class ReferenceBits {
 public:
  explicit ReferenceBits(bool msbFirst) : m_msbFirst(msbFirst) {}
  void Put(int code, int width) {
    for (int i = 0; i < width; ++i) {
      const int bit = m_msbFirst ? (code >> (width - 1 - i)) & 1 : (code >> i) & 1;
      if (m_used == 0) bytes.push_back(0);
      if (bit) bytes.back() |= static_cast<std::uint8_t>(m_msbFirst ? 0x80 >> m_used : 1 << m_used);
      m_used = (m_used + 1) & 7;
    }
  }
  void Align() { m_used = 0; }
  std::vector<std::uint8_t> bytes;

 private:
  bool m_msbFirst;
  int m_used = 0;
};

using Dictionary = std::map<std::pair<int, int>, int>;

// TIFF LZW of one strip: 9-bit codes after a Clear, widening one code early,
// a Clear instead of code 4094, then the pending code, End and byte padding.
std::vector<std::uint8_t> ReferenceTiffStrip(const std::vector<std::uint8_t>& input) {
  ReferenceBits out(true);
  Dictionary dict;
  int width = 9, next = 258;
  auto put = [&](int code) {
    out.Put(code, width);
    if (width < 12 && next >= (1 << width) - 1) ++width;
  };
  out.Put(256, width);
  int string = input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    const int c = input[i];
    if (auto found = dict.find({string, c}); found != dict.end()) {
      string = found->second;
      continue;
    }
    put(string);
    if (next == 4094) {
      out.Put(256, width);
      dict.clear();
      width = 9;
      next = 258;
    } else {
      dict[{string, c}] = next++;
    }
    string = c;
  }
  put(string);
  put(257);
  return out.bytes;
}

// GIF LZW data of a minimum code size m: codes from m + 1 bits, least
// significant bit first, widening once the next free code no longer fits
// (no early change), a Clear instead of code 4096. Returned as the image data
// block: the code size byte, 254-byte sub-blocks and the terminator.
std::vector<std::uint8_t> ReferenceGifData(const std::vector<std::uint8_t>& input, int bits) {
  const int m = std::max(bits, 2), clear = 1 << m;
  ReferenceBits out(false);
  Dictionary dict;
  int width = m + 1, next = clear + 2;
  bool restarted = false;
  auto put = [&](int code) {
    out.Put(code, width);
    if (restarted) {
      width = m + 1;
      restarted = false;
    } else if (width < 12 && next > (1 << width) - 1) {
      ++width;
    }
  };
  put(clear);
  int string = input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    const int c = input[i];
    if (auto found = dict.find({string, c}); found != dict.end()) {
      string = found->second;
      continue;
    }
    put(string);
    if (next < 4096) {
      dict[{string, c}] = next++;
    } else {
      dict.clear();
      next = clear + 2;
      restarted = true;
      put(clear);
    }
    string = c;
  }
  put(string);
  put(clear + 1);
  std::vector<std::uint8_t> block{static_cast<std::uint8_t>(m)};
  for (std::size_t at = 0; at < out.bytes.size(); at += 254) {
    const std::size_t n = std::min<std::size_t>(254, out.bytes.size() - at);
    block.push_back(static_cast<std::uint8_t>(n));
    block.insert(block.end(), out.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 out.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  block.push_back(0);
  return block;
}

struct Input {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Noise that restarts the table many times, long runs that grow long
// strings, smooth ramps like photo rows, and the shortest inputs.
std::vector<Input> Inputs(int bits) {
  const int values = 1 << bits;
  std::vector<Input> inputs;
  unsigned state = 12345;
  std::vector<std::uint8_t> noise(150000), runs, ramp, mixed;
  for (auto& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((state >> 16) % values);
  }
  for (int r = 0; r < 300; ++r) runs.insert(runs.end(), 1 + r * 37 % 5000, static_cast<std::uint8_t>(r % values));
  for (int i = 0; i < 120000; ++i) ramp.push_back(static_cast<std::uint8_t>((i / 7 + i % 3) % values));
  for (int i = 0; i < 60000; ++i) mixed.push_back(i % 1000 < 500 ? noise[i] : static_cast<std::uint8_t>(i / 1000 % values));
  inputs.push_back({"noise", noise});
  inputs.push_back({"runs", runs});
  inputs.push_back({"ramp", ramp});
  inputs.push_back({"mixed", mixed});
  inputs.push_back({"one byte", {1}});
  inputs.push_back({"two bytes", {0, 0}});
  return inputs;
}

TEST(LzwReference, TiffStripsMatchTheTextbookEncoder) {
  for (const Input& input : Inputs(8)) {
    // The strip goes in as rows of a width that does not divide the input,
    // padded with its own first bytes, to show rows form one input.
    const std::size_t rowBytes = input.bytes.size() < 1000 ? input.bytes.size() : 997;
    std::vector<std::uint8_t> strip = input.bytes;
    while (strip.size() % rowBytes != 0) strip.push_back(strip[strip.size() % input.bytes.size()]);
    MemoryByteWriter sink;
    {
      EncodedOutput out(sink);
      TiffLzwEncoder encoder(out, rowBytes);
      encoder.BeginStrip();
      for (std::size_t at = 0; at < strip.size(); at += rowBytes) encoder.EncodeRow(strip.data() + at);
      encoder.EndStrip();
      ASSERT_TRUE(out.Flush());
    }
    EXPECT_EQ(sink.Bytes(), ReferenceTiffStrip(strip)) << input.name;
  }
}

TEST(LzwReference, GifDataMatchesTheTextbookEncoder) {
  for (int bits : {1, 4, 8}) {
    for (const Input& input : Inputs(bits)) {
      MemoryByteWriter sink;
      const int width = static_cast<int>(input.bytes.size());
      ASSERT_TRUE(GifLzwCompress(sink, 1, width, bits, input.bytes.data(), false));
      EXPECT_EQ(sink.Bytes(), ReferenceGifData(input.bytes, bits)) << input.name << ", " << bits << " bits";
    }
  }
}

}  // namespace
}  // namespace rasterra
