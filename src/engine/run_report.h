#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

/// How one row of a run ended.
enum class RowStatus { kConverted, kFailed, kSkipped, kCancelled };

/// "converted", "failed", "skipped" or "cancelled".
const char* RowStatusName(RowStatus status);

/// One row of a run, as a report lists it.
struct RowRecord {
  std::string source;
  std::string output;  // empty when the row chose none
  RowStatus status = RowStatus::kFailed;
  std::string reason;  // why it failed or was skipped
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::int64_t milliseconds = 0;
};

/// Receives each row's record, in list order, on the thread that runs the
/// conversion.
class IRowRecorder {
 public:
  virtual ~IRowRecorder() = default;
  virtual void Record(const RowRecord& record) = 0;
};

/// Keeps the records of a run.
class RunReport final : public IRowRecorder {
 public:
  void Record(const RowRecord& record) override { m_rows.push_back(record); }
  const std::vector<RowRecord>& Rows() const { return m_rows; }

 private:
  std::vector<RowRecord> m_rows;
};

/// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

/// The records as a JSON array of objects with the keys "source", "output",
/// "status", "reason", "bytes_in", "bytes_out" and "milliseconds".
std::string ReportAsJson(const std::vector<RowRecord>& rows);
/// The same as CSV (RFC 4180) with a header line of those keys.
std::string ReportAsCsv(const std::vector<RowRecord>& rows);

/// Writes the report to `path`: CSV when its extension is ".csv" (in any
/// case), else JSON.
Status WriteReport(const std::vector<RowRecord>& rows, const std::string& path);

}  // namespace rasterra
