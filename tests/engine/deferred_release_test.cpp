#include "engine/deferred_release.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/temporary_files.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Files replaced in a burst, far more than the releaser keeps waiting,
// each end up with the new bytes, and every replaced file is let go.
TEST(DeferredRelease, ReplacedFilesAreAllLetGo) {
  test::TempDir dir;
  const std::size_t before = OpenDescriptors();
  for (int i = 0; i < 300; ++i) {
    const std::string target = dir.File("out.txt");
    test::WriteFileBytes(target, "old " + std::to_string(i));
    Result<std::string> temporary = CreateTemporaryFileFor(target);
    ASSERT_TRUE(temporary);
    test::WriteFileBytes(*temporary, "new " + std::to_string(i));
    ASSERT_TRUE(ReplaceWithTemporaryFile(*temporary, target));
    EXPECT_EQ(test::ReadFileBytes(target), "new " + std::to_string(i));
  }
  std::size_t after = OpenDescriptors();
  for (int wait = 0; wait < 500 && after > before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = OpenDescriptors();
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(HoldReplacedFile(dir.File("missing.txt")), -1);
  ReleaseLater(-1);
}

}  // namespace
}  // namespace rasterra
