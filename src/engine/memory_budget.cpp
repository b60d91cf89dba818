/*
 * Estimates each row's raster bytes from its image header and any resize target. Parallel rows are
 * gated so that their summed estimates stay within a budget taken from a setting or from physical
 * memory. Admit and Release share m_inFlight under m_mutex, and each change wakes every waiter.
 */
#include "engine/memory_budget.h"

#include <unistd.h>

#include <algorithm>

#include "effects/effect_chain.h"
#include "engine/globals.h"
#include "imaging/image_io.h"

namespace rasterra {

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;  // 24-bit colour and an alpha byte
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // When sysconf cannot tell, 4 GiB is assumed, which gives a budget of 1 GiB.
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

std::uint64_t MemoryBudgetOf(const TGlobalVars& vars) {
  if (vars.MemoryLimit > 0) return static_cast<std::uint64_t>(vars.MemoryLimit) * kMegabyte;
  return PhysicalMemory() / 4;
}

std::uint64_t RowMemoryCost(const std::string& inputPath, const TGlobalVars& vars) {
  TImgIO io;
  if (!io.LoadFileParams(inputPath) || io.Params.Width <= 0 || io.Params.Height <= 0) return 0;
  const std::uint64_t width = static_cast<std::uint64_t>(io.Params.Width);
  const std::uint64_t height = static_cast<std::uint64_t>(io.Params.Height);
  std::uint64_t pixels = width * height;
  if (vars.ResizeEnabled) {
    if (auto size = ComputeTargetSize(ResizeRequestOf(vars), io.Params.Width, io.Params.Height)) {
      const std::uint64_t w = size->width > 0 ? static_cast<std::uint64_t>(size->width) : width;
      const std::uint64_t h = size->height > 0 ? static_cast<std::uint64_t>(size->height) : height;
      // Example: a 4000 by 3000 source resized to 2000 by 1500 counts 15 million pixels, which is
      // 60 million bytes.
      pixels += std::min(w * h, std::uint64_t{1} << 40);
    }
  }
  return pixels * kBytesPerPixel;
}

void MemoryBudget::Admit(int index, std::uint64_t cost) {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] {
    // The room left is the budget minus what is in flight, never below 0. With a budget of 100 and
    // 70 in flight, a cost of 30 starts and a cost of 31 waits.
    return index == m_nextIndex && (m_inFlight == 0 || cost <= m_budget - std::min(m_inFlight, m_budget));
  });
  ++m_nextIndex;
  m_inFlight += cost;
  m_peak = std::max(m_peak, m_inFlight);
  lock.unlock();
  m_changed.notify_all();
}

void MemoryBudget::Release(std::uint64_t cost) {
  {
    std::lock_guard lock(m_mutex);
    m_inFlight -= std::min(cost, m_inFlight);
  }
  m_changed.notify_all();
}

std::uint64_t MemoryBudget::PeakInFlight() const {
  std::lock_guard lock(m_mutex);
  return m_peak;
}

}  // namespace rasterra
