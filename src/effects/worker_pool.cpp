#include "effects/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace rasterra {

void TImgThreadPool::RunBands(int rows, int workers, const BandWork& work) {
  workers = std::max(1, workers);
  const int bandRows = rows / workers;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers - 1));
  for (int worker = 1; worker < workers; ++worker) {
    const int first = worker * bandRows;
    const int count = worker == workers - 1 ? rows - first : bandRows;
    try {
      threads.emplace_back(work, worker, first, count);
    } catch (const std::system_error&) {
      // No thread to be had: the band still has to be done, so do it here.
      work(worker, first, count);
    }
  }
  work(0, 0, workers == 1 ? rows : bandRows);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace rasterra
