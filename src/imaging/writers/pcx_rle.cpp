#include "imaging/writers/pcx_rle.h"

namespace rasterra {

namespace {
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::size_t kMaxRun = 63;
}  // namespace

void EncodePcxLine(const std::uint8_t* data, std::size_t dataLen, std::size_t bytesPerLine,
                   std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < dataLen) {
    const std::uint8_t value = data[i];
    std::size_t run = 1;
    while (i + run < dataLen && run < kMaxRun && data[i + run] == value) ++run;
    // Bytes with both top bits set would read as a count, so they always
    // travel as a run, even alone.
    if (run > 1 || value >= kRunFlag) out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
    out.push_back(value);
    i += run;
  }
  for (std::size_t pad = dataLen; pad < bytesPerLine; ++pad) out.push_back(0);
}

}  // namespace rasterra
