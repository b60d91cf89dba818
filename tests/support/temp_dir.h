#pragma once

#include <filesystem>
#include <string>

namespace rasterra::test {

/// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  /// Path of a file inside the folder.
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

/// Path of a file in the public test suites copied into tests/corpus.
std::string CorpusFile(const std::string& relative);
/// Path of a file in tests/data.
std::string TestDataFile(const std::string& relative);
/// Writes bytes to a file.
void WriteFileBytes(const std::string& path, const std::string& bytes);
/// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
/// The permission bits of a file (0 when it cannot be read).
unsigned FileMode(const std::string& path);

}  // namespace rasterra::test
