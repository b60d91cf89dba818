/*
 * Loads a whole file into a vector: NotFound when the path does not exist, Io for other open or
 * read failures.
 */
#include "imaging/byte_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rasterra {

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    ErrorCode code = errno == ENOENT ? ErrorCode::NotFound : ErrorCode::Io;
    return MakeError(code, "cannot open " + path + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes;
  // Seeking to the end only sizes the reservation; reading until a short chunk gets every byte
  // even when the size cannot be told.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    long size = std::ftell(file.get());
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    std::fseek(file.get(), 0, SEEK_SET);
  }
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short chunk means end of file or an error; ferror below tells which.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return MakeError(ErrorCode::Io, "read error in " + path);
  return bytes;
}

}  // namespace rasterra
