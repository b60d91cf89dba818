/*
 * Keeps an INI document as an ordered list of sections, each an ordered list of key and value
 * pairs, and converts it to and from text. Parse and Load build the list, the lookups and setters
 * match names without regard to case, and ToText and Save write everything back in the same order.
 * Only values that plain reading would alter are written quoted and escaped. ReadInteger and
 * ReadBool go through Get and ParseInteger and give the caller's fallback for a missing key or a
 * value that does not parse.
 */
#include "engine/ini_file.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/temporary_files.h"

namespace rasterra {

namespace {

// Used for every section and key match, in parsing as well as in lookups and setters.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Trim(const std::string& text) {
  // Carriage returns count as blanks, which removes the CR that CR LF files leave at each line end
  // after getline splits on LF.
  std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// A value is written as it is unless reading it back would change it or
// let it reach into other lines: then it is written in double quotes, with
// backslash escapes for line breaks, other control characters, quotes and
// backslashes. Readers that know only plain values (and strip quotes) still
// read every ordinary value as written.
bool NeedsQuotes(const std::string& value) {
  if (value.empty()) return false;
  // Trim would remove outer blanks on reading, and a leading quote would make DecodeValue unwrap
  // the value, so both force quoting.
  if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t') return true;
  if (value.front() == '"') return true;
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string EncodeValue(const std::string& value) {
  if (!NeedsQuotes(value)) return value;
  std::string out = "\"";
  for (unsigned char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Room for backslash, x, two hex digits and the terminator; a byte 0x01 is written as
          // \x01.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The inverse of EncodeValue; an unknown escape keeps its backslash.
std::string DecodeValue(const std::string& text) {
  // Only text with a quote at both ends is decoded; a value such as a"b stays as written.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  const std::string inner = text.substr(1, text.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // A backslash that ends the inner text has nothing to escape and is kept.
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      out += inner[i];
      continue;
    }
    const char next = inner[i + 1];
    switch (next) {
      case '\\': out += '\\'; ++i; break;
      case '"': out += '"'; ++i; break;
      case 'n': out += '\n'; ++i; break;
      case 'r': out += '\r'; ++i; break;
      case 't': out += '\t'; ++i; break;
      case 'x':
        // Both hex digits must be present and valid: "\x0A" becomes a line feed, while "\x4" or
        // "\xG1" falls through, keeping the backslash and copying the rest as plain characters.
        if (i + 3 < inner.size() && HexDigit(inner[i + 2]) >= 0 && HexDigit(inner[i + 3]) >= 0) {
          out += static_cast<char>(HexDigit(inner[i + 2]) * 16 + HexDigit(inner[i + 3]));
          i += 3;
          break;
        }
        [[fallthrough]];
      default: out += inner[i];
    }
  }
  return out;
}

}  // namespace

std::optional<int> ParseInteger(const std::string& text) {
  std::string trimmed = Trim(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // from_chars takes no plus sign, so one is skipped; a lone "+" then leaves nothing and fails.
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Empty text, a value out of int range and trailing characters such as "12px" all give no value.
  if (trimmed.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

IniFile IniFile::Parse(const std::string& text) {
  IniFile ini;
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    std::string trimmed = Trim(line);
    // Only whole comment lines are dropped; a ";" after a value stays part of it.
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      // The name inside the brackets is not trimmed, so "[ Main ]" names " Main ".
      std::string name = trimmed.substr(1, trimmed.size() - 2);
      // A repeated section header reopens the earlier section instead of adding a second one.
      current = ini.FindSection(name);
      if (!current) {
        ini.m_sections.push_back({name, {}});
        // The pointer is taken after push_back because growing the vector can move the sections it
        // already holds.
        current = &ini.m_sections.back();
      }
      continue;
    }
    std::size_t equals = trimmed.find('=');
    // Entries before the first section header and lines without "=" are dropped.
    if (!current || equals == std::string::npos) continue;
    std::string key = Trim(trimmed.substr(0, equals));
    // The split is at the first "=", so values may contain "="; trimming comes before decoding, so
    // blanks inside quotes survive.
    std::string value = DecodeValue(Trim(trimmed.substr(equals + 1)));
    bool replaced = false;
    // A repeated key keeps its first position but takes the later value.
    for (auto& entry : current->entries)
      if (SameName(entry.first, key)) {
        entry.second = value;
        replaced = true;
      }
    if (!replaced) current->entries.emplace_back(key, value);
  }
  return ini;
}

Result<IniFile> IniFile::Load(const std::string& path) {
  // Binary mode keeps every byte as stored; Parse's trimming removes the CRs afterwards.
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(ErrorCode::NotFound, "cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

std::string IniFile::ToText() const {
  std::string out;
  for (const Section& section : m_sections) {
    out += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.entries) out += key + "=" + EncodeValue(value) + "\n";
    // A blank line follows every section, the last one included.
    out += "\n";
  }
  return out;
}

Status IniFile::Save(const std::string& path) const { return WriteFileAtomically(path, ToText()); }

IniFile::Section* IniFile::FindSection(const std::string& name) {
  for (Section& section : m_sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  for (const Section& section : m_sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  const Section* found = FindSection(section);
  if (!found) return std::nullopt;
  for (const auto& entry : found->entries)
    if (SameName(entry.first, key)) return entry.second;
  return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  return Get(section, key).value_or(fallback);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
  auto value = Get(section, key);
  if (!value) return fallback;
  return ParseInteger(*value).value_or(fallback);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  // Passing the fallback as 1 or 0 returns it unchanged for a missing or unparsable value; "2" or
  // "-1" reads as true.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section* found = FindSection(section);
  if (!found) {
    m_sections.push_back({section, {}});
    found = &m_sections.back();
  }
  // Only the first matching key is replaced, keeping its place and its stored spelling.
  for (auto& entry : found->entries)
    if (SameName(entry.first, key)) {
      entry.second = value;
      return;
    }
  found->entries.emplace_back(key, value);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  Set(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  Set(section, key, value ? "1" : "0");
}

}  // namespace rasterra
