#pragma once

#include <string>
#include <vector>

#include "engine/status_log.h"

namespace rasterra::test {

/// Keeps every log line (and the error details) for inspection.
class RecordingLog final : public IStatusLog {
 public:
  void Clear() override { lines.clear(); }
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void Detail(const std::string& reason) override { details.push_back(reason); }
  std::vector<std::string> lines;
  std::vector<std::string> details;
};

/// Records the progress calls as text.
class RecordingProgress final : public IRunProgress {
 public:
  void Start(int maximum) override { calls.push_back("start " + std::to_string(maximum)); }
  void SetPosition(int position) override { calls.push_back("pos " + std::to_string(position)); }
  void Finish() override { calls.push_back("finish"); }
  std::vector<std::string> calls;
};

}  // namespace rasterra::test
