#include "ui/app/about_box.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "engine/globals.h"
#include "ui/app/desktop_services.h"

namespace rasterra {

namespace {

constexpr int kFirstYear = 2026;
constexpr const char* kNotice =
    "This program is free software: you may use, copy and share it. It comes with no warranty of any kind; "
    "the authors are not liable for any damage arising from its use.";

}  // namespace

QString CopyrightText(const QString& holder, int year) {
  // The years run from kFirstYear to the given year: 2028 gives "2026-2028", while 2026 or any
  // earlier year gives only "2026".
  const QString years = year > kFirstYear ? QString("%1-%2").arg(kFirstYear).arg(year) : QString::number(kFirstYear);
  return QString("Copyright \u00A9 %1 %2").arg(years, holder);
}

TFormAbout::TFormAbout(const QString& applicationTitle, const TGlobalVars& vars, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString("About %1").arg(applicationTitle));
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  m_title = new QLabel(applicationTitle, this);
  QFont titleFont = m_title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  m_title->setFont(titleFont);
  m_version = new QLabel(QString("Version %1").arg(QString::fromStdString(vars.Version)), this);
  m_copyright = new QLabel(CopyrightText(QString::fromStdString(vars.Copyright), QDate::currentDate().year()), this);

  const QString link = QString::fromStdString(vars.HelpHomePageLink);
  // The href is only a placeholder and the shown text is HTML-escaped. The real address is
  // captured by the lambda below, so the label never follows the href.
  m_link = new QLabel(QString("<a href=\"#\">%1</a>").arg(link.toHtmlEscaped()), this);
  m_link->setTextFormat(Qt::RichText);
  m_link->setCursor(Qt::PointingHandCursor);
  m_link->setToolTip(link);
  connect(m_link, &QLabel::linkActivated, this, [link] { OpenWithDesktop(link.toStdString()); });

  auto* notice = new QLabel(kNotice, this);
  notice->setWordWrap(true);
  notice->setFixedWidth(360);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->setHorizontalSpacing(16);
  // The icon spans rows 0 to 4 of column 0, the labels stack down column 1, and the buttons take
  // row 5 across both columns.
  layout->addWidget(icon, 0, 0, 5, 1);
  layout->addWidget(m_title, 0, 1);
  layout->addWidget(m_version, 1, 1);
  layout->addWidget(m_copyright, 2, 1);
  layout->addWidget(m_link, 3, 1);
  layout->addWidget(notice, 4, 1);
  layout->addWidget(buttons, 5, 0, 1, 2);
  // With SetFixedSize the layout pins the dialog to its contents' size, so the user cannot resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace rasterra
