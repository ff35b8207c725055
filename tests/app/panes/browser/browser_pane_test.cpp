// The browser pane over a real page (placeholder, buttons, the address field, the failure line, the default
// browser) and the page offer banner over the app model (its texts, "열기" with Ctrl+Shift+O, "아니요").
#include "app/panes/browser/browser_pane.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/model/app_model.h"
#include "app/panes/web_offer_banner.h"
#include "browser_rig.h"
#include "core/settings/app_preferences.h"
#include "engine/session/session_store.h"
#include "support/app/fake_panes.h"
#include "support/app/recording_notifier.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

using namespace test_browser;

// Works the pane's widgets over a real page, and the offer banner over an app model whose browser
// pages are fakes. In PaneFixture, typed keys and clicks go in through the widgets, and the page's
// state comes back as the placeholder, the failure line and the enabled buttons. BannerFixture
// writes an offer straight into the model's state, turns the event loop so that the banner
// follows, and reads the loads the fake recorded. Both fixtures declare the widget under test
// last, so it is destroyed before the objects it refers to.
struct PaneFixture {
  PaneFixture() {
    // The id and folder are filled in first, because pageFor and the pane are both given them
    // below.
    session.id = "s1";
    session.cwd = rig.home.path().string();
    pane = std::make_unique<BrowserPane>(session, rig.store.pageFor(session.id, session.cwd), rig.store.parking(),
                                         *view, layout, &rig.opener);
    pane->resize(700, 500);
    // isVisible() is false for any child of a hidden widget, so without this the visibility checks
    // would say nothing about the pane.
    pane->show();
  }
  BrowserRig rig;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  PaneLayout layout;
  SessionMeta session;
  std::unique_ptr<BrowserPane> pane;
};

TEST(BrowserPane, ThePlaceholderShowsUntilAnAddressLoads) {
  test::HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) { return test::Response::text(200, "<title>up</title>", "text/html"); });
  PaneFixture f;
  BrowserPane& pane = *f.pane;
  EXPECT_TRUE(pane.placeholder()->isVisible());
  // With no address yet there is nothing to go back to, reload or hand to the default browser, so
  // all four buttons start disabled.
  for (QWidget* button : std::initializer_list<QWidget*>{pane.backButton(), pane.forwardButton(),
                                                        pane.reloadButton(), pane.openButton()}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
  EXPECT_FALSE(pane.failureLine()->isVisible());
  EXPECT_EQ(pane.addressField()->placeholderText().toStdString(), "주소 또는 파일 (예: localhost:3000, index.html)");
  EXPECT_EQ(pane.reloadButton()->toolTip().toStdString(), "새로 고침");
  EXPECT_EQ(pane.openButton()->toolTip().toStdString(), "기본 브라우저로 열기");

  // Blanks give no address: the failure line, nothing else changes.
  QTest::keyClicks(pane.addressField(), QStringLiteral("  "));
  QTest::keyClick(pane.addressField(), Qt::Key_Return);
  EXPECT_TRUE(pane.failureLine()->isVisible());
  EXPECT_EQ(pane.failureLabel()->text().toStdString(), "열 수 없는 주소입니다");
  EXPECT_TRUE(pane.placeholder()->isVisible());

  // Removes the two blanks, which would otherwise stand in front of the address typed next.
  pane.addressField()->clear();
  QTest::keyClicks(pane.addressField(), QStringLiteral("localhost:%1").arg(server.port()));
  QTest::keyClick(pane.addressField(), Qt::Key_Return);
  browser::BrowserPage& page = *pane.page();
  ASSERT_TRUE(test::pumpUntil([&] { return page.title() == u"up" && !page.loading(); }, 20s));
  EXPECT_FALSE(pane.placeholder()->isVisible());
  // The line left by the blank input has to go once a load succeeds.
  EXPECT_FALSE(pane.failureLine()->isVisible());
  EXPECT_TRUE(pane.reloadButton()->isEnabled());
  EXPECT_EQ(pane.addressField()->text().toStdString(), "http://localhost:" + std::to_string(server.port()) + "/");

  pane.openButton()->click();
  EXPECT_EQ(f.rig.opener.urls, (std::vector<std::string>{"http://localhost:" + std::to_string(server.port()) + "/"}));
}

TEST(BrowserPane, AFailedLoadKeepsThePageAndShowsTheLine) {
  PaneFixture f;
  browser::BrowserPage& page = *f.pane->page();
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()))));
  // A failed load still gives the page an address, so the placeholder makes way although nothing
  // was loaded.
  EXPECT_FALSE(f.pane->placeholder()->isVisible());
  EXPECT_TRUE(f.pane->failureLine()->isVisible());
  // Only the start is compared, since the engine's error code follows in brackets.
  EXPECT_TRUE(f.pane->failureLabel()->text().startsWith(u"연결할 수 없습니다"));
}

struct BannerFixture {
  BannerFixture() {
    // Points the managed settings into the temporary home, so that those of the machine can't
    // change the result. It has to happen before the model is built from this environment.
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    auto made = std::make_unique<test::FakeBrowserPages>();
    // The raw pointer is taken before the move, which leaves made empty; the tests use it to read
    // the loads and to set onLoad.
    browsers = made.get();
    t->env.browsers = std::move(made);
    model = std::make_unique<AppModel>(t->env);
    banner = std::make_unique<WebOfferBanner>(*model, *view);
    banner->resize(700, 60);
  }
  // The offer belongs to s1 with the folder /work/s1, and s1 is selected as well because the
  // banner shows an offer only for the selected session. The turns let the banner catch up.
  void offer(const std::string& url, const std::string& label) {
    model->state().webOffer = PendingWebOffer{WebOffer{url, label}, "s1", "/work/s1"};
    model->setSelectedID("s1");
    test::pumpTurns(4);
  }
  // Empty when the flag was not stored, which is different from a stored false.
  std::optional<JSONValue> flag() const { return t->env.preferences->value(app_preferences::browserVisibleKey); }

  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::FakeBrowserPages* browsers = nullptr;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<WebOfferBanner> banner;
};

TEST(WebOfferBanner, TextsNameTheKindOfOffer) {
  // The wording follows the kind of offer: a file URL reads as a page that was made, an http one
  // as a server that came up. The label, not the URL, is what the text names.
  EXPECT_EQ(WebOfferBanner::text(WebOffer{"file:///w/s1/index.html", "index.html"}),
            "웹 페이지를 만들었습니다: index.html — 브라우저 칸에서 열까요?");
  EXPECT_EQ(WebOfferBanner::text(WebOffer{"http://localhost:5173", "http://localhost:5173"}),
            "로컬 서버가 떴습니다: http://localhost:5173 — 브라우저 칸에서 열까요?");
}

TEST(WebOfferBanner, OpenClearsTheOfferBeforeTheLoadAndShowsThePane) {
  BannerFixture f;
  QWidget window;
  // The window is declared after the fixture, so it deletes the banner while the model is still
  // alive. Without release() the fixture would delete it a second time.
  WebOfferBanner* banner = f.banner.release();  // the window owns it from here
  banner->setParent(&window);
  window.show();
  EXPECT_FALSE(banner->isVisible());
  f.offer("file:///w/s1/index.html", "index.html");
  ASSERT_TRUE(banner->isVisible());
  // The outer optional tells whether a load happened at all, the inner one holds the offer at that
  // moment. Empty outside means no load; a value that is itself empty means the offer was already
  // cleared.
  std::optional<std::optional<PendingWebOffer>> pendingAtLoad;
  f.browsers->onLoad = [&](const std::string&) { pendingAtLoad = *f.model->state().webOffer; };
  window.activateWindow();
  // Qt delivers a shortcut only in the active window, so the key press has to wait for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  test::pumpTurns(4);
  ASSERT_TRUE(pendingAtLoad.has_value());
  EXPECT_EQ(*pendingAtLoad, std::nullopt);
  EXPECT_EQ(f.browsers->pages.at("s1").loads, (std::vector<std::string>{"file:///w/s1/index.html"}));
  EXPECT_EQ(f.browsers->pages.at("s1").folder, "/work/s1");
  // Opening also stores the flag that makes the browser pane visible.
  EXPECT_EQ(f.flag(), JSONValue(true));
  EXPECT_FALSE(banner->isVisible());
}

TEST(WebOfferBanner, NoDropsTheOfferAndOpensNothing) {
  BannerFixture f;
  // Here the banner has no parent window to show it, so the test does so itself.
  f.banner->show();
  f.offer("http://localhost:5173", "http://localhost:5173");
  ASSERT_TRUE(f.banner->isVisible());
  f.banner->noButton()->click();
  test::pumpTurns(4);
  EXPECT_EQ(*f.model->state().webOffer, std::nullopt);
  // Refusing doesn't even create a page for the session, let alone load one.
  EXPECT_TRUE(f.browsers->pages.empty());
  EXPECT_FALSE(f.banner->isVisible());
  // Not compared with false, because a flag that was never stored is just as right.
  EXPECT_NE(f.flag(), JSONValue(true));
}

TEST(WebOfferBanner, AnOfferOfAnotherSessionIsNotShown) {
  BannerFixture f;
  f.banner->show();
  f.offer("http://localhost:5173", "http://localhost:5173");
  f.model->setSelectedID("s2");
  test::pumpTurns(4);
  EXPECT_FALSE(f.banner->isVisible());
}

}  // namespace
}  // namespace quv::app
