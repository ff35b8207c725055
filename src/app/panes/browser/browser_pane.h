// BrowserPane: the browser pane of one session: a tool row (back, forward, reload, the address field, open in
// the default browser, the pane's maximise button), the page's own web view, a placeholder over it until the
// page has an address, and a failure line while the page has a failure. It keeps nothing of its own: it reads
// the page after each change and calls it, so dropping or rebuilding the pane changes no page. While the page
// loads, the reload button shows "xmark" and stops the load.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include "app/controls/pane_layout.h"
#include "app/panes/browser/browser_page.h"
#include "app/platform/view_env.h"
#include "engine/session/session_meta.h"

namespace quv::app {

class Opener;
class WebViewHost;

class BrowserPane final : public QWidget {
  Q_OBJECT
 public:
  // `parking` is the store's; `opener` opens the page in the default browser (nothing: the button does
  // nothing).
  BrowserPane(SessionMeta session, browser::BrowserPage& page, QWidget* parking, ViewEnv& view, PaneLayout& layout,
              Opener* opener, QWidget* parent = nullptr);

  const SessionMeta& session() const { return session_; }
  browser::BrowserPage* page() const { return page_.data(); }
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }
  QToolButton* reloadButton() const { return reload_; }
  QToolButton* openButton() const { return open_; }
  QLineEdit* addressField() const { return address_; }
  MaximizeButton* maximizeButton() const { return maximize_; }
  QWidget* placeholder() const { return placeholder_; }
  QWidget* failureLine() const { return failureLine_; }
  QLabel* failureLabel() const { return failureText_; }
  WebViewHost* host() const { return host_; }

 private:
  void refresh();
  void reloadOrStop();
  void openOutside();

  SessionMeta session_;
  QPointer<browser::BrowserPage> page_;
  ViewEnv& view_;
  Opener* opener_;
  QToolButton* back_;
  QToolButton* forward_;
  QToolButton* reload_;
  QLineEdit* address_;
  QToolButton* open_;
  MaximizeButton* maximize_;
  WebViewHost* host_;
  QWidget* placeholder_;
  QWidget* failureLine_;
  QLabel* failureText_;
  bool loadingShown_ = false;
};

}  // namespace quv::app
