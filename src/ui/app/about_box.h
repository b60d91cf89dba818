#pragma once

#include <QDialog>

class QLabel;

namespace rasterra {

struct TGlobalVars;

/// The About box: title, version, copyright with the current year, the home
/// page link and the notice.
class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  TFormAbout(const QString& applicationTitle, const TGlobalVars& vars, QWidget* parent = nullptr);

  QLabel* TitleLabel() const { return m_title; }
  QLabel* VersionLabel() const { return m_version; }
  QLabel* CopyrightLabel() const { return m_copyright; }
  QLabel* LinkLabel() const { return m_link; }

 private:
  QLabel* m_title = nullptr;
  QLabel* m_version = nullptr;
  QLabel* m_copyright = nullptr;
  QLabel* m_link = nullptr;
};

/// The copyright line for the branding's holder of the rights, ending with
/// the given (current) year: "Copyright © 2026-2028 The Rasterra developers".
QString CopyrightText(const QString& holder, int year);

}  // namespace rasterra
