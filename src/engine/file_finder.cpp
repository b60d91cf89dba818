/*
 * Walks a folder tree depth-first with an explicit stack, one level per open folder, whose entries
 * are sorted when the folder is entered. Next resumes where the previous call stopped, so the
 * caller pulls matches one at a time. Start resets the stack and the skipped folder's identity.
 * The abort flag is checked before and after each progress callback.
 */
#include "engine/file_finder.h"

#include <algorithm>
#include <cctype>

#include "engine/natural_order.h"

namespace rasterra {

bool WildcardMatch(const std::string& pattern, const std::string& text) {
  // Iterative match with backtracking to the last "*".
  std::size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  auto same = [](char a, char b) {
    // Characters are case-folded one byte at a time.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void FileFinder::Start(const std::string& folder, std::vector<std::string> patterns,
                       const std::string& skippedFolder) {
  m_patterns = std::move(patterns);
  m_stack.clear();
  m_skipped.reset();
  if (!skippedFolder.empty()) m_skipped = TargetIdentityOf(skippedFolder);
  // The output folder is skipped also when it is the folder searched.
  if (m_skipped && TargetIdentityOf(folder) == m_skipped) return;
  Enter(folder);
}

void FileFinder::Enter(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    Unreadable(folder, ec);
    return;
  }
  Level level;
  // An error while stepping stops the listing; the entries gathered so far are still sorted and
  // walked, and the folder is reported as unreadable.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    level.entries.push_back(*it);
    if (ec) break;
  }
  if (ec) Unreadable(folder, ec);
  std::sort(level.entries.begin(), level.entries.end(), [](const auto& a, const auto& b) {
    return NaturalLess(a.path().filename().string(), b.path().filename().string());
  });
  m_stack.push_back(std::move(level));
}

void FileFinder::Unreadable(const std::filesystem::path& folder, const std::error_code& error) {
  if (!OnUnreadableFolder) return;
  std::string name = folder.string();
  // A trailing slash is trimmed, but not from "/" alone.
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  OnUnreadableFolder(name, error.message());
}

std::optional<std::string> FileFinder::Next() {
  // Each call starts with the flag clear, so only an Abort raised during this call stops it.
  m_abort = false;
  while (!m_stack.empty()) {
    if (m_abort) return std::nullopt;
    Level& level = m_stack.back();
    if (level.next == level.entries.size()) {
      m_stack.pop_back();
      continue;
    }
    // The entry is copied because Enter may grow m_stack, which can leave `level` dangling.
    const std::filesystem::directory_entry entry = level.entries[level.next++];
    if (OnProgress) OnProgress();
    if (m_abort) return std::nullopt;
    std::error_code statusError;
    // A symlink to a folder is neither entered nor reported, since it is also not a regular file.
    if (entry.is_directory(statusError) && !entry.is_symlink(statusError)) {
      if (!m_skipped || TargetIdentityOf(entry.path().string()) != m_skipped) Enter(entry.path());
      continue;
    }
    if (!entry.is_regular_file(statusError) || IsTemporaryFileName(entry.path().filename().string())) continue;
    const std::string path = entry.path().string();
    // Patterns are matched against the full path and the first match returns; with no patterns, no
    // file is reported.
    for (const std::string& pattern : m_patterns)
      if (WildcardMatch(pattern, path)) return path;
  }
  return std::nullopt;
}

}  // namespace rasterra
