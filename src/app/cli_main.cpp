#include <iostream>

#include "app/cli/cli.h"
#include "engine/temporary_files.h"

int main(int argc, char** argv) {
  // Before any thread starts: an interrupted run removes its unfinished files.
  rasterra::InstallInterruptCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  return rasterra::cli::RunCli(args, std::cout, std::cerr);
}
