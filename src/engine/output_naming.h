#pragma once

#include <optional>
#include <string>

#include "engine/platform.h"

namespace rasterra {

struct TGlobalVars;

/// `text` with a trailing "/" (added only when missing).
std::string AddTrailingPathSeparator(const std::string& text);
/// The path without the extension of its file-name part.
std::string NameWithoutExtension(const std::string& path);
/// The extension of the file-name part, dot included; empty without a dot.
std::string ExtensionOf(const std::string& path);
/// Everything up to and including the last "/"; empty without one.
std::string FolderOf(const std::string& path);
/// The part after the last "/".
std::string FileNameOf(const std::string& path);

/// Highest number tried for a numbered name such as "name(32767).jpg".
inline constexpr int kMaxOutputNumber = 32767;

/// Output path for `inputPath` with the new extension `outputExt` (dot
/// included): in the source's folder or `OutputFolder`, overwriting or taking
/// the first free "name(n).ext". Empty when overwriting is off and every
/// number up to 32767 is taken.
std::optional<std::string> BuildOutputPath(const TGlobalVars& vars, const std::string& inputPath,
                                           const std::string& outputExt);

/// An output name held for one row from the moment it is chosen until the
/// row's file is moved onto it (WriteClaimedOutput), so that no other row or
/// process takes it in between.
///
/// How the driver uses it: ClaimOutputPath chooses and holds the name of a
/// row; rows are claimed in list order, so the names are those that rows
/// converted one after another get, also when the writing happens later or
/// on other threads. WriteClaimedOutput writes a temporary file and moves it
/// onto the claim; a row that fails before that lets its claim go by
/// Release or by destroying it, which frees the name again.
///
/// With overwriting off, the claim is an empty placeholder file created at
/// the name as one atomic step (a name another process took first moves the
/// claim on to the next number); only that placeholder is ever replaced.
/// With overwriting on, nothing is created and the write replaces the file.
/// Placeholders are removed when the process is interrupted. A claim that
/// holds a placeholder keeps one file descriptor open, so that no other file
/// can take on the placeholder's identity.
class OutputClaim {
 public:
  OutputClaim() = default;
  /// A name that holds nothing: overwriting on, or no placeholder could be
  /// made there (the write then fails with the reason).
  OutputClaim(std::string path, bool replaceExisting);
  ~OutputClaim() { Release(); }
  OutputClaim(OutputClaim&& other) noexcept;
  OutputClaim& operator=(OutputClaim&& other) noexcept;
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;

  const std::string& Path() const { return m_path; }
  /// True when an existing file at Path() is to be replaced (overwriting on).
  bool ReplacesExisting() const { return m_replaceExisting; }
  /// The empty file this claim created at Path(), while it holds one.
  const std::optional<FileIdentity>& Placeholder() const { return m_placeholder; }

  /// Removes the placeholder if it is still the one this claim created.
  void Release();
  /// The row's file now stands at Path(); the claim lets go of the name
  /// without touching it. Called with the temporary-file list held.
  void SettleLocked();

 private:
  friend std::optional<OutputClaim> ClaimOutputName(const TGlobalVars&, const std::string&, int);
  std::string m_path;
  bool m_replaceExisting = false;
  std::optional<FileIdentity> m_placeholder;
  int m_placeholderFd = -1;
};

/// Chooses the output path as BuildOutputPath does and holds it (see
/// OutputClaim). Empty when overwriting is off and every number is taken.
std::optional<OutputClaim> ClaimOutputPath(const TGlobalVars& vars, const std::string& inputPath,
                                           const std::string& outputExt);
/// The same for an output whose plain path (PlainOutputPath) is known,
/// numbered up to `maxNumber`: with 0, the plain name or nothing.
std::optional<OutputClaim> ClaimOutputName(const TGlobalVars& vars, const std::string& plainPath,
                                           int maxNumber = kMaxOutputNumber);

}  // namespace rasterra
