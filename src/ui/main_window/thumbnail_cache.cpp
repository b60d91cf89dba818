/*
 * A least-recently-used cache of thumbnails. A list ordered most recent first holds the entries, a
 * hash maps each path to its list node, and m_bytes sums their costs. Find moves a hit to the
 * front. Store puts the new entry in front and evicts from the back.
 */
#include "ui/main_window/thumbnail_cache.h"

#include <chrono>
#include <filesystem>

namespace rasterra {

FileStamp StampOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // Any error returns the default stamp, whose size -1 marks the file as unreachable.
  if (ec) return {};
  const auto modified = fs::last_write_time(path, ec);
  if (ec) return {};
  return {static_cast<std::int64_t>(size),
          std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

ThumbnailEntry* ThumbnailCache::Find(const QString& path) {
  const auto found = m_index.constFind(path);
  if (found == m_index.constEnd()) return nullptr;
  // splice relinks the node without invalidating iterators, so the hash stays valid.
  m_entries.splice(m_entries.begin(), m_entries, *found);
  return &m_entries.front().entry;
}

void ThumbnailCache::Store(const QString& path, ThumbnailEntry entry) {
  // The old entry is erased first, so its cost is subtracted and its hash slot freed.
  if (const auto found = m_index.constFind(path); found != m_index.constEnd()) Erase(*found);
  m_entries.push_front({path, std::move(entry)});
  m_index.insert(path, m_entries.begin());
  m_bytes += CostOf(m_entries.front());
  while (m_bytes > m_budget && m_entries.size() > 1) Erase(std::prev(m_entries.end()));
}

void ThumbnailCache::Clear() {
  m_entries.clear();
  m_index.clear();
  m_bytes = 0;
}

std::size_t ThumbnailCache::CostOf(const Slot& slot) {
  // A failed file costs its path and bookkeeping, so that a folder of
  // unreadable files is bounded too.
  constexpr std::size_t kOverhead = 128;
  // For example, a 20-character path and a 100x100 32-bit image cost 128 + 40 + 40000 = 40168
  // bytes.
  return kOverhead + static_cast<std::size_t>(slot.path.size()) * sizeof(QChar) +
         static_cast<std::size_t>(slot.entry.image.sizeInBytes());
}

void ThumbnailCache::Erase(std::list<Slot>::iterator slot) {
  m_bytes -= CostOf(*slot);
  m_index.remove(slot->path);
  m_entries.erase(slot);
}

}  // namespace rasterra
