#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/input_list.h"
#include "engine/run_control.h"
#include "engine/run_report.h"

class QSoundEffect;
class QThread;
class QWidget;

namespace rasterra {

class RunBridge;
class TfrmStatus;
struct TGlobalVars;

/// A conversion run of the desktop program: the engine's run control on a
/// worker thread, its log and progress in the status window, its messages
/// and the completion dialog on the GUI thread while the worker waits for
/// the answer. The windows keep painting; the modal status window keeps the
/// user from changing the list or the settings while it runs.
class ConversionRun : public QObject {
  Q_OBJECT

 public:
  /// `owner` is the window the dialogs are centred over.
  ConversionRun(TGlobalVars& vars, TfrmStatus& status, QWidget& owner, std::string soundPath);
  ~ConversionRun() override;

  /// Starts converting a copy of the list; returns at once.
  void Start(const InputList& list);
  bool Running() const { return m_thread != nullptr; }
  /// Stops the run after the file being converted.
  void Cancel();
  /// How the last run ended.
  const RunResult& LastResult() const { return m_result; }

  /// How a folder is opened and a sound played (tests record them instead).
  std::function<void(const std::string&)> OpenFolder;
  std::function<void(const std::string&)> PlaySound;

 signals:
  void Finished();

 private:
  friend class RunBridge;
  void RunOnWorker();
  void WorkerDone();
  void PlaySoundFile(const std::string& path);

  TGlobalVars& m_vars;
  TfrmStatus& m_status;
  QWidget& m_owner;
  std::string m_soundPath;
  std::unique_ptr<RunBridge> m_bridge;
  // The views each file is read and converted in, kept between runs.
  TImgView m_source;
  TImageVect m_dest;
  InputList m_list;
  // Each row's record, filled on the worker, handed to the status window
  // once the rows are done.
  RunReport m_report;
  RunResult m_result;
  QString m_error;
  QThread* m_thread = nullptr;
  QSoundEffect* m_sound = nullptr;
};

}  // namespace rasterra
