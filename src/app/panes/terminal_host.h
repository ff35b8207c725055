// TerminalHost: the place in a pane where a live terminal view is shown. The view belongs to the terminal store
// and keeps its process, screen and scroll-back, so it is never made again for display: the same object moves
// between hosts, placed 4 px from the leading edge and 2 px from the top and filling the rest. A host holds no
// other child; one that is destroyed first hands its view back to the store's parking place, so that hiding,
// rebuilding or switching a pane never destroys a terminal.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/terminal/terminal_view.h"

namespace quv::app {

class TerminalHost final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int leadingInset = 4;
  static constexpr int topInset = 2;

  // `parking` (the store's, outliving every host) takes the views a host lets go of.
  explicit TerminalHost(QWidget* parking, QWidget* parent = nullptr);
  ~TerminalHost() override;

  // Shows `view` (nothing: an empty host) and places it at once.
  void setView(TerminalView* view);
  TerminalView* view() const { return view_.data(); }
  // Moves the view in when it sits elsewhere (another host, or parked), taking any other child out first.
  void update();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void park(QWidget* widget);
  void place(QWidget* view);
  QRect viewRect() const;

  QPointer<QWidget> parking_;
  QPointer<TerminalView> view_;
};

}  // namespace quv::app
