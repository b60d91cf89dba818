#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace rasterra {

/// A file as last seen: its size and modification time. A file that cannot
/// be looked at has size -1.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;  // nanoseconds of the file system's clock
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// Looks at a file's size and modification time without opening it.
FileStamp StampOf(const std::string& path);

/// What is known of one file's thumbnail.
struct ThumbnailEntry {
  QImage image;         // null when the file could not be read
  FileStamp stamp;      // the file the image was made from
  std::int64_t checkedAt = 0;  // when the stamp was last compared, in ms of the loader's clock
  bool Failed() const { return image.isNull(); }
};

/// Thumbnails by file path, the least recently used dropped first once the
/// images together take more than the budget. Not thread-safe: the GUI
/// thread owns it.
class ThumbnailCache {
 public:
  explicit ThumbnailCache(std::size_t byteBudget) : m_budget(byteBudget) {}

  /// The entry of a file, counted as used; null when there is none.
  ThumbnailEntry* Find(const QString& path);
  /// Adds or replaces a file's entry, then drops the least recently used
  /// entries beyond the budget (never the one just stored).
  void Store(const QString& path, ThumbnailEntry entry);
  void Clear();

  std::size_t Bytes() const { return m_bytes; }
  std::size_t Count() const { return m_entries.size(); }

 private:
  struct Slot {
    QString path;
    ThumbnailEntry entry;
  };
  static std::size_t CostOf(const Slot& slot);
  void Erase(std::list<Slot>::iterator slot);

  std::size_t m_budget;
  std::size_t m_bytes = 0;
  std::list<Slot> m_entries;  // most recently used first
  QHash<QString, std::list<Slot>::iterator> m_index;
};

}  // namespace rasterra
