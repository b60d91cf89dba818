#include "app/cli/option_tokens.h"

#include <algorithm>

namespace rasterra::cli {

const OptionSyntax& ConvertOptionSyntax() {
  // A new option that takes no value is one more line in longFlags; a new
  // short option that takes one is one more letter in shortWithValue.
  static const OptionSyntax kSyntax = {
      "foj",
      {
          "--help",
          "--quiet",
          "--overwrite",
          "--skip-existing",
          "--text-shadow",
          "--webp-lossless",
          "--jxl-lossless",
      },
  };
  return kSyntax;
}

Result<std::vector<std::string>> SplitOptionTokens(const std::vector<std::string>& args, const OptionSyntax& syntax) {
  auto isFlag = [&](std::string_view name) {
    return std::find(syntax.longFlags.begin(), syntax.longFlags.end(), name) != syntax.longFlags.end();
  };
  std::vector<std::string> tokens;
  tokens.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      tokens.insert(tokens.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // An input, or "-" on its own.
    if (arg.size() < 2 || arg[0] != '-') {
      tokens.push_back(arg);
      continue;
    }
    bool valueFollows = false;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      tokens.push_back(name);
      if (equals != std::string::npos) {
        if (isFlag(name)) return MakeError(ErrorCode::Unsupported, "option " + name + " does not take a value");
        tokens.push_back(arg.substr(equals + 1));
      } else {
        valueFollows = !isFlag(name);
      }
    } else {
      // Flags up to the first letter that takes a value; the rest of the
      // argument, if any, is that option's value.
      for (std::size_t at = 1; at < arg.size(); ++at) {
        tokens.push_back(std::string{'-', arg[at]});
        if (syntax.shortWithValue.find(arg[at]) == std::string_view::npos) continue;
        if (at + 1 < arg.size()) tokens.push_back(arg.substr(at + 1));
        else valueFollows = true;
        break;
      }
    }
    if (valueFollows && i + 1 < args.size()) tokens.push_back(args[++i]);
  }
  return tokens;
}

}  // namespace rasterra::cli
