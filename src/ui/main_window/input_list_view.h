#pragma once

#include <QListView>

namespace rasterra {

/// The input list's view: an empty list says in its middle how to fill it.
class InputListView : public QListView {
  Q_OBJECT

 public:
  using QListView::QListView;

  /// "Add files with ..." shown while the list is empty.
  static QString EmptyHint();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace rasterra
