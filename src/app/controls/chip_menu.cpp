#include "app/controls/chip_menu.h"

#include "app/style/quv_colors.h"

namespace quv::app {

ChipMenu::ChipMenu(ViewEnv& view, QWidget* parent) : QToolButton(parent), view_(view), menu_(new QMenu(this)) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setPopupMode(QToolButton::InstantPopup);
  setAutoRaise(true);
  menu_->setToolTipsVisible(true);
  setMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, &ChipMenu::rebuild);
}

void ChipMenu::rebuild() {
  menu_->clear();
  fill(*menu_);
}

void ChipMenu::setLabel(std::string_view symbol, const QString& text) {
  setIcon(view_.icons->icon(symbol, view_.appearance->resolve(QuvColors::secondary)));
  setText(text);
}

QAction* ChipMenu::addHeader(QMenu& menu, const QString& title) const {
  QAction* header = menu.addAction(title);
  header->setEnabled(false);
  header->setObjectName("header");
  return header;
}

QAction* ChipMenu::addRow(QMenu& menu, const QString& name, bool current, const QString& tip) const {
  QAction* row = current ? menu.addAction(view_.icons->icon("checkmark", view_.appearance->resolve(QuvColors::ink)), name)
                         : menu.addAction(name);
  row->setProperty("current", current);
  row->setToolTip(tip);
  return row;
}

}  // namespace quv::app
