#include "imaging/writers/tga_rle.h"

#include <cstring>

namespace rasterra {

namespace {

constexpr std::size_t kMaxPacket = 128;
constexpr std::size_t kMaxRawInside = 127;
constexpr std::uint8_t kRunPacket = 0x80;

}  // namespace

void EncodeTgaRleRow(const std::uint8_t* pixels, std::size_t count, std::size_t pixelBytes,
                     std::vector<std::uint8_t>& out) {
  auto same = [&](std::size_t a, std::size_t b) {
    return std::memcmp(pixels + a * pixelBytes, pixels + b * pixelBytes, pixelBytes) == 0;
  };
  std::size_t i = 0;
  while (i < count) {
    if (i + 1 < count && same(i, i + 1)) {
      std::size_t run = 2;
      while (i + run < count && run < kMaxPacket && same(i, i + run)) ++run;
      out.push_back(static_cast<std::uint8_t>(kRunPacket | (run - 1)));
      out.insert(out.end(), pixels + i * pixelBytes, pixels + (i + 1) * pixelBytes);
      i += run;
      continue;
    }
    // A raw packet ends where a run begins; it takes a 128th pixel only when
    // that pixel is the last of the row.
    std::size_t raw = 1;
    while (i + raw < count && raw < kMaxRawInside && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
      ++raw;
    if (raw == kMaxRawInside && i + raw + 1 == count) ++raw;
    out.push_back(static_cast<std::uint8_t>(raw - 1));
    out.insert(out.end(), pixels + i * pixelBytes, pixels + (i + raw) * pixelBytes);
    i += raw;
  }
}

}  // namespace rasterra
