// BrowserPage: one session's in-app web page. It owns its web view for its whole life (views only host it) and
// an off-the-record profile of its own, so cookies and storage never reach disk or another session. It turns
// the address field's text into a URL, loads it, and publishes the address, title, loading state and failure
// line the pane shows (changed() after each change).
//
// What a page may reach: files only inside the folder its last load granted (FileScope), and in the main frame
// only loopback servers and files; any other web address, typed or clicked, goes to the user's default browser
// and the page stays. No new windows, no JavaScript dialogs, no downloads, no permissions, no certificate
// exceptions. A navigation that neither finishes nor fails within the time-out is stopped. GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <optional>
#include <string>

#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/panes.h"
#include "app/panes/browser_module.h"

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace quv::app {

class FileScope;

// (The model's interface of a page is app::BrowserPage; this is the page itself.)
namespace browser {

class BrowserPage final : public QObject, public app::BrowserPage {
  Q_OBJECT
 public:
  // A page rooted at the session `folder`; its view starts in `parking` (not shown) at zero size.
  BrowserPage(std::string folder, BrowserPageSetup setup, QWidget* parking, QObject* parent = nullptr);
  ~BrowserPage() override;

  QWebEngineView* view() const { return view_; }
  const std::string& folder() const { return folder_; }
  const std::optional<QUrl>& url() const { return url_; }
  const QString& title() const { return title_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& failure() const { return failure_; }
  const QString& address() const { return address_; }
  // The address field's text as typed (no load).
  void setAddress(const QString& text);
  const FileScope& scope() const { return *scope_; }

  // Loads the URL: a loopback server or a file (granting its folder); any other address goes to the user's
  // default browser instead and the page stays as it was.
  void load(const QUrl& url);
  // The address field's submit: loads what the text names, else sets the failure "열 수 없는 주소입니다".
  void go(const QString& text);
  void stop();
  bool canGoBack() const;
  bool canGoForward() const;
  void back();
  void forward();

  // app::BrowserPage
  std::optional<std::string> showing() const override;
  void load(const std::string& url) override { load(QUrl(QString::fromStdString(url))); }
  void reload() override;

  // Hands a navigation the pane does not keep to the default browser; gives whether the page may go there.
  bool admit(const QUrl& url, bool mainFrame);

 signals:
  void changed();

 private:
  void loadingChanged(const QWebEngineLoadingInfo& info);
  void urlChanged(const QUrl& reached);
  void finished();
  void failed(std::string text);
  void timedOut();

  std::string folder_;
  BrowserPageSetup setup_;
  QWebEngineProfile* profile_;
  FileScope* scope_;
  QWebEngineView* view_;
  std::optional<QUrl> url_;
  QString title_;
  bool loading_ = false;
  std::optional<std::string> failure_;
  QString address_;
  MainTimer timeout_;
  bool timedOut_ = false;
};

}  // namespace browser
}  // namespace quv::app
