#include "ui/run/conversion_run.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSoundEffect>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <exception>

#include "engine/globals.h"
#include "engine/status_log.h"
#include "ui/app/app_title.h"
#include "ui/run/busy_cursor.h"
#include "ui/run/completion_dialog.h"
#include "ui/run/log_feed.h"
#include "ui/app/desktop_services.h"
#include "ui/app/dialog_placement.h"
#include "ui/run/status_window.h"

namespace rasterra {

/// The engine's log, progress and feedback as the worker thread sees them.
/// Log lines and progress go through the log feed, which hands them to the
/// status window in bounded slices. Everything that shows a window runs on
/// the GUI thread while the worker waits.
class RunBridge final : public IStatusLog, public IRunProgress, public ICompletionFeedback {
 public:
  explicit RunBridge(ConversionRun& run) : m_run(run), m_feed(run.m_status) {}

  void Reset() {
    m_cancel = false;
    m_feed.Reset();
  }
  void RequestCancel() { m_cancel = true; }
  bool Cancelled() const { return m_cancel; }
  /// Hands what was gathered to the status window (GUI thread).
  void Flush() { m_feed.FlushAll(); }

  // IStatusLog
  void Clear() override {}
  void AddLine(const std::string& line) override { m_feed.AddLine(line); }
  void Detail(const std::string& reason) override { m_feed.AddDetail(reason); }

  // IRunProgress
  void Start(int maximum) override {
    OnGui([this, rows = maximum + 1] { m_run.m_status.BeginRun(rows); });
  }
  void SetPosition(int position) override { m_feed.SetRowsDone(position + 1); }
  void Finish() override {
    OnGui([this] { Flush(); });
  }
  bool CancelRequested() const override { return m_cancel; }

  // ICompletionFeedback
  void RunEnded(const ConvertStats& stats) override {
    OnGui([&] {
      Flush();
      m_run.m_status.SetReport(m_run.m_report.Rows());
      // A run that stopped or did not convert every row keeps its log on
      // screen, with the counts.
      m_run.m_status.EndRun(!RunIsComplete(stats), QString::fromStdString(RunSummaryText(stats)));
    });
  }
  void PlaySound(const std::string& wavPath) override {
    OnGui([&] { m_run.PlaySoundFile(wavPath); });
  }
  void ShowInformation(const std::string& text) override {
    OnGui([&] {
      QMessageBox box(QMessageBox::Information, ApplicationTitle(), QString::fromStdString(text),
                      QMessageBox::Ok, &m_run.m_owner);
      box.exec();
    });
  }
  bool AskOpenOutputFolder(TGlobalVars& vars, const std::string& message) override {
    bool open = false;
    OnGui([&] {
      TFormOpenOutputConfirmation dialog(vars, QString::fromStdString(message), &m_run.m_owner);
      dialog.adjustSize();
      CentreOver(dialog, m_run.m_owner);
      open = dialog.exec() == QDialog::Accepted;
    });
    return open;
  }
  void OpenFolder(const std::string& folder) override {
    OnGui([&] {
      BusyCursor busy;
      m_run.OpenFolder(folder);
    });
  }

 private:
  template <class Function>
  void OnGui(Function function) {
    QMetaObject::invokeMethod(&m_run, function, Qt::BlockingQueuedConnection);
  }

  ConversionRun& m_run;
  std::atomic<bool> m_cancel{false};
  LogFeed m_feed;
};

ConversionRun::ConversionRun(TGlobalVars& vars, TfrmStatus& status, QWidget& owner, std::string soundPath)
    : QObject(&owner),
      m_vars(vars),
      m_status(status),
      m_owner(owner),
      m_soundPath(std::move(soundPath)),
      m_bridge(std::make_unique<RunBridge>(*this)) {
  OpenFolder = OpenWithDesktop;
  connect(&m_status, &TfrmStatus::CancelRequested, this, &ConversionRun::Cancel);
}

ConversionRun::~ConversionRun() {
  if (!m_thread) return;
  Cancel();
  // The worker may be waiting for an answer from this thread.
  while (!m_thread->wait(10)) QCoreApplication::processEvents();
  delete m_thread;
}

void ConversionRun::Start(const InputList& list) {
  if (m_thread) return;
  m_list = list;
  m_error.clear();
  m_result = {};
  m_report = {};
  m_bridge->Reset();
  m_thread = QThread::create([this] { RunOnWorker(); });
  m_thread->setObjectName("conversion");
  connect(m_thread, &QThread::finished, this, &ConversionRun::WorkerDone);
  m_thread->start();
}

void ConversionRun::Cancel() {
  if (m_thread) m_bridge->RequestCancel();
}

void ConversionRun::RunOnWorker() {
  try {
    m_result = RunConversion(m_vars, m_list, {m_source, m_dest, false}, *m_bridge, *m_bridge, *m_bridge, m_soundPath,
                             &m_report);
  } catch (const std::exception& error) {
    m_error = QString::fromUtf8(error.what());
  }
}

void ConversionRun::WorkerDone() {
  m_thread->deleteLater();
  m_thread = nullptr;
  m_bridge->Flush();
  m_status.SetReport(m_report.Rows());
  // A run that ended without its end reported (an exception, a folder that
  // could not be made after the window showed) leaves the window to close.
  if (m_status.Running()) m_status.EndRun(true);
  if (!m_error.isEmpty()) {
    // The log so far stays on screen under the message.
    QMessageBox::critical(&m_owner, ApplicationTitle(), m_error);
  }
  emit Finished();
}

void ConversionRun::PlaySoundFile(const std::string& path) {
  if (PlaySound) {
    PlaySound(path);
    return;
  }
  // A missing file or no audio device stays silent.
  if (!QFileInfo::exists(QString::fromStdString(path))) return;
  if (!m_sound) m_sound = new QSoundEffect(this);
  m_sound->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  m_sound->play();
}

}  // namespace rasterra
