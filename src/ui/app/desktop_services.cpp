/*
 * Hands targets to the desktop. OpenWithDesktop turns a string into a URL, resolving relative
 * paths beside the program's data files, and opens it. ShowInFileManager asks a D-Bus file manager
 * to select the file and otherwise opens its folder.
 */
#include "ui/app/desktop_services.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ui/app/app_files.h"

namespace rasterra {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

QUrl UrlOf(const std::string& target) {
  const QString text = QString::fromStdString(target);
  const QUrl url(text);
  // A scheme of two or more letters counts as an address. A single letter, as in "C:/x", is
  // treated as a path instead.
  if (!url.scheme().isEmpty() && url.scheme().size() > 1) return url;
  if (QFileInfo(text).isRelative()) {
    // Help pages ship with the program; a "#fragment" stays on the URL.
    const qsizetype hash = text.indexOf('#');
    // When there is no '#', hash is -1 and left(-1) returns the whole string, so the full name is
    // resolved.
    QUrl local = QUrl::fromLocalFile(QString::fromStdString(AppDataFile(text.left(hash).toStdString())));
    if (hash >= 0) local.setFragment(text.mid(hash + 1));
    return local;
  }
  return QUrl::fromLocalFile(text);
}

}  // namespace

void OpenWithDesktop(const std::string& target) {
  if (target.empty()) return;
  QDesktopServices::openUrl(UrlOf(target));
}

void ShowInFileManager(const std::string& filePath) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  // File managers usually start on demand, so an activatable name counts too.
  if (names && (names->isServiceRegistered(kFileManagerService).value() ||
                names->activatableServiceNames().value().contains(kFileManagerService))) {
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, "/org/freedesktop/FileManager1",
                                                       kFileManagerService, "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(filePath)).toString()} << QString();
    // send only reports whether the call could be queued, so a file manager that fails afterwards
    // goes unnoticed. A failed send falls through to opening the folder.
    if (bus.send(call)) return;
  }
  // The fallback opens only the containing folder, with no file selected.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(filePath)).absolutePath()));
}

}  // namespace rasterra
