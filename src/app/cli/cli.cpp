#include "app/cli/cli.h"

#include <ostream>

namespace rasterra::cli {

namespace {

constexpr const char* kUsage =
    "Usage: rasterra-cli COMMAND [OPTIONS] ARGS...\n"
    "\n"
    "Commands:\n"
    "  convert [OPTIONS] INPUT...  convert files and folders (see convert --help)\n"
    "  info FILE...            print the format and parameters of each file\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n";

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    out << "rasterra-cli " << RASTERRA_VERSION << "\n";
    return kExitOk;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "convert") return RunConvert(rest, out, err);
  if (command == "info") {
    for (const std::string& arg : rest) {
      if (arg == "-h" || arg == "--help") {
        out << "Usage: rasterra-cli info FILE...\n";
        return kExitOk;
      }
    }
    if (rest.empty()) {
      err << "rasterra-cli: info needs at least one FILE\n";
      return kExitUsage;
    }
    return RunInfo(rest, out, err);
  }
  err << "rasterra-cli: unknown command '" << command << "'\n" << kUsage;
  return kExitUsage;
}

}  // namespace rasterra::cli
