// The look at the service's sent messages, made by a dispatch presence against the scripted HTTP server under a
// manual clock: what it asks for and with which headers, how the answers change the tracker, the Retry-After hold
// it shares with the heartbeats, and the answers that change nothing.
#include "engine/workgroups/workgroup_look.h"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/net/http_client.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using State = WorkgroupSent::State;
using test::Response;

// Forwards to curl and keeps each request as it was handed over.
class RecordingClient final : public HTTPClient {
 public:
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop) const override {
    {
      std::lock_guard guard(lock);
      requests.push_back(request);
    }
    return curl.send(request, stop);
  }
  CurlHTTPClient curl{std::chrono::seconds(5)};
  mutable std::mutex lock;
  mutable std::vector<HTTPRequest> requests;
};

struct LookRig {
  explicit LookRig(std::string url = {}) {
    DispatchPresence::Config config;
    config.url = url.empty() ? server.url("/v1/presence") : url;
    config.token = [](std::stop_token) { return std::optional<std::string>("tok-1"); };
    config.http = http;
    config.clock = clock;
    presence = DispatchPresence::make(std::move(config));
    sent.add("a", "dev", clock->now());
  }
  void look(double every = 60) { workgroup_look::look(*presence, sent, "S1", every); }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.target);
    return out;
  }

  test::HTTPServer server;
  std::shared_ptr<RecordingClient> http = std::make_shared<RecordingClient>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<DispatchPresence> presence;
  WorkgroupSent sent{clock};
};

TEST(WorkgroupLook, AsksForExpiredOnceThenForOldUnreadOnes) {
  LookRig rig;
  rig.server.respond(Response::json(200, R"({"messages":[]})"));
  rig.look();
  ASSERT_EQ(rig.server.requestCount(), 1u);
  const auto request = rig.server.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/v1/messages/sent?state=expired&limit=50");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(request.header("X-Dispatch-Client-Kind"), "quv-mac");
  EXPECT_EQ(request.header("X-Dispatch-Session-Id"), "S1");
  EXPECT_EQ(rig.http->requests[0].timeout, std::chrono::duration<double>(5));

  // Nothing old yet and no push connection ended: no look at all.
  rig.look();
  EXPECT_EQ(rig.server.requestCount(), 1u);

  rig.clock->advance(301s);
  rig.server.respond(Response::json(200, R"({"messages":[{"id":"a"},{"id":""},{"x":1},"b"]})"));
  rig.look();
  EXPECT_EQ(rig.targets().back(), "/v1/messages/sent?state=unread&older_than=300&limit=50");
  EXPECT_EQ(rig.sent.by().at("dev").unread, 1);

  // Without a push stream, expired requests are never asked for again; a longer loop waits longer.
  rig.look(7200);
  EXPECT_EQ(rig.server.requestCount(), 2u);
  rig.clock->advance(1500s);
  rig.server.respond(Response::json(200, R"({"messages":[]})"));
  rig.look(7200);
  EXPECT_EQ(rig.targets().back(), "/v1/messages/sent?state=unread&older_than=1800&limit=50");
  EXPECT_EQ(rig.sent.by().at("dev").unread, 0);
}

TEST(WorkgroupLook, ATooManyRequestsAnswerHoldsTheNextLooks) {
  LookRig rig;
  Response busy = Response::json(429, "{}");
  busy.headers.emplace_back("Retry-After", "120");
  rig.server.respond(busy);
  rig.look();
  EXPECT_EQ(rig.presence->heldUntil(), rig.clock->now() + 120s);
  EXPECT_GE(rig.presence->nextWait(), 120);  // the heartbeats wait for it too
  rig.clock->advance(119s);
  rig.look();
  EXPECT_EQ(rig.server.requestCount(), 1u);
  rig.clock->advance(2s);
  rig.server.respond(Response::json(200, "{}"));
  rig.look();
  EXPECT_EQ(rig.server.requestCount(), 2u);
  EXPECT_EQ(rig.targets().back(), "/v1/messages/sent?state=expired&limit=50");  // the 429 taught nothing
}

TEST(WorkgroupLook, NotFoundStopsLookingForGood) {
  LookRig rig;
  rig.server.respond(Response::json(404, "{}"));
  rig.look();
  EXPECT_TRUE(rig.sent.isOff());
  rig.clock->advance(3600s);
  rig.look();
  EXPECT_EQ(rig.server.requestCount(), 1u);
}

TEST(WorkgroupLook, UnreadableAnswersAndFailedRequestsChangeNothing) {
  LookRig rig;
  rig.server.respond(Response::text(200, "\xff\xfe{}", "application/json"));
  rig.server.respond(Response::json(200, "not json"));
  rig.server.respond(Response::json(500, "{}"));
  for (int i = 0; i < 3; ++i) rig.look();
  EXPECT_EQ(rig.targets(), std::vector<std::string>(3, "/v1/messages/sent?state=expired&limit=50"));
  EXPECT_FALSE(rig.sent.isOff());

  // A refused connection.
  std::string closed;
  {
    test::HTTPServer gone;
    closed = gone.url("/v1/presence");
  }
  LookRig refused(closed);
  refused.look();
  EXPECT_EQ(refused.sent.plan(60, 0), (WorkgroupSent::Look{State::expired, 300}));
  EXPECT_EQ(refused.http->requests.size(), 1u);

  // A complete answer that is no list counts as an empty one.
  rig.server.respond(Response::json(200, "[1]"));
  rig.look();
  EXPECT_FALSE(rig.sent.plan(60, 0));
}

}  // namespace
}  // namespace quv
