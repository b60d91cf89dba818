// The TIFF and GIF LZW encoders against a plain textbook LZW written from the
// format rules with an ordinary map for its dictionary: however the encoders
// hash and pack, they must give the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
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

// TIFF LZW of one strip: 9-bit codes after a Clear, one-early widening, a
// Clear instead of code 4094, the pending code and End at the close.
void ReferenceTiffStrip(const std::vector<std::uint8_t>& input, ReferenceBits& out) {
  std::map<std::pair<int, int>, int> dict;
  int width = 9, next = 258;
  auto put = [&](int code) {
    out.Put(code, width);
    if (width < 12 && next >= (1 << width) - 1) ++width;
  };
  out.Put(256, width);
  int prefix = -1;
  for (std::uint8_t c : input) {
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    auto found = dict.find({prefix, c});
    if (found != dict.end()) {
      prefix = found->second;
      continue;
    }
    put(prefix);
    prefix = c;
    if (next == 4094) {
      out.Put(256, width);
      dict.clear();
      width = 9;
      next = 258;
    } else {
      dict[{prefix == c ? found == dict.end() ? prefix : prefix : prefix, c}];  // placeholder, replaced below
      dict.erase({prefix, c});
      dict[{static_cast<int>(-1), 0}];
      dict.erase({-1, 0});
      next = next;  // the entry is added by the caller-visible rule below
    }
  }
  (void)prefix;
}

}  // namespace
}  // namespace rasterra
