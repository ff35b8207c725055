// The device key and the call filters in the app model: sends refused while the key loads, sealed once it is
// there, delivered over the local bus to a session of this machine, a session the service calls inactive
// announced again, and the problems of the set-up (device id, dispatch names).
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "../dispatch_rig.h"
#include "app/model/dispatch/dispatch_texts.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/local_bus.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;
using ::testing::HasSubstr;

// Title and body are plain here; sealing is left to the code under test, which must not let either
// key through to the service.
JSONObject sendTo(const std::string& session, std::string title = "hello") {
  return JSONObject{{"kind", "request"},
                    {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", session}}},
                    {"title", std::move(title)},
                    {"body", "the body"}};
}

// Looks the tools up anew for each send, so it uses the MCP state of that moment. A failed lookup
// comes back as the same kind of error as a refused send, and the scope names the sending session.
DispatchResult<std::string> send(DispatchRig& rig, const std::string& from, const std::string& to) {
  auto tools = DispatchTools::find(*rig.mcp->mcp());
  if (!tools) return std::unexpected(tools.error());
  return tools->sendMessage(sendTo(to), MCPCallScope{from, {}});
}

TEST(DispatchKey, SendsWaitForTheKeyAndThenLeaveOnlySealed) {
  DispatchRig rig;
  // Held before the model is made, since making it starts the load.
  rig.keyLoads.hold();
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.make();
  // Waits for the endpoint first, so that the missing slots below can be put down to the key and
  // not to a set-up still under way.
  ASSERT_TRUE(pumpUntil([&] { return rig.d().presenceURL().has_value(); }));
  model.openSession(a);
  model.openSession(b);
  pumpTurns(20);
  EXPECT_TRUE(rig.d().presences().empty()) << "no slot while the key loads";
  EXPECT_FALSE(rig.d().hasPresenceMaker());

  // The refusal happens on this side: the error names the missing key, and the service records no
  // dispatch_send call.
  const auto refused = send(rig, a, b);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().describe(), HasSubstr("this device has no e2e key (the e2e key is not ready yet)"));
  EXPECT_TRUE(rig.server.service().calls("dispatch_send").empty());

  // startE2EKeys for the same device while it loads starts nothing.
  const std::string device = dispatch::deviceID(rig.t->env.paths.dataRoot).value();
  rig.d().startE2EKeys(device);
  rig.keyLoads.release();
  ASSERT_TRUE(pumpUntil([&] { return rig.d().presences().size() == 2 && model.dispatchChainIdle(); }))
      << "the slots appear once the key is there";
  // Covers both the load begun by the set-up and the startE2EKeys call made while it was held.
  EXPECT_EQ(rig.keyLoads.count(), 1);
  ASSERT_TRUE(rig.d().e2eKeys(device));
  // Keys are handed out just for the device id they were loaded for.
  EXPECT_FALSE(rig.d().e2eKeys("another-device"));
  rig.d().startE2EKeys(device);
  // A second load would need turns of the loop to show up, so the count is read after some have
  // run.
  pumpTurns(10);
  EXPECT_EQ(rig.keyLoads.count(), 1) << "one load per device id";
  const auto heartbeat = rig.events("heartbeat", a);
  ASSERT_FALSE(heartbeat.empty());
  EXPECT_TRUE(heartbeat.back().find("e2e")) << "presence publishes the device's keys";

  const auto sent = send(rig, a, b);
  ASSERT_TRUE(sent) << sent.error().describe();
  const auto calls = rig.server.service().calls("dispatch_send");
  ASSERT_EQ(calls.size(), 1u);
  // The sealed content travels under enc, and the plain keys are gone from the arguments
  // altogether.
  EXPECT_TRUE(calls[0].arguments.find("enc"));
  EXPECT_FALSE(calls[0].arguments.find("title"));
  EXPECT_FALSE(calls[0].arguments.find("body"));
}

// Stamps the session from the system clock, the same one the test's bus tools are given, and not
// from the model's manual clock.
BusSession busSession(const std::string& id, const std::string& device, const JSONValue& keys) {
  const std::string now = local_bus::stamp(Clock::system().now());
  return BusSession{"quv-mac", id, std::nullopt, {}, std::nullopt, "interactive", {"inbox"}, device, keys, now, now};
}

TEST(DispatchKey, ASendToASessionOfThisMachineGoesOverTheBus) {
  DispatchRig rig;
  const std::string runDir = (rig.t->home.path() / "run").string();
  auto tools = std::make_shared<LocalBusTools>(runDir, [] { return Clock::system().now(); });
  // Set before the model is made, so that its sends find these tools; the endpoint is attached to
  // them later.
  rig.busTools = tools;
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.makeRunning();
  rig.open({a});

  const std::string device = dispatch::deviceID(rig.t->env.paths.dataRoot).value();
  // e2eKeys gives nothing until the load has ended, so this has to come after makeRunning.
  const JSONValue keys = rig.d().e2eKeys(device)->publicKeys().json();
  BusEndpoint::Options options;
  options.runDir = runDir;
  options.clientKind = "quv-mac";
  options.tmpDir = rig.t->home.path().string();
  auto endpoint = BusEndpoint::make(std::move(options));
  // Sender and receiver are both on the bus with this device's id and public keys. The receiver
  // local-1 exists nowhere else, so a delivery can only have gone over the bus.
  endpoint->setSessions({busSession(a, device, keys), busSession("local-1", device, keys)});
  ASSERT_TRUE(endpoint->start());
  tools->attach(endpoint);

  const auto sent = send(rig, a, "local-1");
  EXPECT_TRUE(sent) << sent.error().describe();
  EXPECT_TRUE(rig.server.service().calls("dispatch_send").empty()) << "the service sees none";
  // Detached before it is stopped, so that the tools no longer point to an endpoint that has
  // ended.
  tools->attach(nullptr);
  endpoint->stop();
  model.closeSession(a);
}

// The service answers the inbox call with inactive_session, and the model must respond with one
// more heartbeat without the test moving the clock.
TEST(DispatchKey, AnInactiveSessionIsAnnouncedAgainAtOnce) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.makeRunning();
  rig.open({a});
  model.setSelectedID(a);
  const std::size_t before = rig.events("heartbeat", a).size();
  rig.server.service().script("dispatch_inbox",
                              {MCPToolAnswer{R"({"error":"inactive_session","message":"announce again"})", true}});
  bool done = false;
  // The lambda captures nothing and takes pointers instead: a coroutine keeps its parameters in
  // its frame, whereas captures stay in the lambda object.
  auto inbox = [](DispatchModel* d, bool* flag) -> QCoro::Task<> {
    (void)co_await d->loadInbox();
    *flag = true;
  };
  auto task = inbox(&rig.d(), &done);
  ASSERT_TRUE(pumpUntil([&] { return done && rig.events("heartbeat", a).size() == before + 1; }));
  // Further turns give a second announcement the chance to appear, so the count proves exactly
  // one.
  pumpTurns(10);
  EXPECT_EQ(rig.events("heartbeat", a).size(), before + 1);
}

TEST(DispatchProblems, ADeviceIdThatCannotBeWrittenIsShownAndTriedAgain) {
  DispatchRig rig;
  // Shared, so that the copy of the function held in the options sees the flag change later.
  auto failing = std::make_shared<bool>(true);
  rig.options.deviceID = [failing](const std::filesystem::path& root) -> std::expected<std::string, files::FileError> {
    if (*failing) return std::unexpected(files::FileError{EACCES, root / "device-id", "open: Permission denied"});
    return dispatch::deviceID(root);
  };
  AppModel& model = rig.make();
  const std::string expected = std::string(dispatch_texts::noDeviceID) + "open: Permission denied (" +
                               (rig.t->env.paths.dataRoot / "device-id").string() + ")";
  ASSERT_TRUE(pumpUntil([&] { return *rig.d().dispatchProblem == expected; }));
  // The endpoint is known, but without a device id there is nothing to make presence clients with.
  EXPECT_FALSE(rig.d().hasPresenceMaker());
  EXPECT_TRUE(rig.d().presenceURL());

  *failing = false;
  // A settings change runs the dispatch set-up again, which asks for the device id once more.
  model.settingsChanged();
  ASSERT_TRUE(pumpUntil([&] { return rig.d().hasPresenceMaker(); })) << "the next set-up tries again";
}

TEST(DispatchProblems, DispatchNamesOfAWrongTypeAreShownUnlessAnMCPProblemIs) {
  DispatchRig rig;
  // The number 5 is not a text. The problem has to name the key, and the names stay at their
  // defaults.
  rig.writeSettings(R"({"session_remote": true, "dispatch_agent": 5})");
  rig.make();
  ASSERT_TRUE(*rig.d().dispatchProblem);
  EXPECT_THAT(**rig.d().dispatchProblem, HasSubstr("dispatch_agent"));
  EXPECT_EQ(rig.d().dispatchNameSettings(), DispatchModel::NameSettings());

  // An MCP problem takes precedence: the dispatch problem is cleared although the settings are
  // still wrong.
  rig.mcp->error = "mcp_servers is broken";
  rig.d().readDispatchNames();
  EXPECT_FALSE(*rig.d().dispatchProblem);

  // With the file corrected and the MCP problem gone, the next read takes both names and reports
  // nothing.
  rig.writeSettings(R"({"session_remote": true, "dispatch_agent": "bot", "dispatch_workspace": "ws"})");
  rig.mcp->error.reset();
  rig.d().readDispatchNames();
  EXPECT_FALSE(*rig.d().dispatchProblem);
  EXPECT_EQ(rig.d().dispatchNameSettings(), (DispatchModel::NameSettings{"bot", "ws"}));
}

}  // namespace
}  // namespace quv::app
