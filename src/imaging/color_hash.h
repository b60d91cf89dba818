#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterra {

/// Open-addressing map from a packed 24-bit colour to a small index. Keeps the
/// first value stored for a colour, so callers get first-seen order for free.
class ColorHashTable {
 public:
  /// Room for `capacity` colours without growing (the table never grows).
  explicit ColorHashTable(std::size_t capacity) {
    std::size_t slots = 16;
    while (slots < capacity * 2) slots *= 2;
    m_mask = slots - 1;
    m_keys.assign(slots, kEmpty);
    m_values.assign(slots, 0);
  }

  /// The index stored for `key`, or -1.
  int Find(std::uint32_t key) const {
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & m_mask) {
      if (m_keys[slot] == key) return m_values[slot];
      if (m_keys[slot] == kEmpty) return -1;
    }
  }

  /// Stores `value` for `key` unless the key is present; true when stored.
  /// The caller keeps the number of keys below the capacity it asked for.
  bool Insert(std::uint32_t key, int value) {
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & m_mask) {
      if (m_keys[slot] == key) return false;
      if (m_keys[slot] == kEmpty) {
        m_keys[slot] = key;
        m_values[slot] = value;
        return true;
      }
    }
  }

 private:
  // Packed colours use 24 bits, so this key never occurs.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  std::size_t Slot(std::uint32_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B1u) >> 8) & m_mask;
  }

  std::size_t m_mask = 0;
  std::vector<std::uint32_t> m_keys;
  std::vector<int> m_values;
};

}  // namespace rasterra
