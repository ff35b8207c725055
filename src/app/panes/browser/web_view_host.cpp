/*
 * Takes the view in through its layout and parks it again on destruction.
 */
#include "app/panes/browser/web_view_host.h"

#include <QtWidgets/QVBoxLayout>

namespace quv::app {

WebViewHost::WebViewHost(QWidget* view, QWidget* parking, QWidget* parent)
    : QWidget(parent), view_(view), parking_(parking) {
  setObjectName(QStringLiteral("webViewHost"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (view_) {
    layout->addWidget(view_);
    view_->show();
  }
}

WebViewHost::~WebViewHost() {
  // A view that another parent has since taken stays there; one still here must leave before
  // QWidget's destructor deletes the children.
  if (!view_ || view_->parentWidget() != this) return;
  view_->hide();
  view_->setParent(parking_.data());
}

}  // namespace quv::app
