// The presence against the fake dispatch server's presence endpoint on a waiting test clock: which events a
// change of session sends, their fields, the service's answers (holds, refused personas, unread counts), POSTs
// that overlap a change, and the heartbeat loop.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <future>
#include <latch>

#include "engine/dispatch/dispatch_presence.h"
#include "engine/net/http_client.h"
#include "push_rig.h"
#include "support/scoped_env.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::Recorded;
using test::Response;

using Report = DispatchPresence::Report;

// One presence with the server, clock and report list it talks to. Members are destroyed in
// reverse order, so the presence goes before the things its config refers to.
struct PresenceRig {
  std::shared_ptr<DispatchPresence> make(const std::function<void(DispatchPresence::Config&)>& change = {}) {
    DispatchPresence::Config config;
    config.url = server.presenceURL();
    config.token = [token = server.token()](std::stop_token) { return std::optional<std::string>(token); };
    config.version = "1.2.3";
    config.deviceID = "dev-1";
    config.http = std::make_shared<CurlHTTPClient>(std::chrono::seconds(5));
    config.clock = clock;
    // The callback keeps a pointer to this rig, so the rig must not be copied or moved once a
    // presence exists.
    config.report = [this](Report report) { reports.add(report); };
    // Runs after the defaults are set, so a test can replace any of them, such as the version or
    // the HTTP client.
    if (change) change(config);
    // The rig keeps its own strong reference beside the one it returns. A test that wants the
    // presence gone has to drop both.
    presence = DispatchPresence::make(std::move(config));
    return presence;
  }
  ~PresenceRig() {
    // Stopping here sends the goodbye while the server member is still alive. The pointer is empty
    // if no presence was made or a test dropped it.
    if (presence) presence->stop();
  }

  // "event session" for each event received so far, from the `from`-th on.
  std::vector<std::string> sent(std::size_t from = 0) const {
    std::vector<std::string> out;
    const auto events = server.presenceEvents();
    for (std::size_t i = from; i < events.size(); ++i) {
      out.push_back(*events[i].find("event")->asString() + " " + *events[i].find("session_id")->asString());
    }
    return out;
  }
  // Needs at least one received event. The result is a temporary copy, so a pointer from find on
  // it is valid only within the same statement.
  JSONValue last() const { return server.presenceEvents().back(); }

  test::FakeDispatchServer server;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  Recorded<Report> reports;
  std::shared_ptr<DispatchPresence> presence;
};

JSONArray parsedSessions(const MCPToolAnswer& answer) {
  // The array is copied out because the parsed document that holds it is gone once this statement
  // ends.
  return *JSONValue::parse(answer.text).value().find("sessions")->asArray();
}

DispatchSession session(std::string id, std::string agent = "alpha") {
  // Filled by position: id, agent, workspace name, path hash, and two last texts, the fork origin
  // and the persona, left empty.
  return {std::move(id), std::move(agent), "", "", "", ""};
}

TEST(DispatchPresence, EachChangeOfSessionSendsItsEvents) {
  PresenceRig rig;
  auto presence = rig.make();
  // set posts its events before it returns, so the received list can be compared at once without
  // waiting.
  presence->set(session("A"));
  presence->set(session("A"));  // equal: nothing
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"heartbeat A"});
  EXPECT_EQ(presence->headers()->sessionID(), "A");

  presence->set(session("A", "beta"));  // another field: a fresh heartbeat, no goodbye
  EXPECT_EQ(rig.sent(1), std::vector<std::string>{"heartbeat A"});
  EXPECT_EQ(*rig.last().find("agent"), JSONValue("beta"));

  // Without a cause the two ids count as unrelated: the old session is ended first, then the new
  // one starts.
  presence->set(session("B"));  // a new id without a cause
  EXPECT_EQ(rig.sent(2), (std::vector<std::string>{"end A", "heartbeat B"}));
  // The rotation names the previous session itself, so no separate goodbye for B is sent.
  presence->set(session("C"), "compact");  // with a cause: only the rotation
  EXPECT_EQ(rig.sent(4), std::vector<std::string>{"rotate C"});
  EXPECT_EQ(*rig.last().find("previous_session_id"), JSONValue("B"));
  EXPECT_EQ(*rig.last().find("rotation_cause"), JSONValue("compact"));
  presence->set(session("C", "gamma"), "ignored");  // same id: a heartbeat whatever the cause
  EXPECT_EQ(rig.sent(5), std::vector<std::string>{"heartbeat C"});

  // This makes seven events: four heartbeats, one rotation and two goodbyes. The first five are
  // the ones that give a report, hence the count below.
  presence->stop();
  EXPECT_EQ(rig.sent(6), std::vector<std::string>{"end C"});
  EXPECT_EQ(presence->current(), std::nullopt);
  EXPECT_EQ(presence->headers()->sessionID(), std::nullopt);
  EXPECT_TRUE(presence->headers()->current().empty());
  // Heartbeats and the rotation are reported, goodbyes are not; the fake's unread count is 0.
  EXPECT_EQ(rig.reports.values(), std::vector<Report>(5, Report{true, 0}));
  // The service now lists none of them.
  EXPECT_FALSE(rig.server.service().isActive("quv-mac", "C"));
}

TEST(DispatchPresence, AForkIsAnnouncedOncePerSessionId) {
  PresenceRig rig;
  auto presence = rig.make();
  auto forked = [](std::string id) {
    DispatchSession s = session(std::move(id));
    s.forkedFrom = "origin";
    return s;
  };
  // Only presence of the field is tested, since the event it points into is a temporary.
  auto carriesFork = [&] { return rig.last().find("forked_from") != nullptr; };
  presence->set(forked("F1"));
  EXPECT_TRUE(carriesFork());
  presence->beat();
  EXPECT_FALSE(carriesFork());
  // A new id is announced anew, but a rotation does not carry the fork. It stays pending until the
  // next heartbeat, and the one after that is without it again.
  presence->set(forked("F2"), "fork");
  EXPECT_EQ(*rig.last().find("event"), JSONValue("rotate"));
  EXPECT_FALSE(carriesFork());
  presence->beat();
  EXPECT_TRUE(carriesFork());
  EXPECT_EQ(*rig.last().find("forked_from"), JSONValue("origin"));
  presence->beat();
  EXPECT_FALSE(carriesFork());
}

TEST(DispatchPresence, TheEventCarriesTheSessionAndTheDevice) {
  PresenceRig rig;
  const DispatchE2EPublicKeys keys{"suite-1", "kem", "sign"};
  // An empty version is sent as "dev", and a long one is cut to 64 characters.
  const struct {
    std::string version;
    std::string sent;
  } versions[] = {{"", "dev"}, {std::string(100, '7'), std::string(64, '7')}, {"2.0", "2.0"}};
  for (const auto& v : versions) {
    auto presence = rig.make([&](DispatchPresence::Config& c) {
      c.version = v.version;
      c.e2e = keys;
    });
    // The first three characters of the sent version give each round its own id: "S-dev", "S-777"
    // and "S-2.0".
    DispatchSession s{"S-" + v.sent.substr(0, 3), "alpha", "work", "abc123", "", "Upper"};
    presence->set(s);
    // Kept in a variable so that the pointers from the many find calls have something lasting to
    // point into.
    const JSONValue event = rig.last();
    EXPECT_EQ(*event.find("client_version"), JSONValue(v.sent));
    EXPECT_EQ(*event.find("schema_version"), JSONValue("1"));
    EXPECT_EQ(*event.find("client_kind"), JSONValue("quv-mac"));
    EXPECT_EQ(*event.find("device_id"), JSONValue("dev-1"));
    EXPECT_EQ(*event.find("mode"), JSONValue("interactive"));
    EXPECT_EQ(*event.find("capabilities"), JSONValue(JSONArray{"inbox"}));
    EXPECT_EQ(*event.find("workspace"), JSONValue(JSONObject{{"name", "work"}, {"path_hash", "abc123"}}));
    EXPECT_EQ(*event.find("e2e"), keys.json());
    EXPECT_EQ(event.find("persona"), nullptr);  // an upper-case persona is never sent
    // The test clock stands at its start time, so the timestamp is fixed.
    EXPECT_EQ(*event.find("sent_at"), JSONValue("2027-01-15T08:00:00Z"));
    // The heartbeat put the session among the active ones, its keys included.
    const auto listed = parsedSessions(rig.server.service().answer("quv-mac", s.id, "dispatch_sessions", JSONObject{}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(*listed[0].find("e2e"), keys.json());
    EXPECT_EQ(*listed[0].find("agent"), JSONValue("alpha"));
    EXPECT_EQ(*listed[0].find("workspace"), JSONValue("work"));
    EXPECT_EQ(*listed[0].find("device_id"), JSONValue("dev-1"));
    // The goodbye takes this session off the service's list; without it the next round would find
    // more than one.
    presence->stop();
  }
  // This is the goodbye of the last round. A presence POST names its session in the body, not in
  // the session header.
  const auto request = rig.server.http().requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + rig.server.token());
  EXPECT_FALSE(request.hasHeader("X-Dispatch-Session-Id"));
}

TEST(DispatchPresence, ARefusedPersonaIsNeverSentAgain) {
  PresenceRig rig;
  auto presence = rig.make();
  DispatchSession s = session("P");
  s.persona = "reviewer-2";
  // The script covers one POST; the ones after it get the fake's normal answer.
  rig.server.scriptPresence(Response::json(400, R"({"error":"unknown_persona"})"));
  // One call, two POSTs: the refused one, then at once the same heartbeat without the persona.
  presence->set(s);
  const auto events = rig.server.presenceEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].find("persona"), JSONValue("reviewer-2"));
  EXPECT_EQ(events[1].find("persona"), nullptr);
  presence->beat();
  // Changing another field makes a new session value with the persona still in it, and the refusal
  // has to survive that.
  s.agent = "other";
  presence->set(s);
  const auto all = rig.server.presenceEvents();
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].find("persona"), nullptr) << i;
  // Four POSTs but three reports: the refused attempt is not reported by itself, only the retry
  // that followed it.
  EXPECT_EQ(rig.reports.values(), std::vector<Report>(3, Report{true, 0}));
}

TEST(DispatchPresence, RetryAfterHoldsHeartbeatsButNotGoodbyes) {
  PresenceRig rig;
  auto presence = rig.make();
  Response busy = Response::json(429, "{}");
  busy.headers.emplace_back("Retry-After", "120");
  rig.server.scriptPresence(busy);
  presence->set(session("H"));
  EXPECT_EQ(rig.reports.values(), (std::vector<Report>{Report{false, std::nullopt}}));
  EXPECT_DOUBLE_EQ(presence->nextWait(), 120);
  // The loop sleeps until the hold ends; a heartbeat asked for meanwhile is not sent.
  ASSERT_TRUE(test::waitForSleepOf(*rig.clock, 120s));
  presence->beat();
  EXPECT_EQ(rig.server.presenceEvents().size(), 1u);
  // A rotation goes out in spite of the hold; only heartbeats wait for its end.
  presence->set(session("H2"), "compact");
  EXPECT_EQ(rig.sent(1), std::vector<std::string>{"rotate H2"});
  rig.clock->advance(120s);
  // Report 1 was the 429, report 2 the rotation, and report 3 is the heartbeat the loop sends when
  // the 120 seconds are over.
  ASSERT_TRUE(rig.reports.waitFor(3));
  EXPECT_EQ(rig.sent(2), std::vector<std::string>{"heartbeat H2"});
  ASSERT_TRUE(test::waitForSleepOf(*rig.clock, 20s));  // the hold is over: back to the interval

  Response longer = Response::json(429, "{}");
  longer.headers.emplace_back("Retry-After", "3600");
  rig.server.scriptPresence(longer);
  presence->beat();
  // A requested hold is capped at 300 seconds, so 3600 does not silence the presence for an hour.
  EXPECT_DOUBLE_EQ(presence->nextWait(), 300);
  rig.server.scriptPresence(Response::json(429, "{}"));  // no usable value: no hold beyond the last
  rig.clock->advance(300s);
  // Report 4 was the beat answered with 3600, and report 5 is the loop's heartbeat after the
  // capped hold. Its 429 has no Retry-After, so the wait falls back to the 20-second interval.
  ASSERT_TRUE(rig.reports.waitFor(5));
  EXPECT_DOUBLE_EQ(presence->nextWait(), 20);
}

TEST(DispatchPresence, ReportsTheServiceAnswer) {
  PresenceRig rig;
  auto presence = rig.make();
  presence->set(session("U"));
  // Success depends on the status alone: 200 counts even with an unreadable body, while 204 and
  // 500 do not. The unread count is passed on only with success and only as a whole number in a
  // JSON object, so 2.5, "3" and [3] give none.
  const struct {
    Response answer;
    Report report;
  } cases[] = {
      {Response::json(200, R"({"unread": 3})"), {true, 3}},
      {Response::json(200, R"({"unread": 2.5})"), {true, std::nullopt}},
      {Response::json(200, R"({"unread": "3"})"), {true, std::nullopt}},
      {Response::json(200, "[3]"), {true, std::nullopt}},
      {Response::text(200, "not json"), {true, std::nullopt}},
      {Response::text(200, "\xff"), {true, std::nullopt}},
      {Response{204, {}, {}}, {false, std::nullopt}},
      {Response::json(500, R"({"unread": 3})"), {false, std::nullopt}},
  };
  for (const auto& c : cases) {
    rig.server.scriptPresence(c.answer);
    const auto before = rig.reports.values().size();
    presence->beat();
    // beat also reports before it returns, exactly once for each answer.
    ASSERT_EQ(rig.reports.values().size(), before + 1);
    EXPECT_EQ(rig.reports.values().back(), c.report) << c.answer.status;
  }
}

// Holds the first POST until released, so that the test can change the session meanwhile.
class GatedHTTP final : public HTTPClient {
 public:
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop) const override {
    // The atomic exchange lets exactly one call into the gate; later calls pass straight through,
    // even while the first is held.
    if (!first_.exchange(true)) {
      entered.count_down();
      // This wait does not look at the stop token, so a test has to release the gate or the
      // sending thread never ends.
      release.wait();
    }
    return real_.send(request, stop);
  }
  // Mutable because send is const and still has to count the latches down.
  mutable std::latch entered{1};
  mutable std::latch release{1};

 private:
  mutable std::atomic<bool> first_{false};
  CurlHTTPClient real_{std::chrono::seconds(5)};
};

TEST(DispatchPresence, AChangeDuringAPostIsServedAndTheStaleReportDropped) {
  PresenceRig rig;
  auto http = std::make_shared<GatedHTTP>();
  auto presence = rig.make([&](DispatchPresence::Config& c) { c.http = http; });
  // Runs on its own thread because set stays inside the held POST until the gate opens.
  auto first = std::async(std::launch::async, [&] { presence->set(session("OLD")); });
  // Makes sure the heartbeat for OLD is the one held; otherwise NEW might reach the gate first and
  // block this thread.
  http->entered.wait();
  presence->set(session("NEW"));  // served while the first heartbeat waits
  EXPECT_EQ(presence->current()->id, "NEW");
  EXPECT_EQ(rig.sent(), (std::vector<std::string>{"end OLD", "heartbeat NEW"}));
  http->release.count_down();
  // Once set has returned, the late heartbeat has been received and its answer handled, so both
  // lists below are final.
  first.get();
  EXPECT_EQ(rig.sent(2), std::vector<std::string>{"heartbeat OLD"});
  EXPECT_EQ(rig.reports.values(), (std::vector<Report>{Report{true, 0}}));  // NEW's only
}

TEST(DispatchPresence, TheLoopBeatsEveryIntervalAndHoldsThePresenceWeakly) {
  PresenceRig rig;
  auto presence = rig.make();
  presence->set(session("L"));
  ASSERT_TRUE(test::waitForSleepOf(*rig.clock, 20s));
  rig.clock->advance(20s);
  ASSERT_TRUE(rig.reports.waitFor(2));
  // Asks for a second sleep of 20 seconds, so that the one before the advance is not taken for the
  // loop's return to waiting.
  ASSERT_TRUE(test::waitForSleepOf(*rig.clock, 20s, 2));
  EXPECT_EQ(rig.sent(), (std::vector<std::string>{"heartbeat L", "heartbeat L"}));

  // Dropped without a goodbye: the loop ends with it and nothing more is sent.
  std::weak_ptr<DispatchPresence> weak = presence;
  // With the test's and the rig's references gone the presence must expire at once, even though
  // its loop is asleep; a strong reference in the loop would keep it alive.
  presence.reset();
  rig.presence.reset();
  EXPECT_TRUE(weak.expired());
  // 60 seconds would be three more heartbeats if the loop were still running.
  rig.clock->advance(60s);
  EXPECT_EQ(rig.server.presenceEvents().size(), 2u);
}

TEST(DispatchPresence, TimestampsAreWholeUTCSecondsWhateverTheZoneAndLocale) {
  // Seoul is nine hours ahead of UTC, so a local-time result would show 17:00:00. The C library
  // has to be told to read the changed variable.
  test::ScopedEnv zone("TZ", "Asia/Seoul");
  ::tzset();
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ko_KR.UTF-8"), nullptr) << "scripts/setup generates the ko_KR.UTF-8 locale";
  // 999 milliseconds past the second must be cut off; rounding would give 08:00:01.
  const WallTime at = ManualClock::defaultStart + std::chrono::milliseconds(999);
  EXPECT_EQ(DispatchPresence::timestamp(at), "2027-01-15T08:00:00Z");
  EXPECT_EQ(DispatchPresence::timestamp(WallTime{std::chrono::seconds(0)}), "1970-01-01T00:00:00Z");
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace quv
