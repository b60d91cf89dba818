/*
 * Chooses and owns the memory behind a raster. Create compares the request with MemoryThreshold
 * and tries a file-backed or a heap block in an order set by that comparison and the fallback
 * setting. Both kinds allocate kSpareBytes more than asked but report only the requested size, and
 * signal failure by leaving Data() null, which TryCreate turns into a null result. The file kind
 * unlinks its temporary file at once, so it disappears when the mapping is released.
 */
#include "imaging/bitmap_storage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "imaging/bitmap.h"
#include "imaging/large_buffer.h"

namespace rasterra {

namespace {

// Spare bytes after the raster let row loops read a little past the last pixel.
constexpr std::size_t kSpareBytes = 128;
// Byte alignment requested for heap blocks.
constexpr std::size_t kAlignment = 64;
// Used by MemoryThreshold when PhysicalMemoryBytes reports 0.
constexpr std::uint64_t kUnknownMemoryThreshold = 0x2000000;  // 32 MiB

class MemoryStorage final : public BitmapStorage {
 public:
  explicit MemoryStorage(std::size_t bytes) {
    // Refuses sizes whose spare bytes would overflow size_t.
    if (bytes > SIZE_MAX - kSpareBytes) return;
    m_data = AllocateLargeBuffer(bytes + kSpareBytes, kAlignment).release();
    // m_size is set only on success, so a failed allocation reports no data and no size.
    if (m_data) m_size = bytes;
  }
  ~MemoryStorage() override { std::free(m_data); }
  bool IsFile() const override { return false; }
};

class FileStorage final : public BitmapStorage {
 public:
  explicit FileStorage(std::size_t bytes) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    // Without a usable temporary directory, /tmp is used.
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "IMGXXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    unlink(pattern.c_str());  // the mapping keeps the file alive until released
    struct statvfs fs {};
    std::size_t total = bytes + kSpareBytes;
    // The file is grown only when the file system reports strictly more free bytes than the raster
    // plus spare.
    bool room = fstatvfs(fd, &fs) == 0 &&
                static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize > total;
    if (room && ftruncate(fd, static_cast<off_t>(total)) == 0) {
      void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        m_data = static_cast<std::uint8_t*>(map);
        m_size = bytes;
      }
    }
    // Closing the descriptor does not end a shared mapping, so it is closed on every path.
    close(fd);
  }
  ~FileStorage() override {
    // Unmaps the same length that was mapped, spare bytes included.
    if (m_data) munmap(m_data, m_size + kSpareBytes);
  }
  bool IsFile() const override { return true; }
};

// The constructors cannot report failure, so a null Data() is taken as failure and nothing is
// returned.
template <class T>
std::unique_ptr<BitmapStorage> TryCreate(std::size_t bytes) {
  auto storage = std::make_unique<T>(bytes);
  if (!storage->Data()) return nullptr;
  return storage;
}

}  // namespace

// Page count times page size; 0 when either is unavailable.
std::uint64_t PhysicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

BitmapStorageSettings& ProcessBitmapStorageSettings() {
  static BitmapStorageSettings settings;
  return settings;
}

std::uint64_t MemoryThreshold() {
  const BitmapStorageSettings& settings = ProcessBitmapStorageSettings();
  // The override is read on each call, so a change to the settings takes effect at once.
  if (settings.memoryThresholdOverride != 0) return settings.memoryThresholdOverride;
  // Computed once per process. Example: 16 GiB of physical memory gives a threshold of about 14.5
  // GiB.
  static const std::uint64_t derived = [] {
    std::uint64_t physical = PhysicalMemoryBytes();
    return physical == 0 ? kUnknownMemoryThreshold
                         : static_cast<std::uint64_t>(static_cast<double>(physical) / 1.1);
  }();
  return derived;
}

std::unique_ptr<BitmapStorage> BitmapStorage::Create(std::size_t bytes) {
  // Above the threshold a file is tried first, then memory; at or below it memory comes first and
  // a file only when fileFallback is set.
  if (bytes > MemoryThreshold()) {
    if (auto file = TryCreate<FileStorage>(bytes)) return file;
    return TryCreate<MemoryStorage>(bytes);
  }
  if (auto memory = TryCreate<MemoryStorage>(bytes)) return memory;
  if (ProcessBitmapStorageSettings().fileFallback) return TryCreate<FileStorage>(bytes);
  return nullptr;
}

}  // namespace rasterra
