#pragma once

#include <optional>
#include <string>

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

}  // namespace rasterra
