#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace rasterra::cli {

/// Exit status of the command-line tool.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

/// Runs the command line; output goes to `out`, diagnostics to `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// `convert [OPTIONS] INPUT...`: converts files and folders with the engine.
int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// `info FILE...`: what detection and the parameter read find in each file;
/// with `json`, the same fields as a JSON array with one object per file.
int RunInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err, bool json = false);

}  // namespace rasterra::cli
