#pragma once

#include <QListView>

namespace rasterra {

class ThumbnailLoader;

/// The input list's view: an empty list says in its middle how to fill it.
/// With a thumbnail loader, each paint asks it for the files on screen, and
/// a finished thumbnail is painted at once.
class InputListView : public QListView {
  Q_OBJECT

 public:
  using QListView::QListView;

  /// "Add files with ..." shown while the list is empty.
  static QString EmptyHint();

  void SetThumbnails(ThumbnailLoader* thumbnails);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void AskForVisibleThumbnails();

  ThumbnailLoader* m_thumbnails = nullptr;
};

}  // namespace rasterra
