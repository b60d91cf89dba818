#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "imaging/result.h"

namespace rasterra::cli {

/// What the option parser must know of a command's options to take GNU
/// spellings apart: which short options take a value, and which long
/// options do not. Every other long option takes a value, every other short
/// option is a flag.
struct OptionSyntax {
  std::string_view shortWithValue;          // the letters, such as "foj" for -f, -o, -j
  std::vector<std::string_view> longFlags;  // such as "--quiet"
};

/// The options of `convert`.
const OptionSyntax& ConvertOptionSyntax();

/// Rewrites the GNU spellings getopt_long accepts into one argument per
/// option and one per value: "--opt=value" becomes "--opt" "value", "-j2"
/// becomes "-j" "2", and a bundle such as "-qf" becomes "-q" "-f". The value
/// of an option and everything after "--" pass unchanged, so "--rotate -90"
/// stays as it is. An error for a value attached to a flag ("--quiet=yes").
Result<std::vector<std::string>> SplitOptionTokens(const std::vector<std::string>& args, const OptionSyntax& syntax);

}  // namespace rasterra::cli
