#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/byte_reader.h"
#include "imaging/result.h"

namespace rasterra {

/// A file mapped read-only into memory; pages load as they are touched.
/// Small files are read into memory instead: unmapping costs every other
/// thread of the process a TLB flush, more than copying a few pages.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// Maps the whole file; an empty file maps to no bytes.
  static Result<MappedFile> Open(const std::string& path);
  /// Maps the whole of an open regular file (or memory file); the
  /// descriptor stays the caller's. `name` is for the messages.
  static Result<MappedFile> Map(int fd, const std::string& name);

  const std::uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  ByteReader Reader() const { return ByteReader(m_data, m_size); }

 private:
  void Release();
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::unique_ptr<std::uint8_t[]> m_owned;  // the bytes of a file read, not mapped
};

}  // namespace rasterra
