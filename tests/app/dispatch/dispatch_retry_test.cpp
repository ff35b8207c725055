// The dispatch sheets' shared driver over the real model: what is retried and when (fake time, the jitter's
// unit fixed), what ends a chain, what a closed sheet still does, and the count of running operations that
// keeps "보내기" off while a send is held.
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <thread>

#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/inbox_sheet.h"
#include "app/model/dispatch/dispatch_model.h"
#include "sheet_rig.h"
#include "support/loopback_port.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;

long long ms(double seconds) { return std::llround(seconds * 1000); }

// When each load of the sheet started, in ms of fake time.
template <class Sheet>
struct LoadTimes {
  LoadTimes(Sheet& sheet, test::FakeTime& time) {
    QObject::connect(&sheet.driver(), &DispatchSheetDriver::loadStarted, [this, &time] { at.push_back(ms(time.now())); });
  }
  std::vector<long long> at;
};

// A dispatch server whose MCP endpoint accepts and never answers, so the server stays connecting; its
// presence endpoint is not there.
struct HeldServer {
  test::HTTPServer http;
  HeldServer() {
    http.setHandler([](const test::RecordedRequest& request) {
      if (!request.target.starts_with("/mcp")) return test::Response::text(404, "no");
      return test::Response{200, {}, {test::Stall{"hold"}}, test::Framing::close};
    });
  }
  ~HeldServer() { http.release("hold"); }
};

TEST(DispatchRetry, AConnectingServerIsRetriedAtOnceThenWithTheScaledBackOff) {
  SheetRig rig;
  rig.start();
  for (const double unit : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(unit);
    // The app connects its dispatch server anew and the server holds the handshake: the server is connecting
    // (for the 15 s the manager gives a connect, far more than this case takes).
    HeldServer held;
    std::jthread connecting([&] { rig.mcp->connect({DispatchRig::dispatchServer(held.http.url("/mcp"))}); });
    ASSERT_TRUE(held.http.waitForRequests(1));

    InboxSheet sheet(*rig.model, *rig.view, rig.options(unit));
    LoadTimes times(sheet, rig.time);
    const double start = rig.time.now();
    sheet.show();
    // The first load fails and is retried at once.
    ASSERT_TRUE(pumpUntil([&] { return times.at.size() == 2 && !sheet.busy(); }));
    EXPECT_EQ(sheet.error(), DispatchError::connecting().describe());
    EXPECT_EQ(textOf(&sheet, "error"), DispatchError::connecting().describe());
    EXPECT_TRUE(sheet.inbox().has_value()) << "a failed first load shows the empty list, not progress";
    EXPECT_EQ(textOf(&sheet, "empty"), "안 읽은 요청이 없습니다.");

    const double scale = 1 + 0.2 * (2 * unit - 1);
    std::vector<long long> expected{ms(start), ms(start)};
    double at = start;
    for (const double wait : {1, 2, 4, 8, 16, 30, 30}) {
      at += wait * scale;
      expected.push_back(ms(at));
    }
    rig.time.advanceTo(at + 0.001);
    pumpTurns(5);
    EXPECT_EQ(times.at, expected);
    ASSERT_NE(sheet.driver().reconnector(), nullptr);
    EXPECT_EQ(sheet.driver().reconnector()->failures(), 8);
    sheet.reject();

    held.http.release("hold");
  }
}

TEST(DispatchRetry, NetworkBackRetriesAtOnceAndASuccessEndsTheChain) {
  SheetRig rig;
  rig.start();
  rig.server.service().script("dispatch_inbox", {MCPToolAnswer{R"({"error":"busy","message":"try later"})", true}});
  rig.server.service().script("dispatch_inbox", {MCPToolAnswer{"not json", false}});
  InboxSheet sheet(*rig.model, *rig.view, rig.options());
  LoadTimes times(sheet, rig.time);
  sheet.show();
  // The first load's tool error and the retry's unreadable answer at 0, then a 1 s wait.
  ASSERT_TRUE(pumpUntil([&] { return times.at.size() == 2 && !sheet.busy(); }));
  EXPECT_EQ(times.at, (std::vector<long long>{0, 0}));
  EXPECT_EQ(sheet.error(), DispatchError::unexpected("dispatch_inbox").describe());
  EXPECT_EQ(sheet.driver().reconnector()->phase(), ReconnectMachine::Phase::waiting);

  rig.time.advanceTo(0.4);
  rig.model->connectionEvents().broadcast(ReconnectEvent::networkRestored);
  ASSERT_TRUE(pumpUntil([&] { return times.at.size() == 3 && !sheet.busy(); }));
  EXPECT_EQ(times.at.back(), 400);
  EXPECT_EQ(sheet.error(), std::nullopt);
  EXPECT_EQ(sheet.driver().reconnector()->phase(), ReconnectMachine::Phase::idle);
  const std::size_t calls = rig.server.service().calls("dispatch_inbox").size();
  rig.time.advanceTo(120);
  pumpTurns(5);
  EXPECT_EQ(times.at.size(), 3u) << "nothing more after the success";
  EXPECT_EQ(rig.server.service().calls("dispatch_inbox").size(), calls);
}

TEST(DispatchRetry, NoServerIsShownOnceAndNeverRetried) {
  SheetRig rig;
  rig.dispatchURL = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/mcp";
  rig.start(false);
  ASSERT_TRUE(pumpUntil([&] { return !rig.mcp->mcp()->isConnecting(true); }));
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  LoadTimes times(sheet, rig.time);
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.sessions().has_value() && !sheet.busy(); }));
  EXPECT_EQ(sheet.error(), DispatchError::noServer().describe());
  EXPECT_EQ(textOf(&sheet, "empty"), "활성 세션이 없습니다.");
  rig.time.advanceTo(300);
  pumpTurns(5);
  EXPECT_EQ(sheet.driver().reconnector(), nullptr);
  EXPECT_EQ(sheet.driver().loads(), 1);
}

TEST(DispatchRetry, AClosedSheetMakesNoFurtherCalls) {
  SheetRig rig;
  rig.start();
  for (int i = 0; i < 3; ++i) {
    rig.server.service().script("dispatch_sessions", {MCPToolAnswer{R"({"error":"down"})", true}});
  }
  auto sheet = std::make_unique<DispatchSessionsSheet>(*rig.model, *rig.view, rig.options());
  sheet->show();
  ASSERT_TRUE(pumpUntil([&] { return sheet->driver().loads() == 2 && !sheet->busy(); }));
  EXPECT_EQ(sheet->error(), "down");
  const std::size_t calls = rig.server.service().calls().size();
  sheet->reject();
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  rig.time.advanceTo(100);
  pumpTurns(10);
  EXPECT_EQ(rig.server.service().calls().size(), calls);
  sheet.reset();
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  pumpTurns(5);
  EXPECT_EQ(rig.server.service().calls().size(), calls);
}

TEST(DispatchRetry, AnActivationReloadEndingDuringAHeldSendLeavesSendOff) {
  SheetRig rig;
  rig.start();
  auto b = rig.device("SB", "beta", "wb");
  DispatchSessionsSheet sheet(*rig.model, *rig.view, rig.options());
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.sessions().has_value() && !sheet.busy(); }));
  sheet.pick("quv-mac/SB");
  sheet.editor()->setPlainText("hello");
  ASSERT_TRUE(sheet.sendButton()->isEnabled());

  // The send's call is held on the service until the test lets it go.
  std::mutex lock;
  std::condition_variable changed;
  bool letGo = false;
  rig.server.service().onCall([&](const test::FakeDispatchService::Call& call) {
    if (call.tool != "dispatch_send") return;
    std::unique_lock guard(lock);
    changed.wait_for(guard, std::chrono::seconds(20), [&] { return letGo; });
  });
  sheet.send();
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !rig.server.service().calls("dispatch_send").empty(); }));
  const int loads = sheet.driver().loads();
  rig.model->connectionEvents().broadcast(ReconnectEvent::appBecameActive);
  ASSERT_TRUE(pumpUntil([&] { return rig.server.service().calls("dispatch_sessions").size() >= 2u; }));
  pumpTurns(20);
  EXPECT_EQ(sheet.driver().loads(), loads + 1);
  EXPECT_TRUE(sheet.busy());
  EXPECT_FALSE(sheet.sendButton()->isEnabled()) << "the same message could go out twice";
  {
    std::lock_guard guard(lock);
    letGo = true;
  }
  changed.notify_all();
  ASSERT_TRUE(pumpUntil([&] { return !sheet.busy(); }));
  EXPECT_TRUE(sheet.doneText().has_value());
}

}  // namespace
}  // namespace quv::app
