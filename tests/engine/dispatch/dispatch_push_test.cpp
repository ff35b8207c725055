// The push stream against the fake dispatch server under a waiting test clock: its waits between attempts,
// the silence watch, delivery once per id, restarts, and the event mappers and endpoints.
#include <gtest/gtest.h>

#include "push_rig.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::PushRig;
using test::Response;
using test::waitForSleepOf;

// Omitting the second argument sends no Retry-After header at all, a case the 429 rows below need
// to tell apart from one with a value.
Response failing(int status, std::optional<std::string> retryAfter = std::nullopt) {
  Response response = Response::json(status, R"({"error":"scripted"})");
  if (retryAfter) response.headers.emplace_back("Retry-After", *retryAfter);
  return response;
}

// Steps the clock through the waits the loop takes, one at a time, and gives them in order.
std::vector<Duration> stepThrough(PushRig& rig, const std::vector<Duration>& waits) {
  // Only the number of entries in waits matters here. The values are compared by the caller, so a
  // wrong wait shows up as a list mismatch rather than a hang.
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // rig.stepped counts the waits already passed and lives in the rig, so a second call carries
    // on where the first ended. The loop polls in 5 ms slices of real time, for at most 10 s,
    // until one more wait is recorded.
    while (test::backOffs(*rig.clock).size() <= rig.stepped && std::chrono::steady_clock::now() < deadline) {
      rig.clock->waitForSleeps(rig.clock->sleepCalls() + 1, 5ms);
    }
    const auto taken = test::backOffs(*rig.clock);
    // A missing wait is a plain failure and ends the loop, so the caller still gets the shorter
    // list to compare and the index below stays within range.
    if (taken.size() <= rig.stepped) {
      ADD_FAILURE() << "no wait number " << rig.stepped + 1;
      break;
    }
    EXPECT_TRUE(rig.clock->waitForSleeps(rig.clock->sleepCalls()));
    // Moves the clock by exactly the wait the loop asked for, then counts it, so the next pass
    // looks for a later one.
    rig.clock->advance(taken[rig.stepped++]);
  }
  // Gives the waits since the rig began, not only those of this call.
  return test::backOffs(*rig.clock);
}

TEST(DispatchPush, FailuresBackOffAndTheServiceWaitsAreHonoured) {
  PushRig rig;
  // Quick failures double the wait up to 30 s; a 503's Retry-After is not a wait of the service's.
  for (int i = 0; i < 7; ++i) rig.server.scriptPush(failing(503, i == 2 ? std::optional<std::string>("7") : std::nullopt));
  rig.make()->start();
  // Doubling 16 s would give 32 s, which the limit cuts to 30 s, where it stays. The third entry
  // is 4 s although that answer said 7.
  const std::vector<Duration> backOff{1s, 2s, 4s, 8s, 16s, 30s, 30s};
  EXPECT_EQ(stepThrough(rig, backOff), backOff);
  // Each failed attempt reports its HTTP status once.
  EXPECT_EQ(rig.statuses.values(), std::vector<int>(7, 503));
  rig.push->stop();

  PushRig second;
  // The order matters: the four answers that must not touch the back-off come before the ones that
  // use it, so the waits show whether it moved.
  for (auto& response : {failing(404), failing(405), failing(409), failing(429, "120"), failing(429), failing(429, "3600"),
                         failing(401)}) {
    second.server.scriptPush(response);
  }
  second.make()->start();
  // 404, 405, 409 and a 429 with its wait leave the back-off where it was.
  const std::vector<Duration> waits{300s, 300s, 20s, 120s, 1s, 300s, 2s};
  EXPECT_EQ(stepThrough(second, waits), waits);
  EXPECT_EQ(second.statuses.values(), (std::vector<int>{404, 405, 409, 429, 429, 429, 401}));
  // Every attempt so far has ended, so the count of ends matches the seven statuses.
  EXPECT_EQ(second.push->ends(), 7);
}

TEST(DispatchPush, AStreamThatLivedLongReopensAfterTheShortestWait) {
  PushRig rig;
  // Two failures bring the back-off to where the next wait would be 4 s. The third attempt finds
  // no scripted answer and opens a stream.
  rig.server.scriptPush(failing(503));
  rig.server.scriptPush(failing(503));
  rig.make()->start();
  EXPECT_EQ(stepThrough(rig, {1s, 2s}), (std::vector<Duration>{1s, 2s}));
  ASSERT_TRUE(rig.server.waitForStreams(1));
  // The silence watch must already be sleeping before the clock moves, or the 40 s would not count
  // against its 45 s.
  ASSERT_TRUE(waitForSleepOf(*rig.clock, 45s));
  EXPECT_TRUE(rig.push->isConnected());
  // 40 s stays below the 45 s of the silence watch, so it is the cut that ends the stream and not
  // the watch.
  rig.clock->advance(40s);
  rig.server.cutStreams();
  ASSERT_TRUE(rig.statuses.waitFor(3));
  // A stream that opened and later ended reports the 200 it was opened with.
  EXPECT_EQ(rig.statuses.values().back(), 200);
  // Open 40 s: back to 1 s instead of 4 s, and the doubling starts again.
  rig.server.scriptPush(failing(500));
  // The list holds all four waits since the start. The 45 s sleep of the silence watch is not
  // among them, because backOffs leaves it out.
  EXPECT_EQ(stepThrough(rig, {1s, 2s}), (std::vector<Duration>{1s, 2s, 1s, 2s}));
}

TEST(DispatchPush, AnEventCutInHalfIsDeliveredOnceAfterReconnecting) {
  PushRig rig;
  rig.make()->start();
  ASSERT_TRUE(rig.server.waitForStreams(1));
  const std::string event = test::workgroupEvent("m1");
  // In an event stream the empty line completes an event. Without the last newline the event stays
  // unfinished when the connection goes, and must be dropped.
  rig.server.pushRaw(event.substr(0, event.size() - 1));  // all but the empty line
  rig.server.cutStreams();
  ASSERT_TRUE(rig.statuses.waitFor(1));
  // Checked after the status has arrived, when the first stream is known to be over and nothing
  // more can come from it.
  EXPECT_TRUE(rig.pushed.values().empty());
  ASSERT_TRUE(waitForSleepOf(*rig.clock, 1s));
  rig.clock->advance(1s);
  ASSERT_TRUE(rig.server.waitForStreamsOpened(2));
  // The same event twice in one write: the first copy is delivered because the half event did not
  // mark m1 as seen, and the second is dropped as a repeat.
  rig.server.pushRaw(event + event);
  // m2 comes after the repeat on the same stream, so once it is delivered the repeat has been
  // dealt with and the exact list can be checked.
  rig.server.pushRaw(test::workgroupEvent("m2"));
  ASSERT_TRUE(rig.pushed.waitFor(2));
  EXPECT_EQ(rig.pushed.values(), (std::vector<std::string>{"m1", "m2"}));

  // The request: the event stream, the token and the session headers.
  const auto request = rig.server.http().requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/v1/push");
  EXPECT_EQ(request.header("Accept"), "text/event-stream");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + rig.server.token());
  EXPECT_EQ(request.header("X-Dispatch-Session-Id"), "S1");
}

TEST(DispatchPush, ASilentStreamIsClosedAndAnyLineKeepsItOpen) {
  PushRig rig;
  rig.make()->start();
  ASSERT_TRUE(rig.server.waitForStreams(1));
  ASSERT_TRUE(waitForSleepOf(*rig.clock, 45s));
  // 30 s of the 45 s are used up, so without a line the stream would have 15 s left.
  rig.clock->advance(30s);
  // A comment, then an event whose callback shows both lines were read.
  rig.server.pushRaw(": keep-alive\nevent: message.expired\ndata: {\"id\":\"x\"}\n\n");
  ASSERT_TRUE(rig.expired.waitFor(1));
  rig.clock->advance(20s);  // 50 s since opening, 20 s since the last line
  // The watch wakes at 45 s, or later, and finds a line read at 30 s. At 50 s the silence is 20 s
  // old, so it sleeps again for the remaining 45 - 20 = 25 s.
  ASSERT_TRUE(waitForSleepOf(*rig.clock, 25s));
  EXPECT_TRUE(rig.push->isConnected());
  EXPECT_TRUE(rig.statuses.values().empty());
  rig.clock->advance(25s);
  // These 25 s complete 45 s without a line, and the stream ends.
  ASSERT_TRUE(rig.statuses.waitFor(1));
  EXPECT_EQ(rig.statuses.values(), std::vector<int>{200});
  // The server cut nothing here: the client itself closes the first connection, index 0.
  EXPECT_TRUE(rig.server.http().waitForClientClose(0));
}

TEST(DispatchPush, EachIdOnceAmongTheLast256UntilARestart) {
  PushRig rig;
  rig.make()->start();
  ASSERT_TRUE(rig.server.waitForStreams(1));
  std::string burst;
  // 257 different ids are one more than is remembered, so m257 pushes out m1 and leaves m2 as the
  // oldest.
  for (int i = 1; i <= 257; ++i) burst += test::workgroupEvent("m" + std::to_string(i));
  burst += test::workgroupEvent("m2");  // still seen
  burst += test::workgroupEvent("m1");  // evicted by the 257th: new again
  // Expired ids are not filtered for repeats, so m1 comes through twice. The two events also mark
  // the end of the burst: once both are in, everything before them has been read.
  burst += "event: message.expired\ndata: {\"id\":\"m1\"}\n\nevent: message.expired\ndata: {\"id\":\"m1\"}\n\n";
  rig.server.pushRaw(burst);
  ASSERT_TRUE(rig.expired.waitFor(2));
  auto pushed = rig.pushed.values();
  // 257 first deliveries and the second m1 make 258. The repeated m2 adds none.
  ASSERT_EQ(pushed.size(), 258u);
  EXPECT_EQ(pushed.back(), "m1");
  EXPECT_EQ(rig.expired.values(), (std::vector<std::string>{"m1", "m1"}));

  // A restart reconnects at once, reports the ended stream and forgets what was seen.
  const auto sleepsBefore = test::backOffs(*rig.clock).size();
  rig.push->restart();
  ASSERT_TRUE(rig.statuses.waitFor(1));
  EXPECT_EQ(rig.statuses.values(), std::vector<int>{200});
  ASSERT_TRUE(rig.server.waitForStreamsOpened(2));
  rig.server.pushRaw(test::workgroupEvent("m2"));
  ASSERT_TRUE(rig.pushed.waitFor(259));
  EXPECT_EQ(rig.pushed.values().back(), "m2");
  EXPECT_EQ(test::backOffs(*rig.clock).size(), sleepsBefore);
}

TEST(DispatchPush, AnEndedSessionEndsTheStreamAndTheLoopReconnects) {
  PushRig rig;
  rig.make()->start();
  ASSERT_TRUE(rig.server.waitForStreams(1));
  // Both events go out in one write, so the second is at hand when the first ends the stream.
  rig.server.pushRaw("event: session.replaced\ndata: {}\n\n" + test::workgroupEvent("after-end"));
  ASSERT_TRUE(rig.statuses.waitFor(1));
  EXPECT_EQ(rig.statuses.values(), std::vector<int>{200});
  EXPECT_TRUE(rig.pushed.values().empty());  // the rest of that stream is not read
  EXPECT_TRUE(rig.push->isRunning());
  // Unlike a restart, an end announced by the service goes through the back-off, here its first
  // step of 1 s.
  ASSERT_TRUE(waitForSleepOf(*rig.clock, 1s));
  rig.clock->advance(1s);
  ASSERT_TRUE(rig.server.waitForStreamsOpened(2));
  EXPECT_TRUE(rig.push->isRunning());
  rig.push->stop();
  // Only stop() ends the loop. An ended session left isRunning true, both during the wait and
  // after it.
  EXPECT_FALSE(rig.push->isRunning());
  EXPECT_FALSE(rig.push->isConnected());
}

TEST(DispatchPush, StopAndRestartFromACallbackDoNotWaitForThemselves) {
  PushRig rig;
  DispatchPush::Config config;
  // The callback has to exist before the push does, so it reaches the push through this pointer,
  // which is filled in after make. Both self and seen are captured by reference and declared
  // before push, so they outlive the local owner.
  std::weak_ptr<DispatchPush> self;
  test::Recorded<std::string> seen;
  config.url = rig.server.http().url("/v1/push");
  config.token = [token = rig.server.token()](std::stop_token) { return std::optional<std::string>(token); };
  config.headers = [] { return HTTPHeaderFields{{"X-Dispatch-Client-Kind", "quv-mac"}, {"X-Dispatch-Session-Id", "S1"}}; };
  config.opener = push_connection::opener(rig.clock);
  config.clock = rig.clock;
  config.onPush = [&](const std::string& id) {
    seen.add(id);
    // The id picks the call: "restart" restarts and any other id stops. Either call runs inside
    // the callback that is still delivering, so waiting for that delivery to finish would block
    // forever.
    if (auto push = self.lock()) id == "restart" ? push->restart() : push->stop();
  };
  auto push = DispatchPush::make(std::move(config));
  self = push;
  push->start();
  ASSERT_TRUE(rig.server.waitForStreams(1));
  rig.server.pushRaw(test::workgroupEvent("restart"));
  ASSERT_TRUE(rig.server.waitForStreamsOpened(2));
  rig.server.pushRaw(test::workgroupEvent("stop"));
  ASSERT_TRUE(seen.waitFor(2));
  // stop() was called from the callback, so the loop may still be winding down. This polls for up
  // to 10 s of real time.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (push->isRunning() && std::chrono::steady_clock::now() < deadline) rig.clock->waitForSleeps(1, 5ms);
  EXPECT_FALSE(push->isRunning());
  EXPECT_TRUE(rig.server.http().waitForClientClose(1));
}

TEST(DispatchPushMappers, DeviceAndOrchestratorEvents) {
  const std::string group = R"("to":{"kind":"workgroup","workgroup_id":"g1"})";
  const std::string member = R"("to":{"kind":"workgroup_member","workgroup_id":"g1","alias":"b"})";
  const std::string marked = R"("extensions":{"execution":{"auto":true,"workgroup_id":"g1","hop":0}})";
  // Each event goes through both mappers. The session events end either stream, the message events
  // count for the device only, and the "orch." event for the orchestrator only. Broken JSON, a
  // missing or empty id and an address other than a workgroup give nothing instead of an error.
  const struct {
    std::string event;
    std::string data;
    PushAction device;
    PushAction orchestrator;
  } cases[] = {
      {"message.created", "{\"id\":\"m1\"," + group + "}", PushAction::messageID("m1"), PushAction::nothing()},
      {"message.created", "{\"id\":\"m1\"," + member + "}", PushAction::messageID("m1"), PushAction::nothing()},
      {"message.created", R"({"id":"m1","to":{"kind":"session","session_id":"S"}})", PushAction::nothing(), {}},
      {"message.created", R"({"id":"m1"})", PushAction::nothing(), {}},
      {"message.created", R"({"id":"m1","to":{"kind":7}})", PushAction::nothing(), {}},
      {"message.created", "{\"id\":\"\"," + group + "}", PushAction::nothing(), {}},
      {"message.created", "not json", PushAction::nothing(), {}},
      {"message.expired", R"({"id":"m9"})", PushAction::expiredID("m9"), PushAction::nothing()},
      {"message.expired", R"({"id":9})", PushAction::nothing(), {}},
      {"session.ended", "", PushAction::ended(), PushAction::ended()},
      {"session.replaced", "{}", PushAction::ended(), PushAction::ended()},
      {"orch.message.created", R"({"id":"o1"})", PushAction::nothing(), PushAction::messageID("o1")},
      {"orch.message.created", R"({"id":""})", PushAction::nothing(), PushAction::nothing()},
      {"", "", PushAction::nothing(), PushAction::nothing()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(push_events::action(c.event, c.data), c.device) << c.event << " " << c.data;
    EXPECT_EQ(push_events::orchAction(c.event, c.data), c.orchestrator) << c.event << " " << c.data;
  }

  // A marked workgroup message is described by the event, without its content; "verified" is the service's word.
  const std::string described = "{\"id\":\"m2\",\"kind\":\"request\",\"title\":\"t\",\"body\":\"b\"," + group + "," +
                                marked + R"(,"from":{"client_kind":"quv-mac","session_id":"SA"},"e2e":{"suite":"s1"}})";
  const PushAction action = push_events::action("message.created", described);
  // Must stop the test on a mismatch, since the lines below dereference the message.
  ASSERT_EQ(action.kind, PushAction::Kind::described);
  EXPECT_EQ(action.message->id, "m2");
  EXPECT_EQ(action.message->title, "");
  EXPECT_EQ(action.message->body, "");
  EXPECT_EQ(action.message->from.sessionID, "SA");
  EXPECT_EQ(action.message->e2e, "verified");
  EXPECT_EQ(action.message->toWorkgroupID, "g1");
  // "verified" needs a suite that is not empty. With "" the description is still given, but its
  // mark stays empty.
  EXPECT_EQ(push_events::metadata("{\"id\":\"m2\"," + group + "," + marked + R"(,"e2e":{"suite":""}})")->e2e, "");
  EXPECT_EQ(push_events::metadata("{\"id\":\"m2\"," + group + R"(,"extensions":{}})"), std::nullopt);
  // The title is never passed on, yet one of the wrong type still makes the whole description
  // fail. The line before fails for want of the execution mark.
  EXPECT_EQ(push_events::metadata("{\"id\":\"m2\"," + marked + R"(,"title":7})"), std::nullopt);
}

TEST(DispatchPushMappers, StreamEndpointsBesideThePresenceEndpoint) {
  // A path ending in /v1/presence has that part replaced, and its query and fragment are dropped.
  // Any other path is taken as a base, so /api becomes /api/v1/push. Text that is no URL gives
  // nothing.
  const struct {
    std::string presence;
    std::optional<std::string> device;
    std::optional<std::string> orchestrator;
  } cases[] = {
      {"https://d.example/v1/presence", "https://d.example/v1/push", "https://d.example/v1/orch/push"},
      {"https://d.example/base/v1/presence?x=1#f", "https://d.example/base/v1/push",
       "https://d.example/base/v1/orch/push"},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api/v1/push", "http://127.0.0.1:8080/api/v1/orch/push"},
      {"not a url", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(push_events::pushURL(c.presence), c.device) << c.presence;
    EXPECT_EQ(push_events::orchPushURL(c.presence), c.orchestrator) << c.presence;
  }
}

}  // namespace
}  // namespace quv
