#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "imaging/result.h"

namespace rasterra {

class TImgView;

/// Reads the next input file into a source view on a second thread while the
/// current file is converted, so decoding overlaps with effects and encoding.
/// The view must be left alone between Start and Take: nothing may show it or
/// read from it, and its progress callback (if any) runs on the reading thread.
class InputPrefetch {
 public:
  explicit InputPrefetch(TImgView& source) : m_source(source) {}
  ~InputPrefetch();
  InputPrefetch(const InputPrefetch&) = delete;
  InputPrefetch& operator=(const InputPrefetch&) = delete;

  /// Starts reading `path` into the view (after any read still in flight).
  /// Never fails: without a thread the file is simply not read ahead.
  void Start(const std::string& path);
  /// Waits for the read in flight. When it was of `path`, gives its result
  /// (raising again what the read raised); otherwise nothing, and the caller
  /// reads the file itself.
  std::optional<Status> Take(const std::string& path);

 private:
  void Wait();
  void ReadRequests();

  TImgView& m_source;
  // One reading thread serves every file of the run: a thread per file costs
  // more than reading a small file.
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<std::string> m_request;  // started, not yet taken by the thread
  bool m_reading = false;
  bool m_stopping = false;
  std::optional<std::string> m_path;  // the file the last started read is of
  Status m_status;
  std::exception_ptr m_raised;
};

}  // namespace rasterra
