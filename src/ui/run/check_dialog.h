#pragma once

#include <QDialog>
#include <memory>
#include <thread>
#include <vector>

#include "engine/dry_run.h"
#include "engine/globals.h"
#include "engine/input_list.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace rasterra {

/// "Check": what converting the list would do, row by row, before anything
/// is written: the output each file gets, how a taken name resolves, the
/// files skipped or failing, and what the output format loses. The files'
/// headers are read on a worker thread; "Convert" closes the dialog accepted.
class TFormCheck : public QDialog {
  Q_OBJECT

 public:
  TFormCheck(const InputList& list, const TGlobalVars& vars, QWidget* parent = nullptr);
  ~TFormCheck() override;

  QTableWidget* Table() const { return m_table; }
  QLabel* Summary() const { return m_summary; }
  QPushButton* ConvertButton() const { return m_convert; }

 signals:
  /// The rows have been worked out and shown.
  void Checked();

 private:
  void Show(const std::vector<DryRunRow>& rows);

  QTableWidget* m_table = nullptr;
  QLabel* m_summary = nullptr;
  QPushButton* m_convert = nullptr;
  std::thread m_worker;
};

}  // namespace rasterra
