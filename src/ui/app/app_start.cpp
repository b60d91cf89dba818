#include "ui/app/app_start.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "engine/branding.h"
#include "ui/app/app_files.h"
#include "ui/app/app_title.h"
#include "ui/main_window/main_window.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

int RunDesktopApp(QApplication& app) {
  const std::string brandingPath = AppDataFile(kBrandingFileName);
  Result<std::string> title = ReadApplicationTitle(brandingPath);
  if (!title) {
    QMessageBox::critical(nullptr, "Rasterra",
                          "The program cannot start: its branding file could not be read.\n\n" +
                              QString::fromStdString(title.error().message));
    return 1;
  }
  // Captions stay exactly as each window sets them: with a display name
  // set, the platform would add " — <name>" to every one.
  SetApplicationTitle(QString::fromStdString(*title));
  QApplication::setWindowIcon(CommandIcon("convert"));

  TFormMain window({*title, brandingPath, AppDataFile("done.wav")});
  window.show();
  // Files and folders handed over by a file manager or a shell go into the list.
  std::vector<std::string> paths;
  const QStringList arguments = app.arguments().mid(1);
  for (const QString& argument : arguments) paths.push_back(QDir::current().absoluteFilePath(argument).toStdString());
  if (!paths.empty()) window.AddEntries(paths);
  return app.exec();
}

}  // namespace rasterra
