/*
 * Byte sinks: an in-memory buffer, a buffered file writer, and a test writer that fails past its
 * capacity. FileByteWriter gathers writes in m_buffer, which Flush, Seek and Close push with
 * fwrite; its first failure latches m_failed and errno until Open or Adopt resets the writer.
 */
#include "imaging/byte_writer.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rasterra {

namespace {
constexpr std::size_t kFileBufferSize = 256 * 1024;
}

bool ByteWriter::WriteZeros(std::size_t n) {
  // 600 zeros go out as writes of 256, 256 and 88.
  static const std::uint8_t kZeros[256] = {};
  while (n > 0) {
    std::size_t take = std::min(n, sizeof kZeros);
    if (!Write(kZeros, take)) return false;
    n -= take;
  }
  return true;
}

bool MemoryByteWriter::Write(const void* data, std::size_t n) {
  if (n == 0) return true;
  // Writing past the end grows the vector; a write inside it overwrites in place, as when a header
  // is rewritten after Seek.
  if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
  std::memcpy(m_bytes.data() + m_pos, data, n);
  m_pos += n;
  return true;
}

bool MemoryByteWriter::Seek(std::uint64_t pos) {
  // Seeking beyond the end zero-fills the gap, so a later Write there leaves defined bytes
  // between.
  if (pos > m_bytes.size()) m_bytes.resize(pos);
  m_pos = static_cast<std::size_t>(pos);
  return true;
}

FileByteWriter::~FileByteWriter() { Close(); }

// Keeps the reason of the first failure: later calls may set errno again.
bool FileByteWriter::Fail() {
  if (!m_failed) m_error = errno;
  m_failed = true;
  return false;
}

bool FileByteWriter::Open(const std::string& path) {
  Reset();
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) Fail();
  return m_file != nullptr;
}

bool FileByteWriter::Adopt(int fd) {
  Reset();
  m_file = fdopen(fd, "wb");
  if (!m_file) {
    Fail();
    // The descriptor is closed on failure too, so Adopt takes ownership of it whether or not it
    // succeeds.
    close(fd);
  }
  return m_file != nullptr;
}

void FileByteWriter::Reset() {
  Close();
  m_failed = false;
  m_filePos = 0;
  m_buffer.clear();
  m_buffer.reserve(kFileBufferSize);
  m_error = 0;
}

bool FileByteWriter::Close() {
  if (!m_file) return !m_failed;
  Flush();
  if (std::fclose(m_file) != 0) Fail();
  m_file = nullptr;
  return !m_failed;
}

bool FileByteWriter::Flush() {
  if (m_failed || !m_file) return false;
  if (!m_buffer.empty()) {
    if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) return Fail();
    m_filePos += m_buffer.size();
    m_buffer.clear();
  }
  if (std::fflush(m_file) != 0) Fail();
  return !m_failed;
}

bool FileByteWriter::Write(const void* data, std::size_t n) {
  if (m_failed || !m_file) return false;
  // An overflowing write first flushes the buffer; one of at least the buffer's size then goes
  // straight to the file, a smaller one refills the emptied buffer.
  if (m_buffer.size() + n > kFileBufferSize) {
    if (!Flush()) return false;
    if (n >= kFileBufferSize) {
      if (std::fwrite(data, 1, n, m_file) != n) return Fail();
      m_filePos += n;
      return true;
    }
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  m_buffer.insert(m_buffer.end(), bytes, bytes + n);
  return true;
}

bool FileByteWriter::Seek(std::uint64_t pos) {
  if (!Flush()) return false;
  // Flushing first lands the buffered bytes at their old position before the file position moves.
  if (std::fseek(m_file, static_cast<long>(pos), SEEK_SET) != 0) return Fail();
  m_filePos = pos;
  return true;
}

bool FailingByteWriter::Write(const void*, std::size_t n) {
  if (m_failed || m_pos + n > m_capacity) {
    m_failed = true;
    return false;
  }
  m_pos += n;
  return true;
}

bool FailingByteWriter::Seek(std::uint64_t pos) {
  if (m_failed) return false;
  m_pos = static_cast<std::size_t>(pos);
  return true;
}

int FailingByteWriter::ErrorNumber() const { return m_failed ? ENOSPC : 0; }

std::string WriteErrorText(const ByteWriter& out) {
  const int error = out.ErrorNumber();
  return error != 0 ? std::string("write error: ") + std::strerror(error) : std::string("write error");
}

bool WriteAllTo(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    // An interrupted call wrote nothing and is retried; after a short write the loop goes on with
    // the bytes left.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A zero-byte write sets EIO, so callers find errno set whenever false is returned.
      if (written == 0) errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace rasterra
