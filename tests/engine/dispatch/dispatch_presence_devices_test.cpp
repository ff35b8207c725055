// Two installations present on the fake dispatch service with their push streams: a group send from one reaches
// the other's push stream described by the event, is read through the call filter, and shows in the unread
// count of a heartbeat; stopping both sends both goodbyes and leaves nothing running.
#include <gtest/gtest.h>

#include <thread>

#include "dispatch_rig.h"
#include "engine/base/wait_at_most.h"
#include "engine/dispatch/dispatch_presence.h"
#include "engine/net/http_client.h"
#include "push_rig.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::Device;
using test::Recorded;
using Report = DispatchPresence::Report;

struct Present {
  Present(test::FakeDispatchServer& server, Device& device, const JSONValue& keys, std::shared_ptr<Clock> clock) {
    DispatchPresence::Config config;
    config.url = server.presenceURL();
    config.token = [token = server.token()](std::stop_token) { return std::optional<std::string>(token); };
    config.version = "1.0";
    config.deviceID = device.deviceID;
    config.e2e = DispatchE2EPublicKeys::fromJSON(&keys);
    config.headers = device.headers;
    config.http = std::make_shared<CurlHTTPClient>(std::chrono::seconds(5));
    config.clock = std::move(clock);
    config.onPush = [this](const std::string& id) { pushed.add(id); };
    config.onDescribed = [this](const DispatchMessage& message) { described.add(message); };
    config.report = [this](Report report) { reports.add(report); };
    presence = DispatchPresence::make(std::move(config));
  }

  Recorded<std::string> pushed;
  Recorded<DispatchMessage> described;
  Recorded<Report> reports;
  std::shared_ptr<DispatchPresence> presence;
};

TEST(DispatchPresenceDevices, AGroupSendArrivesThroughThePushStream) {
  test::FakeDispatchServer server;
  Device a(server, "SA");
  Device b(server, "SB");
  const JSONValue keysA = a.loadKeys();
  const JSONValue keysB = b.loadKeys();
  server.service().addWorkgroup("g1", {{"lead", "quv-mac", "SA", ""}, {"helper", "quv-mac", "SB", ""}});
  std::vector<std::weak_ptr<DispatchPush>> pushes;
  std::vector<std::weak_ptr<DispatchPresence>> presences;

  // A waiting clock that nobody advances: no heartbeat, silence or head limit fires by itself.
  auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  {
    Present presentA(server, a, keysA, clock);
    Present presentB(server, b, keysB, clock);
    EXPECT_NE(presentA.presence->pushStream(), nullptr);
    presentA.presence->set(DispatchSession{"SA", "lead-agent", "", "", "", ""});
    presentB.presence->set(DispatchSession{"SB", "helper-agent", "", "", "", ""});
    ASSERT_TRUE(server.waitForStreamsOpened(2));
    // The streams speak for the presences' sessions.
    for (const auto& request : server.http().requests()) {
      if (request.target == "/v1/push") {
        EXPECT_TRUE(request.header("X-Dispatch-Session-Id") == "SA" || request.header("X-Dispatch-Session-Id") == "SB");
      }
    }
    EXPECT_EQ(*server.presenceEvents()[0].find("capabilities"), JSONValue(JSONArray{"inbox", "push"}));

    auto groups = a.tools().workgroups();
    ASSERT_TRUE(groups) << groups.error().describe();
    ASSERT_EQ(groups->size(), 1u);
    auto sent = a.tools().send(groups->front(), std::nullopt, "Build the release", "tag, build, upload");
    ASSERT_TRUE(sent) << sent.error().describe();

    ASSERT_TRUE(presentB.described.waitFor(1));
    const DispatchMessage announced = presentB.described.values().front();
    EXPECT_EQ(announced.title, "");
    EXPECT_EQ(announced.body, "");
    EXPECT_EQ(announced.from.sessionID, "SA");
    EXPECT_EQ(announced.e2e, "verified");  // the service's word, until read through the filter
    EXPECT_TRUE(presentA.described.values().empty());
    EXPECT_TRUE(presentB.pushed.values().empty());

    presentB.presence->beat();
    EXPECT_EQ(presentB.reports.values().back(), (Report{true, 1}));

    auto read = b.tools().read(announced.id);
    ASSERT_TRUE(read) << read.error().describe();
    EXPECT_EQ(read->title, "Build the release");
    EXPECT_EQ(read->body, "tag, build, upload");
    EXPECT_EQ(read->e2e, "verified");
    presentB.presence->beat();
    EXPECT_EQ(presentB.reports.values().back(), (Report{true, 0}));

    // Both stop together, bounded on a clock that never runs out: the wait ends only with the work.
    ManualClock quitClock(ManualClock::Sleeps::wait);
    waitAtMost(
        std::chrono::duration<double>(dispatch::endWithin).count(),
        [&] {
          std::thread other([&] { presentA.presence->stop(); });
          presentB.presence->stop();
          other.join();
        },
        quitClock);
    std::vector<std::string> ends;
    for (const JSONValue& event : server.presenceEvents()) {
      if (*event.find("event") == JSONValue("end")) ends.push_back(*event.find("session_id")->asString());
    }
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"SA", "SB"}));
    EXPECT_EQ(a.headers->sessionID(), std::nullopt);
    for (Present* present : {&presentA, &presentB}) {
      EXPECT_FALSE(present->presence->pushStream()->isRunning());
      pushes.push_back(present->presence->pushStream());
      presences.push_back(present->presence);
    }
  }
  // Nothing holds them any more: neither a heartbeat loop nor a push loop, watch or connection is left.
  for (const auto& push : pushes) EXPECT_TRUE(push.expired());
  for (const auto& presence : presences) EXPECT_TRUE(presence.expired());
}

}  // namespace
}  // namespace quv
