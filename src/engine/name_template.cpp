/*
 * Parses a name template once into a list of literal and field parts, then renders that list for
 * each output. Parse rejects the whole template at its first bad character or field. It also
 * records whether any part needs the output size or a date, which UsesSize and UsesDate report.
 * Render fills each field from NameFields and joins the parts.
 */
#include "engine/name_template.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/ini_file.h"

namespace rasterra {

namespace {

constexpr int kMaxNumberWidth = 9;
constexpr const char* kDefaultDateFormat = "%Y-%m-%d";

Error BadTemplate(const std::string& text, const std::string& why) {
  return MakeError(ErrorCode::Unsupported, "invalid name template \"" + text + "\": " + why);
}

std::string FormatDate(std::time_t date, const std::string& format) {
  std::tm local{};
  // A time that localtime_r cannot convert renders as "?", the same as a date not known yet.
  if (localtime_r(&date, &local) == nullptr) return "?";
  std::array<char, 256> buffer{};
  // strftime returns 0 when the result would not fit in 256 bytes or is empty, and the field then
  // renders as nothing.
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
  return std::string(buffer.data(), length);
}

std::string Padded(int value, int width) {
  std::string digits = std::to_string(value);
  // Padded(7, 4) gives "0007". A value with more digits than the width is kept whole, so
  // Padded(12345, 3) gives "12345", and width 0 adds nothing.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

}  // namespace

Result<NameTemplate> NameTemplate::Parse(const std::string& text) {
  NameTemplate parsed;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) parsed.m_parts.push_back({Kind::kText, std::move(literal), 0});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only text outside braces is checked here. A field's text is skipped by the jump past its
    // closing brace, and Render replaces any "/" that a field produces.
    if (c == '/' || c == '\0') return BadTemplate(text, "a file name cannot hold \"/\"");
    if (c == '}') return BadTemplate(text, "\"}\" without \"{\"");
    if (c != '{') {
      literal += c;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    if (close == std::string::npos) return BadTemplate(text, "\"{\" without \"}\"");
    const std::string field = text.substr(i + 1, close - i - 1);
    // The key ends at the first colon and the argument keeps any later ones, so {date:%H:%M} has
    // key "date" and format "%H:%M".
    const std::size_t colon = field.find(':');
    const std::string key = field.substr(0, colon);
    const bool hasArgument = colon != std::string::npos;
    const std::string argument = hasArgument ? field.substr(colon + 1) : std::string();
    Part part;
    if (key == "name" && !hasArgument) {
      part.kind = Kind::kName;
    } else if (key == "ext" && !hasArgument) {
      part.kind = Kind::kExt;
    } else if (key == "folder" && !hasArgument) {
      part.kind = Kind::kFolder;
    } else if ((key == "w" || key == "h") && !hasArgument) {
      part.kind = key == "w" ? Kind::kWidth : Kind::kHeight;
      parsed.m_usesSize = true;
    } else if (key == "n") {
      part.kind = Kind::kNumber;
      if (hasArgument) {
        const auto width = ParseInteger(argument);
        if (!width || *width < 1 || *width > kMaxNumberWidth)
          return BadTemplate(text, "field {" + field + "}: the width is 1 to " + std::to_string(kMaxNumberWidth));
        part.width = *width;
      }
    } else if (key == "date") {
      part.kind = Kind::kDate;
      part.text = hasArgument ? argument : kDefaultDateFormat;
      if (part.text.empty()) return BadTemplate(text, "field {" + field + "}: empty date format");
      parsed.m_usesDate = true;
    } else {
      return BadTemplate(text, "unknown field {" + field + "}");
    }
    flush();
    parsed.m_parts.push_back(std::move(part));
    // The loop's increment then steps past the closing brace. A "{" inside a field is part of its
    // text, so "{n{x}" is an unknown field.
    i = close;
  }
  flush();
  // Only an empty text leaves no parts, since every other character becomes text or a field or
  // ends the parse.
  if (parsed.m_parts.empty()) return BadTemplate(text, "the name is empty");
  return parsed;
}

std::string NameTemplate::Render(const NameFields& fields) const {
  std::string out;
  for (const Part& part : m_parts) {
    std::string value;
    switch (part.kind) {
      case Kind::kText: out += part.text; continue;
      case Kind::kName: value = fields.name; break;
      case Kind::kExt: value = fields.ext; break;
      case Kind::kFolder: value = fields.folder; break;
      case Kind::kNumber: value = Padded(fields.number, part.width); break;
      case Kind::kWidth: value = fields.width < 0 ? "?" : std::to_string(fields.width); break;
      case Kind::kHeight: value = fields.height < 0 ? "?" : std::to_string(fields.height); break;
      case Kind::kDate: value = fields.date < 0 ? "?" : FormatDate(fields.date, part.text); break;
    }
    std::replace(value.begin(), value.end(), '/', '-');
    out += value;
  }
  return out;
}

}  // namespace rasterra
