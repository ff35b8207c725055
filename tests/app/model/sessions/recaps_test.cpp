// Away recaps and /recap through the app model: the focus service of the test environment, the manual
// clock under the away timer, and the session's model over a loopback Messages API or a scripted provider.
#include <gtest/gtest.h>

#include <chrono>

#include "../side_calls.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "support/fake_anthropic.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::notices;
using test::SendRig;

constexpr std::string_view working = "recap: 요약하는 중…";

void overTheWire(SendRig& r, test::HTTPServer& server) {
  *r.f.setup.provider = [&server](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    return std::make_shared<AnthropicProvider>(server.baseURL(), AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                               std::vector<std::string>{}, std::make_shared<CurlLineTransport>());
  };
}

std::vector<std::string> shownNotices(SendRig& r) { return notices(*r.f.s().transcript); }

void focus(SendRig& r, bool active) {
  r.f.t->env.focus->report(active);
  test::pumpTurns(5);
}

TEST(AwayRecap, ThreeMinutesAwayAsksOnceAndShowsTheRecapOnReturn) {
  test::HTTPServer server;
  SendRig r;
  overTheWire(r, server);
  test::useOfferedModel(r);
  test::converse(r, 3);
  server.respond(test::FakeAnthropicStream()
                     .messageStart(40)
                     .textBlock(0, {"Fixing ", "the parser."})
                     .messageDelta("end_turn", 9)
                     .messageStop()
                     .response());

  focus(r, false);
  EXPECT_TRUE(r.f.s().recapTimer.active());
  r.f.t->manualClock().advance(180s);
  ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 1; }));
  EXPECT_NE(server.requests()[0].body.find("question 3"), std::string::npos);
  // The answer waits for the user's return.
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().suggestionUsage.contains(r.id); }));
  EXPECT_TRUE(shownNotices(r).empty());

  focus(r, true);
  const std::string line = "※ recap: Fixing the parser.";
  EXPECT_EQ(shownNotices(r), std::vector<std::string>{line});
  EXPECT_EQ(r.f.setup.log->only({"remote.remoteNotice"}), std::vector<std::string>{"remote.remoteNotice(" + line + ")"});
  EXPECT_EQ(r.f.s().suggestionUsage.at(r.id).inputTokens, 40);
  EXPECT_EQ(r.f.s().suggestionUsage.at(r.id).outputTokens, 9);
  EXPECT_TRUE(r.f.setup.log->only({"account.refreshUsage"}).size() >= 1);

  // The same turns are not recapped twice.
  focus(r, false);
  r.f.t->manualClock().advance(200s);
  test::pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(AwayRecap, BackWithinThreeMinutesAsksNothing) {
  SendRig r;
  test::useOfferedModel(r);
  test::converse(r, 3);
  focus(r, false);
  r.f.t->manualClock().advance(120s);
  focus(r, true);
  EXPECT_FALSE(r.f.s().recapTimer.active());
  r.f.t->manualClock().advance(120s);
  test::pumpUntil([] { return false; }, 100ms);
  EXPECT_TRUE(r.provider->requests().empty());
  EXPECT_TRUE(shownNotices(r).empty());
}

TEST(AwayRecap, FewerThanThreeTurnsAreNotRecapped) {
  SendRig r;
  test::useOfferedModel(r);
  test::converse(r, 2);
  focus(r, false);
  r.f.t->manualClock().advance(180s);
  test::pumpUntil([] { return false; }, 100ms);
  focus(r, true);
  EXPECT_TRUE(r.provider->requests().empty());
  EXPECT_TRUE(shownNotices(r).empty());
}

TEST(AwayRecap, TheEnvironmentAndTheSettingSwitchTheTimer) {
  const struct {
    std::optional<std::string> variable;
    std::optional<bool> setting;
    bool armed;
  } cases[] = {
      {std::nullopt, std::nullopt, true}, {"off", true, false}, {"0", std::nullopt, false},
      {"false", true, false},             {std::nullopt, false, false}, {"1", false, false},
      {"yes", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("unset") + " / " + (c.setting ? (*c.setting ? "true" : "false") : "unset"));
    SendRig r;
    if (c.variable) r.f.t->env.environment["QUV_AWAY_SUMMARY"] = *c.variable;
    if (c.setting) r.model().setSetting({"ui", "awaySummary"}, JSONValue(*c.setting));
    focus(r, false);
    EXPECT_EQ(r.f.s().recapTimer.active(), c.armed);
  }
}

TEST(AwayRecap, SwitchedOffByTheEnvironmentRecapStillWorksOnRequest) {
  SendRig r;
  r.f.t->env.environment["QUV_AWAY_SUMMARY"] = "off";
  r.model().setSetting({"ui", "awaySummary"}, JSONValue(true));
  test::useOfferedModel(r);
  test::converse(r, 3);
  focus(r, false);
  r.f.t->manualClock().advance(200s);
  test::pumpUntil([] { return false; }, 100ms);
  EXPECT_TRUE(r.provider->requests().empty());
  focus(r, true);

  r.provider->add(test::script::text("Fixing the parser."));
  r.model().recapNow();
  EXPECT_EQ(*r.f.s().notice, std::string(working));
  ASSERT_TRUE(test::pumpUntil([&] { return !shownNotices(r).empty(); }));
  EXPECT_EQ(shownNotices(r), std::vector<std::string>{"※ recap: Fixing the parser."});
  EXPECT_EQ(*r.f.s().notice, std::nullopt) << "the waiting notice goes";
  EXPECT_EQ(r.provider->requests().size(), 1u);
}

TEST(AwayRecap, AnotherSessionShownDuringTheCallShowsNothingAndCountsTheUsage) {
  SendRig r;
  test::useOfferedModel(r);
  test::converse(r, 3);
  const SessionMeta other = r.f.newSession("q");
  r.model().reloadSessions();
  r.provider->add(test::usageThenStall());
  r.model().recapNow();
  ASSERT_TRUE(test::pumpUntil([&] { return r.provider->requests().size() == 1; }));
  test::letTheCallRead();

  r.model().openSession(other.id);
  const auto switched = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().suggestionUsage.contains(r.id); }));
  EXPECT_LT(std::chrono::steady_clock::now() - switched, 1s) << "the stalled call stops, not the provider";
  EXPECT_EQ(r.f.s().suggestionUsage.at(r.id), (Usage{10, 5}));
  test::pumpTurns(5);
  EXPECT_TRUE(shownNotices(r).empty());
  EXPECT_FALSE(r.f.s().suggestionUsage.contains(other.id));
}

TEST(RecapNow, SaysWhyNoRecapIsAsked) {
  const struct {
    const char* name;
    int turns;
    bool signedIn;
    bool offeredModel;
    std::string_view notice;
  } cases[] = {
      {"no user turn", 0, true, true, "recap: 아직 요약할 내용이 없습니다"},
      {"signed out", 2, false, true, "recap: 물어볼 모델이 없습니다(로그인과 모델이 필요합니다)"},
      {"saved model not offered", 2, true, false, "recap: 물어볼 모델이 없습니다(로그인과 모델이 필요합니다)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    if (c.offeredModel) test::useOfferedModel(r);
    test::converse(r, c.turns);
    *r.f.setup.signedIn = c.signedIn;
    r.model().recapNow();
    EXPECT_EQ(*r.f.s().notice, std::string(c.notice));
    test::pumpTurns(5);
    EXPECT_TRUE(r.provider->requests().empty());
  }
}

TEST(RecapNow, ANewerNoticeStaysAndAnEmptyAnswerSaysSo) {
  SendRig r;
  test::useOfferedModel(r);
  test::converse(r, 1);
  r.provider->add(test::script::text("Fixing the parser."));
  r.model().recapNow();
  r.model().setNotice("something else");
  ASSERT_TRUE(test::pumpUntil([&] { return !shownNotices(r).empty(); }));
  EXPECT_EQ(*r.f.s().notice, std::optional<std::string>("something else"));

  r.provider->add(test::Script{ProviderEvent::finished("end_turn")});
  r.model().recapNow();
  ASSERT_TRUE(test::pumpUntil([&] { return shownNotices(r).size() == 2; }));
  EXPECT_EQ(shownNotices(r).back(), "recap: 모델이 요약을 주지 않았습니다. 다시 해 보세요");
  EXPECT_EQ(r.f.setup.log->only({"remote.remoteNotice(recap: 모델이"}).size(), 1u);
}

}  // namespace
}  // namespace quv::app
