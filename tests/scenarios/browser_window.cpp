/*
 * Builds either a browser pane over a live page or the offer banner over an app model. The offer
 * scenes fill model_ and return early with store_ left null; the others fill store_ and leave
 * model_ null. A pane scene gets its page from the store, hands it to the pane, and for a loaded
 * or failed page starts the load and waits in the constructor until it is over.
 */
#include "browser_window.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "app/model/app_model.h"
#include "app/panes/browser/browser_pane.h"
#include "app/panes/browser/browser_store.h"
#include "app/panes/web_offer_banner.h"
#include "support/app/event_loop.h"
#include "support/loopback_port.h"

namespace quv::scenarios {

namespace {

// Waits for the start and then for the end: loading() may still be false just after load(), and
// the second wait alone would then return at once. Each wait has its limit, ten and twenty
// seconds, after which the constructor goes on.
void waitLoaded(app::browser::BrowserPage& page) {
  test::pumpUntil([&] { return page.loading(); }, std::chrono::seconds(10));
  test::pumpUntil([&] { return !page.loading(); }, std::chrono::seconds(20));
}

}  // namespace

BrowserWindow::BrowserWindow(Context& context, BrowserScene scene, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const std::filesystem::path folder = context.model.home.path() / "work" / "project";
  std::filesystem::create_directories(folder);
  if (scene == BrowserScene::offerFile || scene == BrowserScene::offerServer) {
    model_ = std::make_unique<app::AppModel>(context.model.env);
    const WebOffer offer = scene == BrowserScene::offerFile
                               ? WebOffer{"file://" + (folder / "index.html").string(), "index.html"}
                               : WebOffer{"http://localhost:5173", "http://localhost:5173"};
    // The offer and the selection name the same session; with different ids the offer would belong
    // to a chat that is not selected.
    model_->state().webOffer = app::PendingWebOffer{offer, "s1", folder.string()};
    model_->setSelectedID("s1");
    column->addStretch();
    column->addWidget(new app::WebOfferBanner(*model_, context.view, this));
    return;
  }
  store_ = std::make_unique<app::BrowserStore>(
      app::BrowserPageSetup{.opener = context.model.opener, .home = context.model.home.path().string()});
  SessionMeta session;
  session.id = "s1";
  session.cwd = folder.string();
  app::browser::BrowserPage& page = store_->pageFor(session.id, session.cwd);
  column->addWidget(
      new app::BrowserPane(session, page, store_->parking(), context.view, layout_, context.model.opener, this));
  if (scene == BrowserScene::loaded) {
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the load. The page names the picture by a relative path, so they must share a folder.
    std::ofstream(folder / "index.html")
        << "<!doctype html><title>작업 결과</title><body style=\"font-family:sans-serif;margin:24px\">"
           "<h1>안녕하세요</h1><p>에이전트가 만든 페이지입니다.</p><img src=\"pic.svg\"></body>";
    std::ofstream(folder / "pic.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\">"
                                         "<rect width=\"120\" height=\"40\" rx=\"8\" fill=\"#2F4A66\"/></svg>";
    page.load(QUrl::fromLocalFile(QString::fromStdString((folder / "index.html").string())));
    waitLoaded(page);
  } else if (scene == BrowserScene::failure) {
    // Nothing listens on the port, so the load fails on this machine without any outside network.
    page.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::unusedLoopbackPort())));
    waitLoaded(page);
  }
}

BrowserWindow::~BrowserWindow() = default;

}  // namespace quv::scenarios
