#pragma once

#include <cstdint>
#include <functional>

namespace rasterra {

/// Progress and abort state shared by the I/O object and the codecs.
struct TImgProgress {
  TImgProgress() = default;
  TImgProgress(const TImgProgress&) = delete;
  TImgProgress& operator=(const TImgProgress&) = delete;

  /// Called with a percentage 0..100; may be empty.
  std::function<void(int percent)> Callback;
  /// Running count in percent.
  double Count = 0.0;
  /// Percentage added per row.
  double Step = 0.0;
  /// The I/O object's abort flag; non-zero means stop. Never null.
  std::uint8_t* AbortFlag = &m_ownFlag;

  /// Starts counting for `rows` rows of one pass.
  void Begin(int rows) {
    Count = 0.0;
    Step = rows > 0 ? 100.0 / rows : 0.0;
  }
  /// Adds one row's step and reports it.
  void Row() {
    Count += Step;
    // The small bias keeps rounding errors of the summed steps from ending a
    // pass at 99.
    Report(static_cast<int>(Count + 1e-6));
  }
  void Report(int percent) const {
    if (Callback) Callback(percent);
  }
  bool Aborted() const { return *AbortFlag != 0; }
  void Abort() { *AbortFlag = 1; }

 private:
  std::uint8_t m_ownFlag = 0;
};

}  // namespace rasterra
