/*
 * Runs the status dialog of a conversion. BeginRun resets the log, the progress and the buttons,
 * then shows the window application-modal. The feed then appends lines, reasons and the done
 * count. EndRun either hides the window or leaves it up with OK, Save log and, when there are
 * records, Save report enabled. While m_running is set, the close box presses Cancel and keys are
 * swallowed, so only EndRun ends a running window. ShowLastLog can show the log again afterwards.
 */
#include "ui/run/status_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/run/log_model.h"
#include "ui/run/log_view.h"

namespace rasterra {

namespace {

QString DurationText(qint64 seconds) {
  // Under a minute shows seconds, under an hour minutes and seconds, and beyond that hours and
  // minutes without seconds: 3725 gives "1 h 2 min".
  if (seconds < 60) return QString("%1 s").arg(seconds);
  if (seconds < 3600) return QString("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QString("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

}  // namespace

QString ProgressText(int rowsDone, int rows, qint64 elapsedMs) {
  QString text = QString("%1 / %2").arg(rowsDone).arg(rows);
  // No estimate is given at 0 rows done (nothing to divide by), once every row is done, or when
  // the elapsed time is negative, which is how a finished run asks for the bare count.
  if (rowsDone > 0 && rowsDone < rows && elapsedMs >= 0) {
    // The time so far is scaled by rows left per row done: 30 s for 10 of 40 rows gives 90000 ms,
    // rounded up to 90 s, shown as "1 min 30 s".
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
  m_log = new LogModel(this);
  m_view = new rasterra::LogView(group);
  m_view->setObjectName("statusLog");
  m_view->SetModel(m_log);
  m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_view->setMinimumSize(520, 300);
  m_onlyErrors = new QCheckBox("Show only errors", group);
  connect(m_onlyErrors, &QCheckBox::toggled, this, [this](bool only) {
    m_log->SetOnlyErrors(only);
  });
  m_summary = new QLabel(group);
  m_summary->setObjectName("runSummary");
  QFont bold = m_summary->font();
  bold.setBold(true);
  m_summary->setFont(bold);
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* below = new QHBoxLayout;
  below->addWidget(m_summary, 1);
  below->addWidget(m_onlyErrors);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_view);
  groupLayout->addLayout(below);

  m_progress = new QProgressBar(this);
  m_progress->setMinimum(0);
  m_progress->setTextVisible(false);
  m_count = new QLabel(this);
  // The count label is sized for a long text from the start, so the button row does not shift as
  // the estimate changes length.
  m_count->setMinimumWidth(fontMetrics().horizontalAdvance("10000 / 10000  \u00B7  about 59 min 59 s left"));
  m_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_save = new QPushButton("&Save log...", this);
  m_save->setAutoDefault(false);
  m_saveReport = new QPushButton("Save &report...", this);
  m_saveReport->setToolTip("One record per file (source, output, status, reason, sizes, time) as JSON or CSV");
  m_saveReport->setAutoDefault(false);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setAutoDefault(false);
  m_ok = new QPushButton("&OK", this);
  m_ok->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_count);
  buttons->addStretch(1);
  buttons->addWidget(m_saveReport);
  buttons->addWidget(m_save);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group, 1);
  layout->addWidget(m_progress);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_save, &QPushButton::clicked, this, &TfrmStatus::AskWhereToSave);
  connect(m_saveReport, &QPushButton::clicked, this, &TfrmStatus::AskWhereToSaveReport);
  // Cancel disables itself at once, so a second click sends no second request; EndRun leaves it
  // disabled.
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    m_cancel->setEnabled(false);
    emit CancelRequested();
  });
}

void TfrmStatus::BeginRun(int rows) {
  m_rows = rows;
  m_rowsDone = 0;
  m_running = true;
  m_log->Clear();
  // Unticking the box fires toggled only if it was ticked, which puts the model back to the full
  // log.
  m_onlyErrors->setChecked(false);
  m_summary->clear();
  // A run with no rows still gets a maximum of 1, so the bar shows as empty and not as a busy
  // indicator.
  m_progress->setMaximum(std::max(rows, 1));
  m_progress->setValue(0);
  m_count->setText(ProgressText(0, rows, 0));
  m_save->setEnabled(false);
  m_report.clear();
  m_saveReport->setEnabled(false);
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
  m_log->Append(lines);  // the view follows the end while it is there
}

void TfrmStatus::AddDetail(int row, const QString& reason) { m_log->AddDetail(row, reason); }

void TfrmStatus::SetRowsDone(int rowsDone) {
  m_rowsDone = rowsDone;
  // The bar's value is capped at its maximum; the text still shows the full count.
  m_progress->setValue(std::min(rowsDone, m_progress->maximum()));
  // Once the run is over there is no time left to tell.
  m_count->setText(ProgressText(rowsDone, m_rows, m_running ? m_clock.elapsed() : -1));
}

void TfrmStatus::EndRun(bool stayVisible, const QString& summary) {
  m_running = false;
  m_cancel->setEnabled(false);
  m_ok->setEnabled(true);
  m_save->setEnabled(true);
  // Save report stays off when no rows were recorded; SetReport turns it on later if records
  // arrive after the run has ended.
  m_saveReport->setEnabled(!m_report.empty());
  m_summary->setText(summary);
  // The count stands as it ended: the rows that went through of all.
  m_count->setText(ProgressText(m_rowsDone, m_rows, -1));
  if (stayVisible) {
    m_ok->setFocus();
    return;
  }
  // The bar is zeroed before the window hides; ShowLastLog puts the done count back when it is
  // shown again.
  m_progress->setValue(0);
  hide();
}

void TfrmStatus::ShowLastLog() {
  // Nothing is shown while a run owns the window.
  if (m_running) return;
  m_progress->setValue(std::min(m_rowsDone, m_progress->maximum()));
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  m_view->ScrollToEnd();
  m_ok->setFocus();
}

bool TfrmStatus::SaveLog(const QString& path) const {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier file unchanged.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  for (const QString& line : m_log->Lines()) {
    file.write(line.toUtf8());
    file.write("\n");
  }
  return file.commit();
}

void TfrmStatus::AskWhereToSave() {
  const QString path = QFileDialog::getSaveFileName(this, "Save log", "rasterra-log.txt", "Text files (*.txt);;All files (*)");
  if (path.isEmpty()) return;
  if (!SaveLog(path)) QMessageBox::critical(this, windowTitle(), "The log could not be saved to " + path + ".");
}

void TfrmStatus::SetReport(std::vector<RowRecord> rows) {
  m_report = std::move(rows);
  m_saveReport->setEnabled(!m_running && !m_report.empty());
}

Status TfrmStatus::SaveReport(const QString& path) const { return WriteReport(m_report, path.toStdString()); }

void TfrmStatus::AskWhereToSaveReport() {
  QString filter = "JSON files (*.json)";
  // The default name and the filter passed in make JSON the suggested format.
  const QString path = QFileDialog::getSaveFileName(this, "Save report", "rasterra-report.json",
                                                    "JSON files (*.json);;CSV files (*.csv)", &filter);
  if (path.isEmpty()) return;
  if (Status saved = SaveReport(path); !saved)
    QMessageBox::critical(this, windowTitle(),
                          "The report could not be saved: " + QString::fromStdString(saved.error().message));
}

QStringList TfrmStatus::Lines() const { return m_log->Lines(); }

void TfrmStatus::closeEvent(QCloseEvent* event) {
  // The run decides when the window goes; the close box acts as Cancel.
  if (m_running) {
    // The close is refused while a run goes on; it only presses Cancel, and only once, since
    // Cancel disables itself.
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
