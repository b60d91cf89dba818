#include <QApplication>
#include <cstring>
#include <iostream>

#include "ui/app/app_start.h"

namespace {

constexpr const char* kUsage =
    "Usage: rasterra [FILE...]\n"
    "\n"
    "Starts the batch image converter with each FILE or folder in its input list.\n"
    "rasterra-cli converts from the command line without a window.\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Asked for help or the version, the program answers without a display.
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc > 1 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::cout << "rasterra " << RASTERRA_VERSION << "\n";
    return 0;
  }
  QApplication app(argc, argv);
  // The desktop entry's name, so that docks and task bars match the window to it.
  QGuiApplication::setDesktopFileName(RASTERRA_APP_ID);
  return rasterra::RunDesktopApp(app);
}
