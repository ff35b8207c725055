// Browser pages over Qt WebEngine against the loopback test server and a fixture folder: loading cycles,
// redirects, error statuses, refused and stalled servers, history, the file scope seen from the page's own
// scripts, navigation beyond loopback, windows and dialogs, cookies kept apart per session, and re-hosting.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/panes/browser/browser_address.h"
#include "app/panes/browser/file_scope.h"
#include "app/panes/browser/web_view_host.h"
#include "browser_rig.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

using namespace test_browser;
using test::HTTPServer;
using test::Response;

// Each test builds a BrowserRig, takes a page from its store by session id, and starts a load or a
// script in the real engine. Nothing moves until the event loop turns, so the tests wait with
// pumpUntil for a state of the page and then compare it with what the server or the opener
// recorded. Where a server is used it is declared before the rig, so that locals, destroyed in
// reverse order, take the page down while the server still stands. ScopeFixture supplies the
// folders for the file tests.
QUrl at(const HTTPServer& server, const char* path) { return QUrl(QString::fromStdString(server.url(path))); }

// The text/html type makes the engine parse the body, and the title in it is how the tests tell
// which answer arrived.
Response html(int status, std::string body) { return Response::text(status, std::move(body), "text/html"); }

TEST(BrowserPage, LoadingCyclesAndARedirectShowsTheAddressReached) {
  HTTPServer server;
  // Any target but /start gets the final page, so a request the engine adds by itself is answered
  // too.
  server.setHandler([](const test::RecordedRequest& request) {
    if (request.target == "/start") return Response::redirect(302, "/final");
    return html(200, "<title>Final</title><p>done</p>");
  });
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  std::vector<bool> loading;
  // Records only the turns of loading(): changes of title or address signal as well, and an equal
  // neighbour is dropped. Signals seen as false, true, true, false leave {false, true, false}.
  QObject::connect(&page, &browser::BrowserPage::changed, [&] {
    if (loading.empty() || loading.back() != page.loading()) loading.push_back(page.loading());
  });
  page.load(at(server, "/start"));
  EXPECT_EQ(page.url()->path().toStdString(), "/start");  // the requested address until the finish
  // Waiting for !loading() would end at once, as the page is idle before its load begins; three
  // entries mean one full cycle.
  ASSERT_TRUE(test::pumpUntil([&] { return loading.size() >= 3; }, 20s));
  // The leading false comes from a change signalled before loading() turned true. A redirect that
  // counted as a second load would add further entries here.
  EXPECT_EQ(loading, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(page.url()->path().toStdString(), "/final");
  EXPECT_EQ(page.address().toStdString(), server.url("/final"));
  EXPECT_EQ(page.title().toStdString(), "Final");
  EXPECT_FALSE(page.failure().has_value());
}

TEST(BrowserPage, AnErrorStatusWithABodyIsAPage) {
  HTTPServer server;
  server.respond(html(404, "<title>Missing</title><p>no such page</p>"));
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/nope")));
  // A true loadAndSettle means finished or failed, so the failure needs its own check. The
  // streamed text is evaluated only when the check fails, which is when failure() holds a value.
  EXPECT_FALSE(page.failure().has_value()) << *page.failure();
  EXPECT_EQ(page.title().toStdString(), "Missing");
}

TEST(BrowserPage, ARefusedServerFailsAndTheFailedAddressStays) {
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, refused));
  EXPECT_EQ(page.failure(), "연결할 수 없습니다 (net::ERR_CONNECTION_REFUSED)");
  // The store reports the failed address for the session, just as the page keeps it in address(),
  // so that it can be read or tried again.
  EXPECT_EQ(rig.store.showing("s1"), refused.toString().toStdString());
  EXPECT_EQ(page.address().toStdString(), refused.toString().toStdString());
}

TEST(BrowserPage, AStalledServerTimesOut) {
  HTTPServer server;
  // The answer hangs on the stall named "never", which is released only at the end of the test, so
  // the page's own timeout has to end the load.
  server.respond(Response{200, {}, {test::Stall{"never"}}, test::Framing::rawBytes});
  // 200 ms replaces the rig's default of 60 s and stays far below the 20 s that loadAndSettle
  // waits.
  BrowserRig rig(200ms);
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/slow")));
  EXPECT_EQ(page.failure(), browser_address::timeoutText());
  // The text is fixed: it speaks of 60 seconds although this page gave up after 200 ms.
  EXPECT_EQ(page.failure(), "60초 안에 응답이 없습니다");
  // Ends the stall while the server is still alive, so that it isn't torn down with an answer
  // pending.
  server.release("never");
}

TEST(BrowserPage, BackAndForwardFollowLinkClicks) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest& request) {
    if (request.target == "/one") {
      // The block display and the large font give the link a wide, tall box, so the click computed
      // below lands inside it.
      return html(200, "<title>one</title><a id=next href=\"/two\" style=\"display:block;font-size:40px\">two</a>");
    }
    return html(200, "<title>two</title><p>second</p>");
  });
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  // Declared before the host, its child on the stack: the host is destroyed first and leaves its
  // parent. The other way round, the window would delete an object it doesn't own.
  QWidget window;
  WebViewHost host(page.view(), rig.store.parking(), &window);
  host.resize(400, 300);
  window.resize(400, 300);
  window.show();
  // Mouse events need a widget that is on screen with a real size, hence the resize, the show and
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/one")));
  EXPECT_FALSE(page.canGoBack());
  // A click by the user (history entries made by scripts alone are skipped by back).
  const QVariantList box =
      BrowserRig::js(page, QStringLiteral("const r = document.getElementById('next').getBoundingClientRect();"
                                          "[r.left + 10, r.top + r.height / 2]"))
          .toList();
  // js() gives an empty QVariant when no answer comes in time, and its list is empty; this check
  // stops the test before box[0] is read.
  ASSERT_EQ(box.size(), 2);
  // QWebEngineView takes its input through a child widget set as its focus proxy, so a click sent
  // to the view itself may not reach the page. The view is the fallback when there is no proxy.
  QWidget* target = page.view()->focusProxy() != nullptr ? page.view()->focusProxy() : page.view();
  // A click that reaches the page before its renderer takes input is lost, as a user's would be: clicked again
  // until the page starts to leave, never while it is already loading the next one.
  bool leaving = false;
  for (int attempt = 0; attempt < 20 && !leaving; ++attempt) {
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
    // The title is checked beside loading() because a quick load can begin and end between two
    // looks, which would leave loading() false again.
    leaving = test::pumpUntil([&] { return page.loading() || page.title() == u"two"; }, 1s);
  }
  ASSERT_TRUE(leaving);
  // The title can arrive while the page still loads, so both conditions are needed before the
  // history is asked.
  ASSERT_TRUE(test::pumpUntil([&] { return page.title() == u"two" && !page.loading(); }, 20s));
  EXPECT_TRUE(page.canGoBack());
  EXPECT_FALSE(page.canGoForward());
  page.back();
  // url() can name the target while its load is still running, as the redirect test shows, so the
  // path alone doesn't prove that the step back has finished.
  ASSERT_TRUE(test::pumpUntil([&] { return page.url()->path() == u"/one" && !page.loading(); }, 20s))
      << page.url()->toString().toStdString();
  EXPECT_TRUE(page.canGoForward());
  page.forward();
  ASSERT_TRUE(test::pumpUntil([&] { return page.url()->path() == u"/two" && !page.loading(); }, 20s));
}

// A session folder with a page whose scripts report what they could read, beside a folder outside it.
struct ScopeFixture {
  // The two folders are siblings under one root, so neither contains the other. index.html starts
  // five reads as it loads, and each writes one key into window.results whether it succeeds or
  // not.
  ScopeFixture() {
    std::filesystem::create_directories(session / "sub");
    std::filesystem::create_directories(outside);
    writePng(session / "pic.png");
    writePng(outside / "pic.png");
    // The link's own path lies inside the session folder and its target outside, so a check of the
    // path as written would let it through.
    std::filesystem::create_symlink(outside / "pic.png", session / "link.png");
    std::ofstream(outside / "secret.txt") << "secret";
    std::ofstream(outside / "other.html") << "<title>other</title>";
    const std::string secret = "file://" + (outside / "secret.txt").string();
    // The keys are relative, outside, symlink, fetch and xhr. A successful fetch or xhr stores the
    // text it read, "secret", instead of "loaded", so a leak would show in the test's message. The
    // paths go into the script unescaped and must hold no quote.
    std::ofstream(session / "index.html")
        << "<title>index</title><script>window.results = {};\n"
           "function img(name, src) { const i = new Image();\n"
           "  i.onload = () => results[name] = 'loaded'; i.onerror = () => results[name] = 'blocked'; i.src = src; }\n"
           "img('relative', 'pic.png');\n"
           "img('outside', 'file://"
        << (outside / "pic.png").string()
        << "');\n"
           "img('symlink', 'link.png');\n"
           "fetch('"
        << secret
        << "').then(r => r.text()).then(t => results.fetch = t, () => results.fetch = 'blocked');\n"
           "const x = new XMLHttpRequest(); x.onload = () => results.xhr = x.responseText;\n"
           "x.onerror = () => results.xhr = 'blocked'; x.open('GET', '"
        << secret << "'); x.send();\n</script>";
  }
  // Must stay ahead of the two paths: members are initialised in order of declaration, and both
  // initialisers call root.path().
  test::TempDir root;
  std::filesystem::path session = root.path() / "session";
  std::filesystem::path outside = root.path() / "outside";
};

TEST(BrowserPage, FilePagesReadOnlyTheirGrantedFolder) {
  ScopeFixture fixture;
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", fixture.session.string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, QUrl::fromLocalFile(QString::fromStdString((fixture.session / "index.html").string()))));
  ASSERT_FALSE(page.failure().has_value()) << *page.failure();
  // The end of the load doesn't wait for fetch and XMLHttpRequest, so the test polls until all
  // five keys are there.
  ASSERT_TRUE(test::pumpUntil(
      [&] { return BrowserRig::js(page, QStringLiteral("Object.keys(results).length")).toInt() == 5; }, 20s));
  const QVariantMap results = BrowserRig::js(page, QStringLiteral("results")).toMap();
  EXPECT_EQ(results.value("relative").toString(), u"loaded");
  EXPECT_EQ(results.value("outside").toString(), u"blocked");
  EXPECT_EQ(results.value("symlink").toString(), u"blocked");
  EXPECT_EQ(results.value("fetch").toString(), u"blocked");
  EXPECT_EQ(results.value("xhr").toString(), u"blocked");
  std::string blocked;
  // Joined into one string, so that the checks can look for the end of a path without knowing the
  // temporary folder, and a failed check prints the whole list.
  for (const std::string& url : page.scope().blocked()) blocked += url + "\n";
  EXPECT_NE(blocked.find("outside/pic.png"), std::string::npos) << blocked;
  EXPECT_NE(blocked.find("link.png"), std::string::npos) << blocked;
  EXPECT_NE(blocked.find("outside/secret.txt"), std::string::npos) << blocked;

  // An outside file grants only its own folder; the session folder itself grants itself.
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, QUrl::fromLocalFile(QString::fromStdString((fixture.outside / "other.html").string()))));
  // Compared with the canonical path because the temporary folder may itself be reached through a
  // link.
  EXPECT_EQ(page.scope().root(), std::filesystem::canonical(fixture.outside).string());
  // The new grant replaces the earlier one instead of adding to it: the page that could read the
  // session folder a moment ago no longer can.
  EXPECT_FALSE(page.scope().allows((fixture.session / "index.html").string()));
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, QUrl::fromLocalFile(QString::fromStdString(fixture.session.string()))));
  EXPECT_EQ(page.scope().root(), std::filesystem::canonical(fixture.session).string());
  EXPECT_FALSE(page.scope().allows((fixture.outside / "other.html").string()));
  // The file would lie inside the granted root but doesn't exist, and a path that doesn't exist is
  // refused as well.
  EXPECT_FALSE(page.scope().allows((fixture.session / "missing.html").string()));
}

TEST(BrowserPage, AFileOutsideTheGrantIsBlockedNotHandedOver) {
  ScopeFixture fixture;
  std::ofstream(fixture.session / "links.html") << "<a id=out href=\"file://" << (fixture.outside / "other.html").string()
                                                << "\">out</a>";
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", fixture.session.string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, QUrl::fromLocalFile(QString::fromStdString((fixture.session / "links.html").string()))));
  // The click makes the page itself navigate. load() on the same file would move the grant to its
  // folder, as the test above shows; a link must not gain that.
  BrowserRig::js(page, QStringLiteral("document.getElementById('out').click()"));
  ASSERT_TRUE(test::pumpUntil([&] { return page.failure().has_value(); }, 20s));
  EXPECT_EQ(page.failure(), "허용된 폴더 밖의 파일은 열 수 없습니다 (net::ERR_BLOCKED_BY_CLIENT)");
  // Unlike a web address beyond loopback, a refused file isn't passed on to the default browser.
  EXPECT_TRUE(rig.opener.urls.empty());
}

TEST(BrowserPage, AddressesBeyondLoopbackGoToTheDefaultBrowser) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) {
    return html(200, "<title>local</title><a id=out href=\"http://example.invalid/page\">out</a>");
  });
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/")));
  // A copy taken before anything is tried, to show afterwards that neither attempt moved the page.
  const std::optional<QUrl> local = page.url();

  // go() takes text as typed in the address field, so a bare name gains https. The opener is
  // checked straight after, without turning the loop, because this path calls it at once.
  page.go(QStringLiteral("example.invalid"));
  EXPECT_EQ(rig.opener.urls, (std::vector<std::string>{"https://example.invalid"}));
  EXPECT_EQ(page.url(), local);
  // The failure text also carries this notice, although nothing failed to load.
  EXPECT_EQ(page.failure(), "기본 브라우저에서 열었습니다: https://example.invalid");

  BrowserRig::js(page, QStringLiteral("document.getElementById('out').click()"));
  // A click travels through the engine before the opener hears of it, so this path needs the loop.
  // The link's http is kept, since a full URL isn't parsed as typed text.
  ASSERT_TRUE(test::pumpUntil([&] { return rig.opener.urls.size() == 2; }, 20s));
  EXPECT_EQ(rig.opener.urls[1], "http://example.invalid/page");
  // Gives a navigation that was let through by mistake the chance to show before the address and
  // title are compared.
  test::pumpTurns(20);
  EXPECT_EQ(page.url(), local);
  EXPECT_EQ(page.title().toStdString(), "local");
}

TEST(BrowserPage, NoWindowsAndNoDialogs) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) { return html(200, "<title>page</title>"); });
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/")));
  // Chromium hands the script a window object before it asks; the page then opens nothing and loads nothing.
  BrowserRig::js(page, QString::fromStdString("window.open('" + server.url("/popup") + "')"));
  // The last expression is the script's value, so true means that alert returned and confirm
  // answered false with nobody to press a button. An answer that didn't come would read as false.
  EXPECT_TRUE(BrowserRig::js(page, QStringLiteral("alert('hi'); confirm('sure?') === false")).toBool());
  test::pumpTurns(20);
  // The server's record shows whether the popup was fetched anywhere, even in a page the test
  // can't see.
  for (const test::RecordedRequest& request : server.requests()) EXPECT_NE(request.target, "/popup");
  EXPECT_EQ(page.url()->path().toStdString(), "/");
  // The engine's own address is checked too, because page.url() may name a requested address
  // before it is reached.
  EXPECT_EQ(page.view()->page()->url().path().toStdString(), "/");
}

TEST(BrowserPage, CookiesStayInTheirSession) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest& request) {
    if (request.target == "/set") {
      Response answer = html(200, "<title>set</title>");
      answer.headers.emplace_back("set-cookie", "who=a; Path=/");
      return answer;
    }
    return html(200, "<title>check</title>");
  });
  BrowserRig rig;
  browser::BrowserPage& a = rig.store.pageFor("a", rig.home.path().string());
  browser::BrowserPage& b = rig.store.pageFor("b", rig.home.path().string());
  ASSERT_TRUE(BrowserRig::loadAndSettle(a, at(server, "/set")));
  // The control: session a must send the cookie back, or its absence in b would prove nothing. The
  // query strings tell the two requests apart in the one record.
  ASSERT_TRUE(BrowserRig::loadAndSettle(a, at(server, "/check?a")));
  ASSERT_TRUE(BrowserRig::loadAndSettle(b, at(server, "/check?b")));
  std::optional<std::string> sentByA;
  std::optional<std::string> sentByB;
  for (const test::RecordedRequest& request : server.requests()) {
    if (request.target == "/check?a") sentByA = request.header("cookie");
    if (request.target == "/check?b") sentByB = request.header("cookie");
  }
  EXPECT_EQ(sentByA, "who=a");
  EXPECT_EQ(sentByB, std::nullopt);
}

TEST(BrowserPage, RehostingKeepsTheViewAndItsHistory) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest& request) { return html(200, "<title>" + request.target + "</title>"); });
  BrowserRig rig;
  browser::BrowserPage& page = rig.store.pageFor("s1", rig.home.path().string());
  // A known id returns the page it already has, and the folder of the second call is ignored.
  EXPECT_EQ(&rig.store.pageFor("s1", "/elsewhere"), &page);
  EXPECT_EQ(page.folder(), rig.home.path().string());
  // A QPointer turns null when its object is deleted, so it can be asked later whether the view
  // still lives.
  QPointer<QWebEngineView> view = page.view();
  {
    QWidget window;
    // The window owns this host, so the end of the block destroys both while the page and its view
    // belong to the store.
    auto* host = new WebViewHost(view, rig.store.parking(), &window);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/one")));
    ASSERT_TRUE(BrowserRig::loadAndSettle(page, at(server, "/two")));
    EXPECT_EQ(host->view(), view.data());
  }
  ASSERT_FALSE(view.isNull());
  // The dying host must hand the view back to the parking widget; left as its child, the view
  // would be deleted with it.
  EXPECT_EQ(view->parentWidget(), rig.store.parking());
  QWidget again;
  WebViewHost host(view, rig.store.parking(), &again);
  EXPECT_EQ(view->parentWidget(), &host);
  // Two loads went through the first host, and the entry for /one is still there under the second.
  EXPECT_TRUE(page.canGoBack());
  EXPECT_EQ(page.title().toStdString(), "/two");
  rig.store.remove("s1");
  // Removing the session deletes the view even while a host shows it, so the host here outlives
  // its view and must cope with that.
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(rig.store.showing("s1"), std::nullopt);
}

}  // namespace
}  // namespace quv::app
