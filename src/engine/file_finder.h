#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rasterra {

/// True when `text` matches `pattern`: "*" any run of characters (including
/// "/"), "?" one character, letters without regard to case.
bool WildcardMatch(const std::string& pattern, const std::string& text);

/// Walks a folder tree depth-first in directory order and reports the files
/// whose full path matches one of the include patterns.
class FileFinder {
 public:
  /// Starts a new search of `folder` (and its subfolders).
  void Start(const std::string& folder, std::vector<std::string> patterns);
  /// The next matching file's full path; empty when there is none or the
  /// abort flag is set. Clears the abort flag when called.
  std::optional<std::string> Next();

  /// Raising it stops the search at the next entry.
  void Abort() { m_abort = true; }
  bool Aborted() const { return m_abort; }

  /// Called after every entry the finder looks at (the GUI pumps events here).
  std::function<void()> OnProgress;

 private:
  struct Level {
    std::filesystem::directory_iterator it;
  };
  std::vector<Level> m_stack;
  std::vector<std::string> m_patterns;
  std::atomic<bool> m_abort{false};
};

}  // namespace rasterra
