#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rasterra {

/// Sink for encoded bytes. Writes report failure through their result; once
/// a write failed, Failed() stays true and later writes do nothing.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;

  /// Appends n bytes at the current position.
  virtual bool Write(const void* data, std::size_t n) = 0;
  /// Current position, in bytes from the start.
  virtual std::uint64_t Tell() const = 0;
  /// Moves the position (for headers rewritten after the pixels).
  virtual bool Seek(std::uint64_t pos) = 0;
  /// Pushes buffered bytes to the sink.
  virtual bool Flush() { return !Failed(); }
  virtual bool Failed() const = 0;
  /// The errno value behind the first failure, or 0 when there is none to name.
  virtual int ErrorNumber() const { return 0; }

  bool WriteU8(std::uint8_t v) { return Write(&v, 1); }
  bool WriteU16LE(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return Write(b, 2);
  }
  bool WriteU16BE(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return Write(b, 2);
  }
  bool WriteU32LE(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return Write(b, 4);
  }
  bool WriteU32BE(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return Write(b, 4);
  }
  bool WriteZeros(std::size_t n);
};

/// Collects bytes in memory.
class MemoryByteWriter final : public ByteWriter {
 public:
  bool Write(const void* data, std::size_t n) override;
  std::uint64_t Tell() const override { return m_pos; }
  bool Seek(std::uint64_t pos) override;
  bool Failed() const override { return false; }

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  /// Hands the bytes over; the writer starts again empty.
  std::vector<std::uint8_t> TakeBytes() {
    std::vector<std::uint8_t> bytes;
    bytes.swap(m_bytes);
    m_pos = 0;
    return bytes;
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
};

/// Writes to a file through a 256 KiB buffer.
class FileByteWriter final : public ByteWriter {
 public:
  FileByteWriter() = default;
  ~FileByteWriter() override;
  FileByteWriter(const FileByteWriter&) = delete;
  FileByteWriter& operator=(const FileByteWriter&) = delete;

  /// Creates or truncates the file; false when it cannot be opened.
  bool Open(const std::string& path);
  /// Takes over an open descriptor, written from its start; false (and the
  /// descriptor closed) when it cannot be used.
  bool Adopt(int fd);
  /// Flushes and closes; false when any write failed.
  bool Close();

  bool Write(const void* data, std::size_t n) override;
  std::uint64_t Tell() const override { return m_filePos + m_buffer.size(); }
  bool Seek(std::uint64_t pos) override;
  bool Flush() override;
  bool Failed() const override { return m_failed; }
  int ErrorNumber() const override { return m_error; }

 private:
  bool Fail();
  void Reset();

  std::FILE* m_file = nullptr;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_filePos = 0;  // file position of m_buffer[0]
  bool m_failed = false;
  int m_error = 0;
};

/// Accepts a fixed number of bytes, then fails as a full disk does; for
/// testing write errors.
class FailingByteWriter final : public ByteWriter {
 public:
  explicit FailingByteWriter(std::size_t capacity) : m_capacity(capacity) {}
  bool Write(const void* data, std::size_t n) override;
  std::uint64_t Tell() const override { return m_pos; }
  bool Seek(std::uint64_t pos) override;
  bool Failed() const override { return m_failed; }
  int ErrorNumber() const override;

 private:
  std::size_t m_capacity;
  std::size_t m_pos = 0;
  bool m_failed = false;
};

/// "write error", with the system's reason when the writer knows it
/// ("write error: No space left on device").
std::string WriteErrorText(const ByteWriter& out);

/// Writes all `size` bytes to an open descriptor, going on after short and
/// interrupted writes; false with errno set (EIO when nothing could be written).
bool WriteAllTo(int fd, const void* data, std::size_t size);

}  // namespace rasterra
