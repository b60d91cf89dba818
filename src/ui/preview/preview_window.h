#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/preview/preview_job.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rasterra {

class InputList;
class PreviewImageView;

/// "Conversion Preview": one listed image before and after the effects,
/// side by side, zoomed and scrolled together. Created once, kept on top and
/// shown beside the modal effects dialog; each preview reads the file and
/// applies the effects on a worker thread. Under "After:" it tells the size
/// of the file a conversion would write and can show that file's pixels.
class TFormConversionPreview : public QDialog {
  Q_OBJECT

 public:
  explicit TFormConversionPreview(QWidget* parent = nullptr);
  ~TFormConversionPreview() override;

  /// Previews the selected row of `list` (the first row when none is
  /// selected) with the settings `vars`, after `storeSettings` has written
  /// the dialog's values into them; an empty list is only reported.
  void RunPreview(const InputList& list, int selectedRow, const TGlobalVars& vars,
                  const std::function<bool()>& storeSettings = {});
  /// Shows the window and starts previewing `path`. A preview still running
  /// is stopped and this one starts when it has ended.
  void Preview(const std::string& path, const TGlobalVars& vars);
  /// True from Preview until its result is shown.
  bool Running() const { return m_job.isRunning() || m_pending.has_value(); }

  /// Tests: called on the worker thread as each preview starts.
  void SetJobStartHook(std::function<void()> hook) { m_jobStartHook = std::move(hook); }

  QLabel* LabelBefore = nullptr;
  QLabel* LabelZoombefore = nullptr;
  PreviewImageView* ImageVectBefore = nullptr;
  QLabel* LabelBeforeInfo = nullptr;
  QLabel* LabelAfter = nullptr;
  QLabel* LabelZoomAfter = nullptr;
  PreviewImageView* ImageVectAfter = nullptr;
  QLabel* LabelAfterInfo = nullptr;
  QCheckBox* CheckBoxShowEncoded = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ButtonActualSize = nullptr;
  QPushButton* ButtonFit = nullptr;
  QPushButton* ButtonZoomIn = nullptr;
  QPushButton* ButtonZoomOut = nullptr;
  QPushButton* ButtonClose = nullptr;

  /// The encoded output's size in bytes, -1 when there is none.
  std::int64_t EncodedBytes() const { return m_encodedBytes; }

 signals:
  /// A preview's result is on screen.
  void PreviewShown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Job;

  void CreateControls();
  void LayoutControls();
  /// Keeps the window above `owner`'s window.
  void StayAbove(QWidget* owner);
  void StartJob(PreviewRequest request);
  void JobDone();
  void ShowResult(const PreviewResult& result);
  void ShowProgress(PreviewPhase phase, int percent);
  void ShowAfterImage();
  /// Runs `action` on both views without either following the other.
  void OnBothViews(const std::function<void(PreviewImageView&)>& action);
  void ZoomFollows(PreviewImageView& from, PreviewImageView& to);
  void ScrollFollows(PreviewImageView& from, PreviewImageView& to);
  void UpdateZoomLabel(const PreviewImageView& view, QLabel& label);
  /// The info lines, shortened to their labels' width.
  void ShowInfoTexts();

  QFutureWatcher<PreviewResult> m_job;
  std::shared_ptr<Job> m_current;
  std::optional<PreviewRequest> m_pending;
  std::function<void()> m_jobStartHook;
  QString m_beforeInfo;
  QString m_afterInfo;
  QImage m_after;
  QImage m_encoded;
  std::int64_t m_encodedBytes = -1;
  bool m_following = false;
};

}  // namespace rasterra
