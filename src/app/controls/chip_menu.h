// The chip button the status bar shows for a pull-down menu: an icon and a text, a QMenu whose content is
// rebuilt each time it is about to show, with tooltips on. A section header is a disabled title action; the
// current row carries the "checkmark" icon.
#pragma once

#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <string_view>

#include "app/platform/view_env.h"

namespace quv::app {

class ChipMenu : public QToolButton {
  Q_OBJECT
 public:
  explicit ChipMenu(ViewEnv& view, QWidget* parent = nullptr);

  QMenu* popup() const { return menu_; }
  // Fills the menu again from the current state (the menu does it on aboutToShow).
  void rebuild();

 protected:
  virtual void fill(QMenu& menu) = 0;
  void setLabel(std::string_view symbol, const QString& text);
  // A disabled title row.
  QAction* addHeader(QMenu& menu, const QString& title) const;
  // A row with the checkmark when it is the current one.
  QAction* addRow(QMenu& menu, const QString& name, bool current, const QString& tip) const;

  ViewEnv& view_;

 private:
  QMenu* menu_;
};

}  // namespace quv::app
