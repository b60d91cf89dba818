#include "ui/run/status_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace rasterra {

namespace {

QString DurationText(qint64 seconds) {
  if (seconds < 60) return QString("%1 s").arg(seconds);
  if (seconds < 3600) return QString("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QString("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

}  // namespace

QString ProgressText(int rowsDone, int rows, qint64 elapsedMs) {
  QString text = QString("%1 / %2").arg(rowsDone).arg(rows);
  if (rowsDone > 0 && rowsDone < rows) {
    const qint64 leftMs = elapsedMs * (rows - rowsDone) / rowsDone;
    text += QString("  \u00B7  about %1 left").arg(DurationText((leftMs + 999) / 1000));
  }
  return text;
}

TfrmStatus::TfrmStatus(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Status");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));

  auto* group = new QGroupBox("Progress", this);
  m_memo = new QPlainTextEdit(group);
  m_memo->setReadOnly(true);
  m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_memo->setMinimumSize(520, 300);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_memo);

  m_progress = new QProgressBar(this);
  m_progress->setMinimum(0);
  m_progress->setTextVisible(false);
  m_count = new QLabel(this);
  m_count->setMinimumWidth(fontMetrics().horizontalAdvance("10000 / 10000  \u00B7  about 59 min 59 s left"));
  m_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setAutoDefault(false);
  m_ok = new QPushButton("&OK", this);
  m_ok->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_count);
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group, 1);
  layout->addWidget(m_progress);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    m_cancel->setEnabled(false);
    emit CancelRequested();
  });
}

void TfrmStatus::BeginRun(int rows) {
  m_rows = rows;
  m_running = true;
  m_memo->clear();
  m_progress->setMaximum(std::max(rows, 1));
  m_progress->setValue(0);
  m_count->setText(ProgressText(0, rows, 0));
  m_cancel->setEnabled(true);
  m_cancel->show();
  m_ok->setEnabled(false);
  m_clock.start();
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
}

void TfrmStatus::AppendLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  QScrollBar* bar = m_memo->verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  // One block per line: the text edit lays out only what is appended.
  for (const QString& line : lines) m_memo->appendPlainText(line);
  if (following) bar->setValue(bar->maximum());
}

void TfrmStatus::SetRowsDone(int rowsDone) {
  m_progress->setValue(std::min(rowsDone, m_progress->maximum()));
  m_count->setText(ProgressText(rowsDone, m_rows, m_clock.elapsed()));
}

void TfrmStatus::EndRun(bool stayVisible) {
  m_running = false;
  m_cancel->setEnabled(false);
  m_ok->setEnabled(true);
  if (stayVisible) {
    m_ok->setFocus();
    return;
  }
  m_progress->setValue(0);
  hide();
}

QStringList TfrmStatus::Lines() const {
  QStringList lines;
  for (QTextBlock block = m_memo->document()->begin(); block.isValid(); block = block.next())
    lines << block.text();
  // An empty memo still holds one empty block.
  if (lines.size() == 1 && lines.first().isEmpty() && m_memo->document()->isEmpty()) lines.clear();
  return lines;
}

void TfrmStatus::closeEvent(QCloseEvent* event) {
  // The run decides when the window goes; the close box acts as Cancel.
  if (m_running) {
    event->ignore();
    if (m_cancel->isEnabled()) m_cancel->click();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmStatus::keyPressEvent(QKeyEvent* event) {
  if (m_running) return;  // Escape and Enter must not close a running log
  QDialog::keyPressEvent(event);
}

}  // namespace rasterra
