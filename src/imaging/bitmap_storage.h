#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rasterra {

/// One contiguous raster block: aligned memory, or a mapped temporary file
/// (name prefix "IMG") for rasters above the memory threshold.
class BitmapStorage {
 public:
  virtual ~BitmapStorage() = default;
  std::uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  virtual bool IsFile() const = 0;

  /// A block of `bytes`, placed by the threshold rule; null when neither
  /// memory nor a file can hold it.
  static std::unique_ptr<BitmapStorage> Create(std::size_t bytes);

 protected:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

/// Total physical memory in bytes, 0 when unknown.
std::uint64_t PhysicalMemoryBytes();

}  // namespace rasterra
