/*
 * Drives one engine view and turns its signals into the address, title, loading flag and failure
 * that a listener reads after changed(). Typed text goes from go() through the address parser to
 * load(); navigations the engine is asked for come in through GuardedPage and are decided by
 * admit(). A load's progress reaches loadingChanged(), which arms the time-out at the start and
 * ends in finished() or failed(), both of which stop the timer and clear loading_.
 */
#include "app/panes/browser/browser_page.h"

#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineFullScreenRequest>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "app/model/runtime/opener.h"
#include "app/panes/browser/browser_address.h"
#include "app/panes/browser/file_scope.h"

namespace quv::app {

namespace {

// Chromium's sandbox refuses to start as root (CI runs as root); a normal user keeps it.
void allowRootEngine() {
  // The engine reads this variable when it starts, so it has to be set before the profile is made.
  // The last argument, 0, keeps a value the environment already holds.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

// The page of a BrowserPage's view: it asks the page before every navigation, opens no windows and shows no
// JavaScript dialogs (alert returns at once, confirm and prompt answer no).
using browser::BrowserPage;

class GuardedPage final : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, BrowserPage& owner, QObject* parent)
      : QWebEnginePage(profile, parent), owner_(owner) {
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
      // The signal hands over a const error and rejectCertificate() is not const. The copy shares
      // its state, so rejecting the copy answers the original error.
      QWebEngineCertificateError answer = error;
      answer.rejectCertificate();
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
              setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return owner_.admit(url, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

 private:
  BrowserPage& owner_;
};

bool isWeb(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

}  // namespace

namespace browser {

BrowserPage::BrowserPage(std::string folder, BrowserPageSetup setup, QWidget* parking, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), setup_(std::move(setup)) {
  allowRootEngine();
  profile_ = new QWebEngineProfile(this);  // no storage name: off the record, nothing on disk
  scope_ = new FileScope(this);
  // Set before a page exists on the profile, so that even the first request passes the scope.
  profile_->setUrlRequestInterceptor(scope_);
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  connect(profile_, &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });
  view_ = new QWebEngineView(parking);
  view_->setObjectName(QStringLiteral("browserView"));
  // The view is the page's parent, so deleting the view in the destructor deletes the page too,
  // while profile_, a child of this object, is still alive.
  auto* page = new GuardedPage(profile_, *this, view_);
  view_->setPage(page);
  view_->resize(0, 0);
  connect(page, &QWebEnginePage::loadingChanged, this, &BrowserPage::loadingChanged);
  connect(page, &QWebEnginePage::urlChanged, this, &BrowserPage::urlChanged);
  connect(page, &QWebEnginePage::titleChanged, this, &BrowserPage::changed);
}

BrowserPage::~BrowserPage() {
  timeout_.stop();
  // The view and its page go before the profile they use.
  delete view_;
}

void BrowserPage::setAddress(const QString& text) {
  if (address_ == text) return;
  address_ = text;
  emit changed();
}

void BrowserPage::load(const QUrl& url) {
  // Files pass this test as well as loopback servers. For another web address admit() does the
  // whole job (opener, failure line, changed()), so its answer is not needed; other schemes, such
  // as mailto, get the bad-address line. url_ and address_ stay untouched either way.
  if (!browser_address::isLoopback(url)) {
    if (isWeb(url) && url.isValid()) {
      admit(url, true);
    } else {
      failure_ = browser_address::badAddressText();
      emit changed();
    }
    return;
  }
  failure_.reset();
  // Taken before the engine answers, so the pane can drop its placeholder at once; finished()
  // later puts in the address really reached, for instance after a redirect.
  url_ = url;
  address_ = browser_address::display(url, setup_.home);
  // The root has to be in place before the view asks for the file. With the session folder
  // /work/app, /work/app/docs/a.html grants /work/app, while /tmp/x/b.html grants /tmp/x.
  if (url.isLocalFile()) scope_->setRoot(browser_address::grant(url.toLocalFile().toStdString(), folder_));
  view_->load(url);
  emit changed();
}

void BrowserPage::go(const QString& text) {
  const std::optional<QUrl> url = browser_address::parse(text, folder_, setup_.home);
  if (!url) {
    failure_ = browser_address::badAddressText();
    emit changed();
    return;
  }
  load(*url);
}

void BrowserPage::stop() { view_->stop(); }
bool BrowserPage::canGoBack() const { return view_->history()->canGoBack(); }
bool BrowserPage::canGoForward() const { return view_->history()->canGoForward(); }
void BrowserPage::back() { view_->back(); }
void BrowserPage::forward() { view_->forward(); }
void BrowserPage::reload() { view_->reload(); }

std::optional<std::string> BrowserPage::showing() const {
  if (!url_) return std::nullopt;
  return url_->toString(QUrl::FullyEncoded).toStdString();
}

// The order of the tests matters: an address that stays in the pane is accepted for any frame.
// After that a subframe may still show a web page, and only a main-frame web address reaches the
// opener, so embedded frames never open the default browser.
bool BrowserPage::admit(const QUrl& url, bool mainFrame) {
  if (browser_address::staysInPane(url)) return true;
  if (!mainFrame) return isWeb(url);
  if (isWeb(url)) {
    if (setup_.opener != nullptr) setup_.opener->openUrl(url);
    failure_ = browser_address::openedOutsideText(url);
    emit changed();
  }
  return false;
}

void BrowserPage::loadingChanged(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      loading_ = true;
      timedOut_ = false;
      // Without timers a load has no time limit.
      if (setup_.timers != nullptr) timeout_ = setup_.timers->after(setup_.timeout, this, [this] { timedOut(); });
      emit changed();
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      finished();
      return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A page the server sent with an error status is still a page.
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // A 404 page therefore clears the failure line just as a 200 does.
        finished();
      } else if (timedOut_) {
        failed(browser_address::timeoutText());
      } else {
        failed(browser_address::failure(info.errorString().toStdString()));
      }
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      // timedOut_ tells a stop made by the timer from one the user asked for, as both can arrive
      // with this status.
      failed(timedOut_ ? browser_address::timeoutText() : browser_address::stoppedText());
      return;
  }
}

void BrowserPage::urlChanged(const QUrl& reached) {
  // Outside a load (a page restored from the history cache, an in-page navigation) no finish follows: the
  // address reached is taken now.
  if (!loading_ && url_ && reached.isValid() && !reached.isEmpty() && reached != *url_) {
    url_ = reached;
    address_ = browser_address::display(reached, setup_.home);
  }
  // Sent even when the address was not taken, because the back and forward buttons depend on the
  // history, which may have moved.
  emit changed();
}

void BrowserPage::finished() {
  timeout_.stop();
  loading_ = false;
  failure_.reset();
  title_ = view_->title();
  const QUrl reached = view_->url();
  if (reached.isValid() && !reached.isEmpty()) {
    url_ = reached;
    address_ = browser_address::display(reached, setup_.home);
  }
  emit changed();
}

// Leaves url_, title_ and address_ alone, so the failed address stays in the field and can be
// reloaded.
void BrowserPage::failed(std::string text) {
  timeout_.stop();
  loading_ = false;
  failure_ = std::move(text);
  emit changed();
}

void BrowserPage::timedOut() {
  // Set before stop(), whose report may arrive during the call and picks its text by this flag.
  timedOut_ = true;
  view_->stop();
  // If that report has already come, loading_ is false and the failure is not set twice; if not,
  // the load is closed here.
  if (loading_) failed(browser_address::timeoutText());
}

}  // namespace browser
}  // namespace quv::app
