/*
 * Dispatches the command line by its first argument. Help and version are answered here, "convert"
 * hands the remaining arguments to RunConvert, and "info" gathers file names before calling
 * RunInfo. When the usage text is asked for it goes to `out` with kExitOk; when the command is
 * missing or unknown it goes to `err` with kExitUsage.
 */
#include "app/cli/cli.h"

#include <ostream>

namespace rasterra::cli {

namespace {

// One text serves the help answer, the empty command line and the unknown-command error.
constexpr const char* kUsage =
    "Usage: rasterra-cli COMMAND [OPTIONS] ARGS...\n"
    "\n"
    "Commands:\n"
    "  convert [OPTIONS] INPUT...  convert files and folders (see convert --help)\n"
    "  info FILE...            print the format and parameters of each file\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n";

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  // Only the first argument is checked here, so "convert --help" reaches RunConvert and gets its
  // own usage text.
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage;
    return kExitOk;
  }
  if (command == "-V" || command == "--version") {
    out << "rasterra-cli " << RASTERRA_VERSION << "\n";
    return kExitOk;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "convert") return RunConvert(rest, out, err);
  if (command == "info") {
    // After "--" every argument is a FILE, even "-h".
    std::vector<std::string> files;
    // A help flag anywhere before "--" wins over the files: "info a.png -h" prints the info usage
    // and returns 0 without reading a.png.
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == "--") {
        files.insert(files.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
        break;
      }
      if (rest[i] == "-h" || rest[i] == "--help") {
        out << "Usage: rasterra-cli info FILE...\n";
        return kExitOk;
      }
      files.push_back(rest[i]);
    }
    // "info --" with nothing after it ends here as a usage error.
    if (files.empty()) {
      err << "rasterra-cli: info needs at least one FILE\n";
      return kExitUsage;
    }
    return RunInfo(files, out, err);
  }
  err << "rasterra-cli: unknown command '" << command << "'\n" << kUsage;
  return kExitUsage;
}

}  // namespace rasterra::cli
