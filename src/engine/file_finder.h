#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform.h"

namespace rasterra {

/// True when `text` matches `pattern`: "*" any run of characters (including
/// "/"), "?" one character, letters without regard to case.
bool WildcardMatch(const std::string& pattern, const std::string& text);

/// Walks a folder tree depth-first, each folder's entries in natural name
/// order (`NaturalLess`, so "2" before "10" whatever order the file system
/// keeps), and reports the files
/// whose full path matches one of the include patterns. The hidden
/// temporary files that this program writes through are never reported.
class FileFinder {
 public:
  /// Starts a new search of `folder` (and its subfolders). A subfolder that
  /// is the same folder as `skippedFolder` (however it is spelled) is not
  /// entered; `folder` itself always is.
  void Start(const std::string& folder, std::vector<std::string> patterns, const std::string& skippedFolder = "");
  /// The next matching file's full path; empty when there is none or the
  /// abort flag is set. Clears the abort flag when called.
  std::optional<std::string> Next();

  /// Raising it stops the search at the next entry.
  void Abort() { m_abort = true; }
  bool Aborted() const { return m_abort; }

  /// Called after every entry the finder looks at (the GUI pumps events here).
  std::function<void()> OnProgress;
  /// Called with a folder, the searched one or a subfolder, that cannot be
  /// read, and the reason; the search goes on without it.
  std::function<void(const std::string& folder, const std::string& reason)> OnUnreadableFolder;

 private:
  void Enter(const std::filesystem::path& folder);
  void Unreadable(const std::filesystem::path& folder, const std::error_code& error);

  // One folder being walked: its entries, sorted, and the next one.
  struct Level {
    std::vector<std::filesystem::directory_entry> entries;
    std::size_t next = 0;
  };
  std::vector<Level> m_stack;
  std::vector<std::string> m_patterns;
  std::optional<FileIdentity> m_skipped;
  std::atomic<bool> m_abort{false};
};

}  // namespace rasterra
