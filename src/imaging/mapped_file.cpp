#include "imaging/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace rasterra {

MappedFile::~MappedFile() { Release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void MappedFile::Release() {
  if (m_data) munmap(const_cast<std::uint8_t*>(m_data), m_size);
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
  close(fd);
  return file;
}

Result<MappedFile> MappedFile::Map(int fd, const std::string& name) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return MakeError(ErrorCode::Io, "not a regular file: " + name);
  MappedFile file;
  if (st.st_size > 0) {
    void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return MakeError(ErrorCode::Io, "cannot map " + name + ": " + std::strerror(errno));
    file.m_data = static_cast<const std::uint8_t*>(map);
    file.m_size = static_cast<std::size_t>(st.st_size);
  }
  return file;
}

}  // namespace rasterra
