#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effects/effect_chain.h"
#include "engine/convert_driver.h"
#include "engine/input_prefetch.h"
#include "engine/run_plan.h"

namespace rasterra {

class RunLedger;

/// What became of one row.
struct RowOutcome {
  bool converted = false;
  bool reachedEnd = false;  // the row went through writing and the read-back
  bool skipped = false;
  std::optional<std::string> written;  // the file the row wrote
  std::string output;                  // the output path the row chose, once it did
  std::string reason;                  // why the row failed or was skipped
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::int64_t milliseconds = 0;
};

/// Converts rows one at a time in one pair of views: reads the input, names
/// the output, applies the effects, writes and logs the read-back values.
class RowConverter {
 public:
  /// `readAhead`: while a row is converted, the next one is read into the
  /// source view on a second thread (the views must then not be shown).
  /// `measureSizes`: each outcome gets the input's and the output's bytes.
  RowConverter(const TGlobalVars& vars, ConversionViews views, std::string outputExt, RunLedger& ledger,
               bool readAhead, bool measureSizes);
  /// Leaves the source view reading at full size again.
  ~RowConverter();
  RowConverter(const RowConverter&) = delete;
  RowConverter& operator=(const RowConverter&) = delete;

  /// Converts row `index`, logging into `log`; `next` is the row after it
  /// when it may be read ahead.
  RowOutcome Convert(int index, const PlannedRow& row, const PlannedRow* next, IStatusLog& log);

 private:
  RowOutcome ConvertRow(int index, const PlannedRow& row, const PlannedRow* next, IStatusLog& log);
  RowOutcome Process(int index, const PlannedRow& row, const PlannedRow* next, const std::string& fileName,
                     IStatusLog& log);
  void ReadNextInputAhead(const PlannedRow& next, const std::string& outputPath);
  std::string PlainOutputOf(const PlannedRow& row, TSourceSize sourceSize) const;
  void LogWrittenFile(const std::string& outputPath, const std::vector<std::uint8_t>& encoded, IStatusLog& log);

  const TGlobalVars& m_vars;
  ConversionViews m_views;
  std::string m_outputExt;
  RunLedger& m_ledger;
  bool m_measureSizes;
  std::string m_lastTiffName;
  std::optional<InputPrefetch> m_prefetch;
};

}  // namespace rasterra
