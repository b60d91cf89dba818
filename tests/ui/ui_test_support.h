#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "effects/image_view.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "ui/main_window/main_window.h"

/// Lets events through until the condition holds (true) or 10 s pass (false).
#define WAIT_FOR(condition) ::QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 10000)

namespace rasterra::test {

/// The one QApplication of a test program, on the offscreen platform with a
/// 1920 x 1080 screen (the default offscreen screen is smaller than the
/// main window's minimum size). It lives until the process ends: destroying
/// it among the static destructors would outlive Qt's own globals.
inline QApplication& TestApp() {
  static QApplication* app = nullptr;
  if (!app) {
    QTemporaryDir configDir;
    const QString config = configDir.filePath("screen.json");
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(R"({"screens":[{"name":"test","x":0,"y":0,"width":1920,"height":1080,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  return *app;
}

/// A fresh home and configuration folder for one test.
class FreshHome {
 public:
  FreshHome() {
    TestApp();
    m_oldHome = Env("HOME");
    m_oldConfig = Env("XDG_CONFIG_HOME");
    setenv("HOME", m_dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_dir.Path() / ".config").c_str(), 1);
    std::filesystem::create_directories(m_dir.Path() / ".config");
  }
  ~FreshHome() {
    Restore("HOME", m_oldHome);
    Restore("XDG_CONFIG_HOME", m_oldConfig);
  }
  const std::filesystem::path& Path() const { return m_dir.Path(); }
  std::string File(const std::string& name) const { return m_dir.File(name); }

 private:
  static std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  static void Restore(const char* name, const std::string& value) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }
  TempDir m_dir;
  std::string m_oldHome;
  std::string m_oldConfig;
};

/// The setup the program uses, with the branding file of the build.
inline TMainWindowSetup TestSetup() {
  return {"Rasterra", std::string(RASTERRA_BIN_DIR) + "/ziZoru.dll", std::string(RASTERRA_BIN_DIR) + "/done.wav"};
}

/// Writes a small gradient image; the extension picks the format.
inline std::string WriteImage(const std::string& path, int width = 37, int height = 23) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TImgView view;
  MakeGradient(view.Bitmap(), width, height);
  (void)view.IO.SaveImageFile(path);
  return path;
}

/// Presses the left button at `from` on `surface`, moves there to `to` with
/// the button held, and lets go.
inline void DragMouse(QWidget* surface, QPoint from, QPoint to) {
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

}  // namespace rasterra::test
