#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

/// A small INI document that keeps sections and keys in file order.
/// Section and key lookups ignore letter case, as INI readers do.
class IniFile {
 public:
  /// Parses INI text (LF or CR LF line ends; ";" and "#" lines are comments).
  static IniFile Parse(const std::string& text);
  /// Reads a file; a missing file is NotFound.
  static Result<IniFile> Load(const std::string& path);

  /// Writes the whole document to a temporary file beside `path` and renames
  /// it over `path`, so a crash never leaves a half-written file.
  Status Save(const std::string& path) const;
  std::string ToText() const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  /// A value that does not parse as a decimal integer gives `fallback`.
  int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
  /// Any integer other than 0 is true; a value that does not parse gives `fallback`.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  /// Sets a value, appending the section or key when missing.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;

  std::vector<Section> m_sections;
};

/// Parses a decimal integer with optional sign and surrounding blanks.
std::optional<int> ParseInteger(const std::string& text);

}  // namespace rasterra
