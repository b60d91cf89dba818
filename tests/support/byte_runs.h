#pragma once

// Byte sequences for tables of expected encoder output.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rasterra::test {

/// 0, 1, 2, ... (mod 256): `n` bytes with no two neighbours equal.
inline std::vector<std::uint8_t> Ramp(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

/// The parts one after another.
inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace rasterra::test
