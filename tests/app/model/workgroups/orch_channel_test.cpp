// The orchestrator channel of an orchestrator session over the fake dispatch service: registration (with the
// led workgroup found, its delays and its notices told once), the push stream (403, a new dispatch id), the
// inbox looked at only while the stream is down or requests wait, the end when the tab closes or the app
// quits, and a folder without a product.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/model/workgroups/coordination_texts.h"
#include "engine/foundation/tool_context.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_tool.h"
#include "orch_rig.h"
#include "support/http_server.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

// The product name comes from the origin's repository name, not from the folder: in the test with
// folder "app" and origin ".../My_App.git" the product becomes "my_app". This origin therefore
// yields "alpha".
constexpr std::string_view alphaOrigin = "https://git.example.test/acme/alpha.git";

// Awaits one registration attempt of a state outside the loop and keeps its answer.
QCoro::Task<> registerOnce(app::LoopsModel* loops, std::shared_ptr<app::OrchState> state,
                           std::optional<std::optional<double>>* out) {
  *out = co_await loops->orchRegister(std::move(state));
}

// Runs one attempt to its end on the test's event loop. The outer optional is empty while no
// answer has come. The inner one holds the seconds to wait before the next try, and is empty once
// registered: 30.0 means try again in half a minute, an empty inner value means done.
std::optional<std::optional<double>> attempt(OrchRig& r, const std::shared_ptr<app::OrchState>& state) {
  std::optional<std::optional<double>> out;
  registerOnce(r.loops, state, &out);
  EXPECT_TRUE(pumpUntil([&] { return out.has_value(); }));
  return out;
}

// A state built by hand and not started through orchStart, so the test decides when each attempt
// happens. The product is filled in here because no start has worked it out. An empty group makes
// the attempt look for the led workgroup, unless the state is solo.
std::shared_ptr<app::OrchState> looseState(const std::string& id, std::string group = {}, bool solo = false) {
  auto state = std::make_shared<app::OrchState>(id, std::move(group));
  state->product = "alpha";
  state->solo = solo;
  return state;
}

TEST(OrchChannel, RegistersOncePublishedUnderTheLedGroupAndLooksInTheSamePass) {
  OrchRig r;
  const std::string id = r.orchestrator("alpha", std::string(alphaOrigin));
  // The session is a member of both groups but leads only the second. wg-1 is added first, so
  // taking the first group that contains the session would pick the wrong one. The capital in
  // "Orchestrator" shows that the role is matched without regard to case.
  r.server.service().addWorkgroup("wg-1", {{"writer", "quv-mac", "d-alpha", "writer"}});
  r.server.service().addWorkgroup("wg-2", {{"lead", "quv-mac", "d-alpha", "Orchestrator"}});
  r.loops->orchStart(id, std::nullopt, false);
  r.pass();
  r.pass();
  EXPECT_EQ(r.calls("orch_register"), 0u) << "not yet published";

  r.publish(id, "d-alpha");
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(id); }));
  const auto registered = r.orch().registrations();
  ASSERT_TRUE(registered.contains("alpha"));
  EXPECT_EQ(registered.at("alpha").sessionID, "d-alpha");
  EXPECT_EQ(registered.at("alpha").workgroupID, "wg-2") << "the group whose own member is the orchestrator";
  EXPECT_EQ(r.shownCount(orch_channel::registeredNotice("alpha", "wg-2")), 1);
  ASSERT_TRUE(pumpUntil([&] { return r.calls("orch_inbox") == 1; })) << "the new stream is not up yet: look at once";
  for (const auto& call : r.orch().calls()) EXPECT_EQ(call.sessionID, "d-alpha") << call.tool;

  // Connected and nothing waiting: ten minutes of passes cost no channel call.
  ASSERT_TRUE(r.server.waitForStreams(1));
  // The stream object is tested before its connection, since the state can exist before it has a
  // stream. The baseline below must be taken only after the connection is up, because a stream
  // that is down makes the passes look at the inbox.
  ASSERT_TRUE(pumpUntil([&] { return r.state(id)->push && r.state(id)->push->isConnected(); }));
  const std::size_t before = r.orch().calls().size();
  // Names the tools called since the baseline, so a failure tells which call was made and not just
  // that the count differs.
  const auto extra = [&] {
    std::string out;
    const auto all = r.orch().calls();
    for (std::size_t i = before; i < all.size(); ++i) out += all[i].tool + " ";
    return out;
  };
  for (int i = 0; i < 300; ++i) {
    r.server.pushRaw(": keep-alive\n\n");  // as the service does, so the stream is not silent
    (void)pumpUntil([] { return false; }, 10ms);  // real time for the stream to read it
    r.pass();
  }
  // The total over all channel tools is compared, so a repeated registration would fail here as
  // well as an inbox look.
  EXPECT_EQ(r.orch().calls().size(), before) << extra();
  EXPECT_TRUE(r.state(id)->push->isConnected());
  EXPECT_EQ(r.server.openStreams(), 1u);
  EXPECT_EQ(r.calls("orch_register"), 1u);
}

TEST(OrchChannel, RegistrationDelaysTable) {
  OrchRig r;
  const std::string id = r.orchestrator("alpha", std::string(alphaOrigin));
  // Two waits are told apart: 2 seconds while the missing thing is about to arrive by itself (a
  // dispatch id, a handshake in progress), and 30 seconds when there is no group to lead or no
  // channel. Each attempt gets a fresh state, so nothing carries over from the one before.
  EXPECT_EQ(attempt(r, looseState(id)), std::optional<std::optional<double>>(2.0)) << "unpublished";
  r.publish(id, "d-alpha");
  EXPECT_EQ(attempt(r, looseState(id)), std::optional<std::optional<double>>(30.0)) << "leads no group";
  EXPECT_EQ(r.calls("orch_register"), 0u);

  OrchRig bare(false);
  const std::string other = bare.orchestrator("alpha", std::string(alphaOrigin));
  bare.publish(other, "d-alpha");
  // The group is given here, so the 30 seconds can only come from the missing channel and not from
  // a failed group lookup.
  EXPECT_EQ(attempt(bare, looseState(other, "wg-1")), std::optional<std::optional<double>>(30.0)) << "no channel";

  // A channel server that takes the connection and holds its answer to the opening handshake: still connecting.
  HTTPServer stalling;
  // The body has no content: it stalls until "handshake" is released and then closes. The client
  // first waits and then gets an answer it cannot use, so one server provides both the connecting
  // and the failed case.
  stalling.setHandler([](const RecordedRequest&) {
    return Response{200, {{"Content-Type", "application/json"}}, {Stall{"handshake"}, Close{}}, Framing::close};
  });
  std::vector<MCPServerConfig> servers = orch_channel::attach({app::DispatchRig::dispatchServer(bare.server.url())});
  // Only the channel's entry is pointed at the stalling server; the dispatch entry keeps its real
  // address, so the wait concerns the channel alone.
  for (MCPServerConfig& config : servers) {
    if (!config.dispatch) config.url = stalling.url("/mcp/orch");
  }
  ASSERT_EQ(servers.size(), 2u);
  // Connecting runs on its own thread, so the test can make an attempt while the handshake is
  // held. Waiting for the first request below ensures that the connection has really begun by
  // then.
  std::jthread connecting([&] { bare.mcp->connect(servers); });
  ASSERT_TRUE(stalling.waitForRequests(1));
  EXPECT_EQ(attempt(bare, looseState(other, "wg-1")), std::optional<std::optional<double>>(2.0)) << "connecting";
  stalling.release("handshake");
  connecting.join();
  // Checked only after the join, when the connect call has returned and the connecting state is
  // settled.
  EXPECT_FALSE(bare.mcp->mcp()->orchConnecting());
  EXPECT_EQ(attempt(bare, looseState(other, "wg-1")), std::optional<std::optional<double>>(30.0))
      << "the handshake failed: no channel";
  // Waiting is silent: neither the missing channel nor the unfinished or failed handshake puts a
  // notice in the transcript.
  EXPECT_TRUE(bare.shownNotices().empty());
}

TEST(OrchChannel, FailuresAreToldOnceAndTheFoundGroupStays) {
  OrchRig r;
  const std::string id = r.orchestrator("alpha", std::string(alphaOrigin));
  r.publish(id, "d-alpha");
  // This group has an orchestrator, but it is another session, and our session is only its writer.
  // The lookup must match the role and the dispatch id on the same member.
  r.server.service().addWorkgroup("wg-1", {{"lead", "quv-mac", "d-other", "orchestrator"},
                                          {"me", "quv-mac", "d-alpha", "writer"}});
  r.server.service().addWorkgroup("wg-2", {{"lead", "quv-mac", "d-alpha", "ORCHESTRATOR"}});
  // One scripted answer is used up per call, so the first two attempts fail and the third gets the
  // service's normal answer.
  r.orch().script("orch_register", {"service unavailable", true});
  r.orch().script("orch_register", {"service unavailable", true});
  // One state serves all three attempts, because what is tested is what it remembers: the group
  // found at the first attempt, and that the failure has been told.
  const auto state = looseState(id);
  EXPECT_EQ(attempt(r, state), std::optional<std::optional<double>>(30.0));
  EXPECT_EQ(state->group, "wg-2") << "kept after the failure";
  EXPECT_EQ(attempt(r, state), std::optional<std::optional<double>>(30.0));
  EXPECT_EQ(r.shownCount(orch_channel::registerFailedNotice("alpha", "service unavailable")), 1);
  EXPECT_EQ(r.server.service().calls("dispatch_workgroups").size(), 1u) << "the group is not looked up again";

  // Set to the present so that the reset is visible. The field would otherwise be empty from the
  // start and the check after the registration would prove nothing.
  state->lastLook = r.clock().monotonic();
  EXPECT_EQ(attempt(r, state), std::optional<std::optional<double>>(std::optional<double>()));
  EXPECT_TRUE(state->registered);
  EXPECT_FALSE(state->lastLook) << "the next pass looks at once";
  EXPECT_EQ(r.shownCount(orch_channel::registeredNotice("alpha", "wg-2")), 1);

  // A single orchestrator registers with its product alone; a refusal naming the group gets the solo notice.
  const auto solo = looseState(id, "", true);
  const std::string refusal = R"({"error":"bad_request","message":"workgroup_id is required"})";
  r.orch().script("orch_register", {refusal, true});
  EXPECT_EQ(attempt(r, solo), std::optional<std::optional<double>>(30.0));
  // The arguments are compared as a whole, so even an empty workgroup id sent along would fail.
  EXPECT_EQ(r.orch().calls().back().arguments, JSONValue(JSONObject{{"product", "alpha"}}));
  EXPECT_EQ(r.shownCount(orch_channel::soloRegisterFailedNotice("alpha", refusal)), 1);
}

TEST(OrchChannel, AForbiddenStreamRegistersAgainAndANewDispatchIDRestartsItOnce) {
  OrchRig r;
  const std::string id = r.orchestrator("alpha", std::string(alphaOrigin));
  r.publish(id, "d-alpha");
  r.loops->orchStart(id, "wg-1", false);
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(id); }));
  ASSERT_TRUE(r.server.waitForStreamsOpened(1));
  for (int i = 0; i < 3; ++i) r.pass();
  // Streams opened are counted in total, not those open now, so a quick drop and reconnect would
  // show up too. The 200 ms are real time, given for an unwanted stream to appear.
  EXPECT_FALSE(r.server.waitForStreamsOpened(2, 200ms)) << "an unchanged id never restarts the stream";

  r.publish(id, "d-alpha-2");
  r.pass();
  ASSERT_TRUE(r.server.waitForStreamsOpened(2));
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_FALSE(r.server.waitForStreamsOpened(3, 200ms));

  // The refusal is scripted before the streams are cut, so the reconnect is sure to meet it. In
  // the other order the stream could be open again before the 403 was in place.
  r.server.scriptPush(Response::json(403, R"({"error":"not_registered"})"));
  r.server.cutStreams();
  ASSERT_TRUE(r.passesUntil([&] { return r.calls("orch_register") == 2; }, 40));
  // The registration must carry the id published last. One still under "d-alpha" would not match
  // the session that now opens the stream.
  EXPECT_EQ(r.orch().registrations().at("alpha").sessionID, "d-alpha-2");
}

TEST(OrchChannel, AClosedTabEndsTheChannelOnceAndAReopenedOneGoesOn) {
  OrchRig r;
  // The locks must exist before soloCreate, which takes one for the session and starts its
  // channel.
  r.loops->createMemberLocks(r.home().string());
  const std::string id = r.orchestrator("alpha", std::string(alphaOrigin));
  r.publish(id, "d-alpha");
  r.loops->soloCreate(id, "");
  ASSERT_TRUE(r.state(id));
  EXPECT_EQ(r.loops->soloLocksHeld(), 1u);
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(id); }));
  EXPECT_EQ(r.calls("orch_register"), 1u);

  // Closed and opened again within the pause: the loop goes on.
  r.model().closeSession(id);
  // One pass with the tab closed is not enough to end the channel. The end needs the tab to be
  // closed still at the next pass, which is why two passes follow the second closing below.
  r.pass();
  ASSERT_TRUE(r.show(id));
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_TRUE(r.state(id));
  EXPECT_EQ(r.calls("orch_unregister"), 0u);

  r.model().closeSession(id);
  r.pass();
  r.pass();
  // The state goes away only through the event loop, after the passes, so this pumps before the
  // single unregister call and the freed lock are checked.
  ASSERT_TRUE(pumpUntil([&] { return !r.state(id); }));
  EXPECT_EQ(r.calls("orch_unregister"), 1u);
  EXPECT_TRUE(r.orch().registrations().empty());
  EXPECT_EQ(r.loops->soloLocksHeld(), 0u);
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_EQ(r.calls("orch_unregister"), 1u);
}

TEST(OrchChannel, QuitUnregistersEachRegisteredStateOnceAndNoLoopDoes) {
  OrchRig r;
  const std::string alpha = r.orchestrator("alpha", std::string(alphaOrigin));
  const std::string beta = r.orchestrator("beta", "https://git.example.test/acme/beta.git");
  // Never published, so it has a state and a running loop but no registration. Quitting must drop
  // it without an unregister call, which is why three states give two calls.
  const std::string idle = r.orchestrator("gamma", "https://git.example.test/acme/gamma.git");
  r.publish(alpha, "d-alpha");
  r.publish(beta, "d-beta");
  for (const std::string& id : {alpha, beta, idle}) r.loops->orchStart(id, "wg-1", false);
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(alpha) && r.loops->orchRegistered(beta); }));

  // Must come before orchEndAll: the loops have to know of the quitting when they next wake, or
  // they could unregister the same sessions a second time.
  r.loops->setBackQuitting();
  bool ended = false;
  // The pointers are passed as parameters and not captured. A coroutine's parameters are copied
  // into its frame, while the lambda object itself is gone at the end of this statement, when the
  // coroutine may still be suspended.
  [](app::LoopsModel* loops, bool* out) -> QCoro::Task<> {
    co_await loops->orchEndAll();
    *out = true;
  }(r.loops, &ended);
  ASSERT_TRUE(pumpUntil([&] { return ended; }));
  EXPECT_TRUE(r.loops->orchStates().empty());
  // Gives loops that were asleep during the quit the chance to wake, so an extra unregister from
  // one of them would be counted.
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_EQ(r.calls("orch_unregister"), 2u) << "one per registered state, none from a loop";
}

TEST(OrchChannel, AFolderWithoutAProductIsToldOnceAndFreesItsLock) {
  OrchRig r;
  r.loops->createMemberLocks(r.home().string());
  const std::string id = r.orchestrator("app", "https://git.example.test/acme/My_App.git");
  r.publish(id, "d-app");
  r.loops->soloCreate(id, "");
  // soloCreate takes the lock before the product is known to be unusable, so the lock has to be
  // given back. A lock kept here would be held for a channel that does not run.
  ASSERT_TRUE(pumpUntil([&] { return r.loops->soloLocksHeld() == 0; }));
  EXPECT_EQ(r.shownCount(orch_channel::badProductNotice("my_app")), 1);
  r.loops->orchStart(id, "wg-1", false);
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_EQ(r.shownCount(orch_channel::badProductNotice("my_app")), 1) << "a second start is silent";
  EXPECT_EQ(r.orch().calls().size(), 0u);
  EXPECT_TRUE(r.state(id)) << "the state stays, so the channel stays off";
}

// The channel's "orch_send" as a session's model calls it, on a thread of its own.
ToolOutput orchSend(OrchRig& r, const std::string& dispatchID, JSONValue input) {
  std::shared_ptr<Tool> send;
  // Both server and tool name are compared, so a tool of the same name from another server is not
  // taken. The copied pointer keeps the tool alive during the call.
  for (const auto& tool : r.model().topics().mcp->mcp()->tools()) {
    const auto* mcpTool = dynamic_cast<const MCPTool*>(tool.get());
    if (mcpTool && mcpTool->server() == orch_channel::serverName && mcpTool->definition().name == "orch_send") send = tool;
  }
  EXPECT_TRUE(send);
  // An ASSERT cannot be used in a function that returns a value, so the missing tool is recorded
  // above and the caller gets an error output.
  if (!send) return ToolOutput::error("no orch_send");
  ToolContext context;
  // The channel sees the caller under this id: it is what the fake service records as the call's
  // sessionID.
  context.callingSession = dispatchID;
  ToolOutput out;
  std::atomic<bool> done{false};
  // The call blocks its thread until the answer is there, while the test's thread keeps the event
  // loop turning. The output is read only after the join, so the two threads do not touch it at
  // once.
  std::thread caller([&] {
    out = send->run(input, context, {});
    done = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
  caller.join();
  return out;
}

TEST(OrchChannel, ARequestOfOneOrchestratorRunsInAnotherAndItsReplyCarriesTheNextHop) {
  OrchRig r;
  const std::string alpha = r.orchestrator("alpha", std::string(alphaOrigin));
  const std::string beta = r.orchestrator("beta", "https://git.example.test/acme/beta.git");
  r.publish(alpha, "d-alpha");
  r.publish(beta, "d-beta");
  r.loops->orchStart(alpha, "wg-a", false);
  r.loops->orchStart(beta, "wg-b", false);
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(alpha) && r.loops->orchRegistered(beta); }));
  ASSERT_TRUE(r.server.waitForStreams(2));
  // Only beta's stream matters for the next step, since beta receives the request. If it were
  // down, the inbox could deliver the request and the count of looks would rise.
  ASSERT_TRUE(pumpUntil([&] { return r.state(beta)->push && r.state(beta)->push->isConnected(); }));
  // The registering pass may still be looking at the inbox; count once both loops wait in their pause.
  ASSERT_TRUE(pumpUntil([&] { return r.napping(); }));
  const std::size_t looks = r.calls("orch_inbox");

  const ToolOutput sent = orchSend(r, "d-alpha",
                                   JSONObject{{"to", JSONObject{{"product", "beta"}, {"workgroup_id", "wg-b"}}},
                                              {"kind", "request"},
                                              {"title", "release notes"},
                                              {"body", "write them"}});
  ASSERT_FALSE(sent.isError) << sent.content;
  ASSERT_TRUE(r.sent(1)) << "the push starts beta's run";
  const std::string& prompt = r.prompts->back();
  EXPECT_TRUE(prompt.starts_with(R"(<orchestrator-request id="om-1" kind="request" from_product="alpha" from_workgroup="wg-a">)"))
      << prompt;
  EXPECT_EQ(r.calls("orch_inbox"), looks) << "the push alone brought it";

  // The reply names neither a hop nor a workgroup; it is tied to the request by "om-1", the id
  // beta was given in its prompt.
  const ToolOutput reply = orchSend(r, "d-beta",
                                    JSONObject{{"to", JSONObject{{"product", "alpha"}}},
                                               {"kind", "reply"},
                                               {"reply_to", "om-1"},
                                               {"title", "done"},
                                               {"body", "written"}});
  ASSERT_FALSE(reply.isError) << reply.content;
  const auto calls = r.orch().calls();
  // Searched from the end, because alpha's request is an orch_send too and comes first.
  const auto last = std::ranges::find_if(calls.rbegin(), calls.rend(), [](const auto& call) { return call.tool == "orch_send"; });
  ASSERT_NE(last, calls.rend());
  EXPECT_EQ(last->sessionID, "d-beta");
  // The recorded arguments are those that reached the channel, so the hop was added on the way:
  // the request had none and its reply carries 1. A missing hop compares as an empty string and
  // fails the test instead of crashing it.
  EXPECT_EQ(last->arguments.find("hop") ? last->arguments.find("hop")->jsonString() : "", "1");
}

}  // namespace
}  // namespace quv::test

namespace quv::test {
namespace {

// The orchestrators' model: asked by its user, it sends beta a request over the channel; given a channel
// request, it replies without naming a hop; given a tool's result, it ends its turn.
Script orchestratorModel(const ModelRequest& request) {
  std::string send;
  for (const ToolSpec& tool : request.tools) {
    // Matched by its ending, so a prefix in front of the tool's name does not matter.
    if (tool.name.ends_with("orch_send")) send = tool.name;
  }
  if (send.empty() || request.messages.empty()) return script::text("no channel");
  std::string asked;
  // Only the newest message decides. Earlier ones stay in the conversation, and reading them all
  // would make a run answer the same request again after its tool result.
  for (const Block& block : request.messages.back().blocks) {
    // Comes before any decision to send: the result of the call just made ends the turn, so each
    // run sends one message and does not loop.
    if (std::holds_alternative<ToolResultBlock>(block)) return script::text("sent");
    if (const auto* text = std::get_if<TextBlock>(&block)) asked += text->text;
  }
  if (asked.find("<orchestrator-request") != std::string::npos) {
    return script::toolCall("reply-1", send,
                            JSONObject{{"to", JSONObject{{"product", "alpha"}}},
                                       {"kind", "reply"},
                                       {"reply_to", "om-1"},
                                       {"title", "done"},
                                       {"body", "written"}});
  }
  return script::toolCall("ask-1", send,
                          JSONObject{{"to", JSONObject{{"product", "beta"}, {"workgroup_id", "wg-b"}}},
                                     {"kind", "request"},
                                     {"title", "release notes"},
                                     {"body", "write them"}});
}

// The texts of the run's first message (its environment block, then the prompt), one per line.
std::string firstText(const ModelRequest& request) {
  // Each block is preceded by a line break, so searching for a break followed by a tag finds the
  // tag only at the start of a line, even when it opens the first block.
  std::string out;
  if (request.messages.empty()) return out;
  for (const Block& block : request.messages.front().blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) out += "\n" + text->text;
  }
  return out;
}

TEST(OrchChannel, TwoOrchestratorsModelsTalkOverTheChannel) {
  OrchRig r(true, true);
  // A run takes two model calls, the tool call and the text after its result. Two runs need four,
  // and the rest are spare.
  for (int i = 0; i < 8; ++i) r.provider->add(Reply(orchestratorModel));
  const std::string alpha = r.orchestrator("alpha", std::string(alphaOrigin));
  const std::string beta = r.orchestrator("beta", "https://git.example.test/acme/beta.git");
  // Each published under its own id, as the app publishes its sessions.
  r.publish(alpha, alpha);
  r.publish(beta, beta);
  r.loops->orchStart(alpha, "wg-a", false);
  r.loops->orchStart(beta, "wg-b", false);
  ASSERT_TRUE(r.passesUntil([&] { return r.loops->orchRegistered(alpha) && r.loops->orchRegistered(beta); }));
  ASSERT_TRUE(r.server.waitForStreams(2));
  ASSERT_TRUE(pumpUntil([&] { return r.state(beta)->push && r.state(beta)->push->isConnected(); }));

  ASSERT_TRUE(r.model().send("ask beta for the release notes", {}, {}, alpha, {}));
  // alpha's model sends the request; the push starts beta's run with the request's opening tag line.
  const std::string opening =
      R"(<orchestrator-request id="om-1" kind="request" from_product="alpha" from_workgroup="wg-a">)";
  // The recorded requests hold alpha's calls as well as beta's, so all are searched. The first
  // message of a run stays in its later calls, so the match does not depend on catching the first
  // one.
  ASSERT_TRUE(pumpUntil([&] {
    return std::ranges::any_of(r.provider->requests(),
                               [&](const ModelRequest& request) { return firstText(request).find("\n" + opening) != std::string::npos; });
  })) << r.provider->requests().size() << " model calls";

  // beta's model replies without a hop: it reaches the channel with hop 1, from beta.
  std::optional<FakeOrchChannel::Call> reply;
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& call : r.orch().calls()) {
      // jsonString gives the value as JSON, so the text is compared with its quotes.
      if (call.tool == "orch_send" && call.arguments.find("kind") && call.arguments.find("kind")->jsonString() == "\"reply\"") {
        reply = call;
      }
    }
    return reply.has_value();
  }));
  EXPECT_EQ(reply->sessionID, beta);
  EXPECT_EQ(reply->arguments.find("hop") ? reply->arguments.find("hop")->jsonString() : "", "1");
  const auto calls = r.orch().calls();
  // The first orch_send is alpha's request, as beta sends only once that has reached it.
  const auto asked = std::ranges::find_if(calls, [](const auto& call) { return call.tool == "orch_send"; });
  ASSERT_NE(asked, calls.end());
  EXPECT_EQ(asked->sessionID, alpha);
  EXPECT_TRUE(pumpUntil([&] { return r.s().runs->empty(); })) << "both runs end";
}

}  // namespace
}  // namespace quv::test
