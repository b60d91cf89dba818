/*
 * Shows a dry-run plan for the conversion in a five-column table. The constructor starts a worker
 * thread that runs PlanDryRun and posts the rows back to the GUI thread. Show then fills the
 * table, counts each action and enables Convert only when at least one file would convert. The
 * destructor joins the worker, so destroying the dialog waits for planning to finish. Checked is
 * emitted once the table is filled.
 */
#include "ui/run/check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/settings/settings_dialog_frame.h"

namespace rasterra {

namespace {

QString ActionText(const DryRunRow& row) {
  switch (row.action) {
    case DryRunRow::Action::kConvert: return "Convert";
    case DryRunRow::Action::kSkip: return "Skip";
    case DryRunRow::Action::kFail: return "Fails";
  }
  // Returned for an action value outside the three cases.
  return {};
}

}  // namespace

TFormCheck::TFormCheck(const InputList& list, const TGlobalVars& vars, QWidget* parent) : QDialog(parent) {
  SetUpSettingsDialog(*this, "Check");
  m_table = new QTableWidget(0, 5, this);
  m_table->setHorizontalHeaderLabels({"Source", "Output", "Action", "Name", "Losses"});
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setTextElideMode(Qt::ElideMiddle);
  m_table->setWordWrap(false);
  m_table->setMinimumSize(1040, 300);
  m_summary = new QLabel("Reading the files ...", this);

  auto* buttons = new QDialogButtonBox(this);
  // AcceptRole routes a click on Convert to accept(). The button stays disabled until Show finds
  // something to convert.
  m_convert = buttons->addButton("Convert", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Close);
  m_convert->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_table, 1);
  layout->addWidget(m_summary);
  layout->addWidget(buttons);

  // The headers are read away from the GUI thread; the result comes back
  // queued, and only while the dialog still exists.
  QPointer<TFormCheck> self(this);
  // list and vars are copied into the lambda, so the worker does not depend on the caller's
  // objects.
  m_worker = std::thread([self, list, vars] {
    std::vector<DryRunRow> rows = PlanDryRun(list, vars);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, rows = std::move(rows)] {
          if (self) self->Show(rows);
        },
        Qt::QueuedConnection);
  });
}

TFormCheck::~TFormCheck() {
  // Joining here blocks until PlanDryRun returns.
  if (m_worker.joinable()) m_worker.join();
}

void TFormCheck::Show(const std::vector<DryRunRow>& rows) {
  m_table->setRowCount(static_cast<int>(rows.size()));
  int converting = 0, skipping = 0, failing = 0;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const DryRunRow& row = rows[static_cast<std::size_t>(i)];
    QStringList losses;
    for (const std::string& loss : row.warnings) losses << QString::fromStdString(loss);
    const QString cells[] = {QString::fromStdString(row.source), QString::fromStdString(row.output),
                             ActionText(row), QString::fromStdString(row.note), losses.join("; ")};
    for (int column = 0; column < 5; ++column) {
      // A cell cut to fit still shows its whole text on hover.
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(cells[column]);
      m_table->setItem(i, column, item);
    }
    // Each comparison adds 0 or 1, so every row counts toward exactly one of the three totals.
    converting += row.action == DryRunRow::Action::kConvert;
    skipping += row.action == DryRunRow::Action::kSkip;
    failing += row.action == DryRunRow::Action::kFail;
  }
  // Long paths are cut in the middle, so that every column stays in view.
  const int widths[] = {240, 240, 70, 300};
  // Only the first four columns get a fixed width; the Losses column stretches to fill the rest.
  for (int column = 0; column < 4; ++column) m_table->setColumnWidth(column, widths[column]);
  m_summary->setText(QString("%1 to convert, %2 skipped, %3 failing").arg(converting).arg(skipping).arg(failing));
  // With nothing to convert, only Close stays usable.
  m_convert->setEnabled(converting > 0);
  emit Checked();
}

}  // namespace rasterra
