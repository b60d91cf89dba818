#pragma once

#include <optional>
#include <string>

#include "imaging/pixel_format.h"

namespace rasterra {

/// Colour as settings store it: one of the sixteen basic names ("clRed"),
/// otherwise "$" and eight hexadecimal digits of the blue-green-red value.
std::string ColorToText(TRGB colour);

/// The colour a text names: a basic name, or a "$"/"0x" hexadecimal or decimal
/// number whose low byte is red, then green, then blue. Empty when it names
/// none; a value above 0xFFFFFF (a system colour) names none either.
std::optional<TRGB> TextToColor(const std::string& text);

}  // namespace rasterra
