// WebViewHost: the place in the browser pane where a page's own web view is shown. The view belongs to the
// page in the browser store and keeps its document and history, so a host only borrows it: one that goes
// hands the view back to the store's parking place.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace quv::app {

class WebViewHost final : public QWidget {
  Q_OBJECT
 public:
  // `parking` (the store's, outliving every host) takes the view back when the host goes.
  WebViewHost(QWidget* view, QWidget* parking, QWidget* parent = nullptr);
  ~WebViewHost() override;

  QWidget* view() const { return view_.data(); }

 private:
  QPointer<QWidget> view_;
  QPointer<QWidget> parking_;
};

}  // namespace quv::app
