/*
 * Turns the records a run collected into a JSON or CSV report and writes it to disk. RowStatusName
 * gives the status word that both formats share. JsonString and CsvField quote text for their own
 * format. WriteReport picks the format from the path's extension and hands the whole text to
 * WriteFileAtomically, so a reader sees either the old report or the new one.
 */
#include "engine/run_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/output_naming.h"
#include "engine/temporary_files.h"

namespace rasterra {

namespace {

// Quotes a field only when it holds a comma, quote, CR or LF, and doubles each inner quote, so a"b
// becomes "a""b" and plain text passes unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

const char* RowStatusName(RowStatus status) {
  switch (status) {
    case RowStatus::kConverted: return "converted";
    case RowStatus::kSkipped: return "skipped";
    case RowStatus::kCancelled: return "cancelled";
    // kFailed falls through to the return below, so a status value outside the four named ones
    // also reads as "failed".
    case RowStatus::kFailed: break;
  }
  return "failed";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string ReportAsJson(const std::vector<RowRecord>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowRecord& r = rows[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"source\": " + JsonString(r.source) + ", \"output\": " + JsonString(r.output) +
           ", \"status\": " + JsonString(RowStatusName(r.status)) + ", \"reason\": " + JsonString(r.reason) +
           ", \"bytes_in\": " + std::to_string(r.bytesIn) + ", \"bytes_out\": " + std::to_string(r.bytesOut) +
           ", \"milliseconds\": " + std::to_string(r.milliseconds) + "}";
  }
  // An empty list gives "[]" on one line; otherwise each object sits on its own line between the
  // brackets.
  return out + (rows.empty() ? "]\n" : "\n]\n");
}

std::string ReportAsCsv(const std::vector<RowRecord>& rows) {
  std::string out = "source,output,status,reason,bytes_in,bytes_out,milliseconds\r\n";
  for (const RowRecord& r : rows)
    out += CsvField(r.source) + "," + CsvField(r.output) + "," + RowStatusName(r.status) + "," + CsvField(r.reason) +
           "," + std::to_string(r.bytesIn) + "," + std::to_string(r.bytesOut) + "," +
           std::to_string(r.milliseconds) + "\r\n";
  return out;
}

Status WriteReport(const std::vector<RowRecord>& rows, const std::string& path) {
  std::string ext = ExtensionOf(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return WriteFileAtomically(path, ext == ".csv" ? ReportAsCsv(rows) : ReportAsJson(rows));
}

}  // namespace rasterra
