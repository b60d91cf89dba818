#pragma once

#include <string>
#include <string_view>

namespace rasterra {

/// `text` with its control characters shown as escapes ("\n", "\t", "\r",
/// "\x1b", "\u009b"), so that a file name or a tag read from a file can
/// never start a line of its own or steer a terminal. Everything else, other
/// UTF-8 included, is kept.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace rasterra
