#include "app/panes/terminal_host.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QStyle>

namespace quv::app {

TerminalHost::TerminalHost(QWidget* parking, QWidget* parent) : QWidget(parent), parking_(parking) {
  setObjectName(QStringLiteral("terminalHost"));
}

TerminalHost::~TerminalHost() {
  // Qt would delete the children with the host: the view goes back to the store first.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) park(child);
}

void TerminalHost::setView(TerminalView* view) {
  view_ = view;
  update();
}

void TerminalHost::update() {
  if (view_ && view_->parentWidget() == this) return;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != view_) park(child);
  if (view_) place(view_);
}

void TerminalHost::park(QWidget* widget) {
  widget->setParent(parking_);  // hidden; without a parking place a top-level that is never shown
  widget->hide();
}

void TerminalHost::place(QWidget* view) {
  view->setParent(this);
  view->setGeometry(viewRect());
  view->show();
}

QRect TerminalHost::viewRect() const {
  const QRect inLeftToRight = rect().adjusted(leadingInset, topInset, 0, 0);
  return QStyle::visualRect(layoutDirection(), rect(), inLeftToRight);
}

void TerminalHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_ && view_->parentWidget() == this) view_->setGeometry(viewRect());
}

}  // namespace quv::app
