/*
 * Gives a whole regular file as one read-only byte range. Files up to 256 KiB are copied into an
 * owned buffer; larger files, and small ones whose read falls short, are mapped privately. An
 * empty file yields no bytes and a null pointer. Release frees whichever storage is held, and
 * moves leave the source empty, so exactly one object frees or unmaps each range.
 */
#include "imaging/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace rasterra {

namespace {

constexpr off_t kReadRatherThanMap = 256 * 1024;

// Reads exactly `size` bytes from the start of the file.
bool ReadAll(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // Reads at explicit offsets, retrying interrupted calls. A zero return means the file ended
    // before the size stat reported, and counts as failure.
    const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

MappedFile::~MappedFile() { Release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_owned(std::move(other.m_owned)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_owned = std::move(other.m_owned);
  }
  return *this;
}

void MappedFile::Release() {
  // An owned buffer means the bytes were copied, so there is nothing to unmap.
  if (m_owned)
    m_owned.reset();
  else if (m_data)
    munmap(const_cast<std::uint8_t*>(m_data), m_size);
  m_data = nullptr;
  m_size = 0;
}

Result<MappedFile> MappedFile::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ErrorCode code = errno == ENOENT ? ErrorCode::NotFound : ErrorCode::Io;
    return MakeError(code, "cannot open " + path + ": " + std::strerror(errno));
  }
  Result<MappedFile> file = Map(fd, path);
  // The descriptor can be closed once Map returns, because a mapping stays valid after its
  // descriptor is closed.
  close(fd);
  return file;
}

Result<MappedFile> MappedFile::Map(int fd, const std::string& name) {
  struct stat st {};
  // Pipes, devices and directories are refused, since their size cannot be mapped or read in
  // advance.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return MakeError(ErrorCode::Io, "not a regular file: " + name);
  MappedFile file;
  if (st.st_size > 0 && st.st_size <= kReadRatherThanMap) {
    const auto size = static_cast<std::size_t>(st.st_size);
    file.m_owned.reset(new (std::nothrow) std::uint8_t[size]);
    if (file.m_owned && ReadAll(fd, file.m_owned.get(), size)) {
      file.m_data = file.m_owned.get();
      file.m_size = size;
      return file;
    }
    file.m_owned.reset();  // a file that changed under us is mapped as it is now
  }
  // A file of size zero skips both paths and returns an empty, successful result.
  if (st.st_size > 0) {
    void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return MakeError(ErrorCode::Io, "cannot map " + name + ": " + std::strerror(errno));
    file.m_data = static_cast<const std::uint8_t*>(map);
    file.m_size = static_cast<std::size_t>(st.st_size);
  }
  return file;
}

}  // namespace rasterra
