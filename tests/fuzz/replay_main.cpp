// Runs a fuzz target over the files of the folders given on the command
// line, so CTest replays seeds and kept crashers without libFuzzer:
//   <target> [--refused] FOLDER ... [--refused] FOLDER ...
// Every folder must exist and hold at least one file, so a wrong path fails.
// Files of a folder after --refused (kept crashers) must each be refused
// with an error; reaching the end without a crash is not enough for them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Replays one folder; returns the number of failures.
int ReplayFolder(const char* folder, bool mustRefuse) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "%s: no such folder\n", folder);
    return 1;
  }
  int files = 0, failures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++files;
    if (mustRefuse && !rasterra::fuzz::LastFullReadRefused()) {
      std::fprintf(stderr, "%s: read without an error, a kept crasher must be refused\n", entry.path().c_str());
      ++failures;
    }
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", folder, ec.message().c_str());
    ++failures;
  }
  if (files == 0) {
    std::fprintf(stderr, "%s: no files to replay\n", folder);
    ++failures;
  }
  std::printf("%s: replayed %d files%s\n", folder, files, mustRefuse ? ", each to be refused" : "");
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0, folders = 0;
  bool mustRefuse = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--refused") == 0) {
      mustRefuse = true;
      continue;
    }
    failures += ReplayFolder(argv[i], mustRefuse);
    mustRefuse = false;
    ++folders;
  }
  if (folders == 0) {
    std::fprintf(stderr, "usage: %s [--refused] FOLDER ...\n", argv[0]);
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
