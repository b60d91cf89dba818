#include "engine/output_naming.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "engine/globals.h"
#include "engine/output_layout.h"
#include "engine/platform.h"
#include "engine/temporary_files.h"

namespace rasterra {

namespace {

// Existence tests look for files only: a folder of the same name is no clash.
// A symbolic link is one, dangling or leading to a folder: nothing is
// written through it.
bool FileExists(const std::string& path) {
  if (IsSymbolicLink(path)) return true;
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

std::string AddTrailingPathSeparator(const std::string& text) {
  if (!text.empty() && text.back() == '/') return text;
  return text + "/";
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
  std::string name = FileNameOf(path);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string NameWithoutExtension(const std::string& path) {
  return path.substr(0, path.size() - ExtensionOf(path).size());
}

namespace {

// The names BuildOutputPath considers, in order: the plain name, then the
// numbered ones.
class OutputNames {
 public:
  explicit OutputNames(const std::string& plain)
      : m_plain(plain), m_base(NameWithoutExtension(plain)), m_extension(ExtensionOf(plain)) {}
  const std::string& Plain() const { return m_plain; }
  // The number goes between the base name and the extension; any "%" in the
  // name is kept as it is.
  std::string Numbered(int n) const { return m_base + "(" + std::to_string(n) + ")" + m_extension; }

 private:
  std::string m_plain;
  std::string m_base;
  std::string m_extension;
};

// A source added on its own, with no place in a list.
OutputSource OutputSourceOf(const std::string& inputPath) {
  OutputSource source;
  source.inputPath = inputPath;
  return source;
}

}  // namespace

std::optional<std::string> BuildOutputPath(const TGlobalVars& vars, const std::string& inputPath,
                                           const std::string& outputExt) {
  const OutputNames names(PlainOutputPath(vars, OutputSourceOf(inputPath), outputExt));
  if (vars.OverwriteFile || !FileExists(names.Plain())) return names.Plain();
  for (int n = 1; n <= kMaxOutputNumber; ++n) {
    std::string numbered = names.Numbered(n);
    if (!FileExists(numbered)) return numbered;
  }
  return std::nullopt;
}

OutputClaim::OutputClaim(std::string path, bool replaceExisting)
    : m_path(std::move(path)), m_replaceExisting(replaceExisting) {}

OutputClaim::OutputClaim(OutputClaim&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_replaceExisting(other.m_replaceExisting),
      m_placeholder(std::exchange(other.m_placeholder, std::nullopt)),
      m_placeholderFd(std::exchange(other.m_placeholderFd, -1)) {}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::move(other.m_path);
    m_replaceExisting = other.m_replaceExisting;
    m_placeholder = std::exchange(other.m_placeholder, std::nullopt);
    m_placeholderFd = std::exchange(other.m_placeholderFd, -1);
  }
  return *this;
}

void OutputClaim::Release() {
  if (!m_placeholder) return;
  auto lock = HoldTemporaryFiles();
  // Whatever another program may have put there since is left alone.
  std::error_code ec;
  if (IdentityOf(m_path) == m_placeholder) std::filesystem::remove(m_path, ec);
  SettleLocked();
}

void OutputClaim::SettleLocked() {
  if (!m_placeholder) return;
  ForgetTemporaryFileLocked(m_path);
  m_placeholder.reset();
  CloseFile(std::exchange(m_placeholderFd, -1));
}

std::optional<OutputClaim> ClaimOutputPath(const TGlobalVars& vars, const std::string& inputPath,
                                           const std::string& outputExt) {
  return ClaimOutputName(vars, PlainOutputPath(vars, OutputSourceOf(inputPath), outputExt));
}

std::optional<OutputClaim> ClaimOutputName(const TGlobalVars& vars, const std::string& plainPath, int maxNumber) {
  const OutputNames names(plainPath);
  if (vars.OverwriteFile) return OutputClaim(names.Plain(), true);
  for (int n = 0; n <= std::min(maxNumber, kMaxOutputNumber); ++n) {
    std::string name = n == 0 ? names.Plain() : names.Numbered(n);
    auto lock = HoldTemporaryFiles();
    FileIdentity identity;
    const int fd = CreateFileExclusive(name, identity);
    if (fd >= 0) {
      RegisterTemporaryFileLocked(name);
      OutputClaim claim(std::move(name), false);
      claim.m_placeholder = identity;
      claim.m_placeholderFd = fd;
      return claim;
    }
    // As in BuildOutputPath, only a file is a clash. Anything else in the
    // way (a folder, a folder that cannot be written) keeps the name, and
    // the write reports why it failed.
    if (fd != -EEXIST || !FileExists(name)) return OutputClaim(std::move(name), false);
  }
  return std::nullopt;
}

}  // namespace rasterra
