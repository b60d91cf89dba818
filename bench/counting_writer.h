#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/byte_writer.h"

namespace rasterra::bench {

/// Counts the bytes written and keeps none, so a figure is the encoder's alone.
class CountingWriter final : public ByteWriter {
 public:
  bool Write(const void*, std::size_t n) override {
    m_pos += n;
    m_end = std::max(m_end, m_pos);
    return true;
  }
  std::uint64_t Tell() const override { return m_pos; }
  bool Seek(std::uint64_t pos) override {
    m_pos = pos;
    return true;
  }
  bool Failed() const override { return false; }
  std::uint64_t Size() const { return m_end; }

 private:
  std::uint64_t m_pos = 0;
  std::uint64_t m_end = 0;
};

}  // namespace rasterra::bench
