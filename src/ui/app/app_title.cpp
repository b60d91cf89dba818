/*
 * Keeps one process-wide title in a function-local static, which the two functions below write and
 * read.
 */
#include "ui/app/app_title.h"

namespace rasterra {

namespace {
QString& Title() {
  static QString title = "Rasterra";
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { Title() = title; }

QString ApplicationTitle() { return Title(); }

}  // namespace rasterra
