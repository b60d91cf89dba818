/*
 * Backs the test helpers with the file system: a temporary folder made by mkdtemp and deleted
 * recursively with its owner, paths under the build's corpus and test-data directories, whole-file
 * byte writes and reads, and a permission query through stat.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rasterra::test {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "rasterra-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::string CorpusFile(const std::string& relative) {
  return std::string(RASTERRA_CORPUS_DIR) + "/" + relative;
}

std::string TestDataFile(const std::string& relative) {
  return std::string(RASTERRA_TEST_DATA_DIR) + "/" + relative;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned FileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace rasterra::test
