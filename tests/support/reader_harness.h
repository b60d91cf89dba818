#pragma once

// Helpers for reader tests: run a reader over bytes in memory, and the
// deterministic corruption sweep (every truncation and a spread of byte flips)
// that must only ever give a result or an error.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/codec.h"

namespace rasterra::test {

/// Reads a whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> LoadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> ToBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

/// Runs `reader` over `bytes` in full or parameters-only mode.
inline Status RunReader(ImageReader reader, const std::vector<std::uint8_t>& bytes, TImgBitmap& bitmap,
                        TImgIOParams& params, bool paramsOnly = false) {
  ByteReader in(bytes);
  TImgProgress progress;
  ReadOptions options;
  options.paramsOnly = paramsOnly;
  return reader(in, bitmap, params, progress, options);
}

/// Feeds every truncation (in steps that keep the count near `variants`) and
/// single-byte corruptions of `valid` to `reader` in both modes. Returns how
/// many variants failed, so a caller can check the sweep actually bit.
inline int CorruptionSweep(ImageReader reader, const std::vector<std::uint8_t>& valid, int variants = 400) {
  std::uint64_t savedLimit = ReaderPixelLimit();
  ReaderPixelLimit() = std::uint64_t{1} << 24;
  int failures = 0;
  auto run = [&](const std::vector<std::uint8_t>& bytes) {
    for (bool paramsOnly : {true, false}) {
      TImgBitmap bitmap;
      TImgIOParams params;
      if (!RunReader(reader, bytes, bitmap, params, paramsOnly)) ++failures;
    }
  };
  std::size_t step = std::max<std::size_t>(1, valid.size() / static_cast<std::size_t>(variants));
  for (std::size_t len = 0; len < valid.size(); len += step)
    run(std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(len)));
  static const std::uint8_t kValues[] = {0x00, 0xFF, 0x80, 0x7F};
  for (std::size_t pos = 0; pos < valid.size(); pos += step) {
    for (std::uint8_t value : kValues) {
      std::vector<std::uint8_t> bytes = valid;
      if (bytes[pos] == value) continue;
      bytes[pos] = value;
      run(bytes);
    }
  }
  ReaderPixelLimit() = savedLimit;
  return failures;
}

}  // namespace rasterra::test
