/*
 * Converts colours to and from the text form stored in settings, going through a packed value with
 * red in the low byte, green in the next and blue in the third. Writing prefers one of the sixteen
 * named colours and falls back to "$" and hexadecimal. Reading tries the names before any number,
 * ignoring case.
 */
#include "effects/color_text.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace rasterra {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t value;  // red in the low byte
};

constexpr std::array<NamedColor, 16> kNamedColors{{
    {"clBlack", 0x000000},  {"clMaroon", 0x000080}, {"clGreen", 0x008000},
    {"clOlive", 0x008080},  {"clNavy", 0x800000},   {"clPurple", 0x800080},
    {"clTeal", 0x808000},   {"clGray", 0x808080},   {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},    {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
}};

std::uint32_t ToValue(TRGB c) {
  // Example: red 255, green 0, blue 0 packs to 0x0000FF, the value of clRed.
  return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16);
}

TRGB FromValue(std::uint32_t v) {
  return TRGB{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v)};
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  // "$" or a "0x"/"0X" prefix selects hexadecimal. A bare "0x" is too short for the prefix test,
  // so it is read as decimal and fails on its "x".
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten digits at most keep the 64-bit accumulator from overflowing, so the range test below sees
  // the true value. A sign character fails as a non-digit.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9')
      digit = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f')
      digit = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      digit = ch - 'A' + 10;
    else
      return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  // Example: "16777215" and "$FFFFFF" pass, but "16777216" is refused.
  if (value > 0xFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string ColorToText(TRGB colour) {
  const std::uint32_t value = ToValue(colour);
  for (const NamedColor& named : kNamedColors)
    if (named.value == value) return std::string(named.name);
  char buffer[16];
  // Six significant digits are padded to eight, so 0x123456 becomes "$00123456", which ParseNumber
  // reads back.
  std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(value));
  return buffer;
}

std::optional<TRGB> TextToColor(const std::string& text) {
  for (const NamedColor& named : kNamedColors)
    if (EqualNoCase(named.name, text)) return FromValue(named.value);
  if (auto value = ParseNumber(text)) return FromValue(*value);
  return std::nullopt;
}

}  // namespace rasterra
