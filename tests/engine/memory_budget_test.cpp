#include "engine/memory_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/globals.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// Workers take rows in list order as a parallel run does; whatever the
// interleaving, every row starts, the costs in flight never pass the budget,
// and a row larger than the budget starts only when it is alone.
TEST(MemoryBudget, RowsStartWithinTheBudgetAndLargeOnesAlone) {
  const std::vector<std::uint64_t> costs = {60, 30, 50, 150, 10, 0, 100, 40, 70, 5, 95, 20};
  MemoryBudget budget(100);
  std::atomic<int> next{0};
  std::mutex mutex;
  std::vector<int> started;
  std::uint64_t inFlight = 0;
  int running = 0;
  std::vector<std::string> faults;
  auto work = [&] {
    for (int index = next++; index < static_cast<int>(costs.size()); index = next++) {
      const std::uint64_t cost = costs[static_cast<std::size_t>(index)];
      budget.Admit(index, cost);
      {
        std::lock_guard lock(mutex);
        started.push_back(index);
        inFlight += cost;
        ++running;
        if (cost > 100 && running > 1) faults.push_back("row " + std::to_string(index) + " did not run alone");
        if (cost > 0 && cost <= 100 && inFlight > 100) faults.push_back("row " + std::to_string(index) + " passed the budget");
      }
      std::this_thread::yield();
      {
        std::lock_guard lock(mutex);
        inFlight -= cost;
        --running;
      }
      budget.Release(cost);
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(started.size(), costs.size());
  EXPECT_LE(budget.PeakInFlight(), 150u);
}

// A row costs its image as read plus, with a resize, the resized image, at
// four bytes a pixel; a file whose header cannot be read costs nothing.
TEST(MemoryBudget, RowCostCountsTheImageAndItsResizedCopy) {
  test::TempDir dir;
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 30, 20);
  TImgIO io(&bitmap);
  const std::string path = dir.File("a.png");
  ASSERT_TRUE(io.SaveImageFile(path));
  TGlobalVars vars;
  EXPECT_EQ(RowMemoryCost(path, vars), 30u * 20 * 4);
  vars.ResizeEnabled = true;
  vars.ResizeInPixels = false;
  vars.ResizeInPercentage = true;
  vars.ResizePercentage = 200;
  EXPECT_EQ(RowMemoryCost(path, vars), 30u * 20 * 4 + 60u * 40 * 4);
  test::WriteFileBytes(dir.File("broken.png"), "not an image");
  EXPECT_EQ(RowMemoryCost(dir.File("broken.png"), vars), 0u);

  vars.MemoryLimit = 5;
  EXPECT_EQ(MemoryBudgetOf(vars), 5u << 20);
  vars.MemoryLimit = 0;
  EXPECT_GT(MemoryBudgetOf(vars), 0u);
}

}  // namespace
}  // namespace rasterra
