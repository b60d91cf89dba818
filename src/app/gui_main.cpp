#include <QApplication>

#include "ui/app/app_start.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return rasterra::RunDesktopApp(app);
}
