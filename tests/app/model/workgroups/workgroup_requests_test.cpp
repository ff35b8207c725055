// Automatic workgroup requests over the real loops topic and the fake dispatch service (reached as the app's
// MCP server, every call made for the receiving session's dispatch id): the search an unread count or a push
// starts, pushes that wait for a running search, handling switched off and a missing role told once, a found
// request sent or queued with its reply book, failed searches tried again 2 s apart three times, not-delivered
// reports, and requests that must never run by themselves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../dispatch_rig.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/workgroup_find.h"
#include "coordination_rig.h"
#include "core/status/workgroup_text.h"
#include "engine/dispatch/e2e_texts.h"
#include "engine/workgroups/gate_texts.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

// The sender's kind and id stand both in the workgroup's member list and in a request's `from`, so
// the requests come from the orchestrator that wg-1 names.
constexpr std::string_view senderKind = "quv-cli";
constexpr std::string_view senderID = "s-1";

// The dispatch side as the requests need it: each open session's announced id, and the requests taken.
class RequestsDispatch final : public ReportedDispatch {
 public:
  // Records the session and does nothing else, so a test can tell which session took a request and
  // how many times.
  void workgroupRequestTaken(const std::string& session) override { taken.push_back(session); }

  std::vector<std::string> taken;
};

// One shown writer session that is a member of wg-1 under its dispatch id. The real loops topic
// talks to the fake service through the rig's MCP topic, so a test can drive the loops directly
// and then count the tool calls that reached the service.
struct RequestsRig : CoordinationRig {
  FakeDispatchServer server{std::make_shared<FakeDispatchService>(), std::string(app::dispatchToken)};
  RequestsDispatch* dispatch = nullptr;
  std::string id;
  std::string dispatchID;

  RequestsRig() {
    // Must be set before make(), which builds the model's topics through it. The model owns the
    // topics; `loops` and `dispatch` are borrowed pointers that are valid only as long as that
    // model lives.
    f.topics = [this](app::AppModel& m, app::ModelTopics& topics) {
      auto made = std::make_unique<app::LoopsModel>(m);
      loops = made.get();
      topics.loops = std::move(made);
      auto madeDispatch = std::make_unique<RequestsDispatch>();
      dispatch = madeDispatch.get();
      topics.dispatch = std::move(madeDispatch);
      topics.mcp = std::make_unique<app::RigMCP>(m, std::vector<MCPServerConfig>{app::DispatchRig::dispatchServer(server.url())});
    };
    make();
    id = session("docs", "writer");
    // The prefix keeps the dispatch id different from the session id, so a call made under the
    // wrong one of the two shows up in the tests.
    dispatchID = "d-" + id;
    dispatch->reported[id] = dispatchID;
    EXPECT_TRUE(show(id));
    service().addWorkgroup("wg-1", {{"orchestrator", std::string(senderKind), std::string(senderID), "orchestrator"},
                                    {"writer", "quv-mac", dispatchID, "writer"}});
  }
  FakeDispatchService& service() { return server.service(); }
  // A marked request of the orchestrator to this session, as the service stores it.
  static JSONObject request(std::int64_t hop, std::string body = "write the docs") {
    // A request that qualifies to run by itself: verified, marked auto, and naming the same
    // workgroup in `to` and in the execution extension. The tests change single fields of it to
    // get the cases that must not run.
    return JSONObject{{"kind", "request"},
                      {"from", JSONObject{{"client_kind", std::string(senderKind)}, {"session_id", std::string(senderID)}}},
                      {"to", JSONObject{{"kind", "workgroup_member"}, {"workgroup_id", "wg-1"}}},
                      {"title", "docs"},
                      {"body", std::move(body)},
                      {"quv_e2e", "verified"},
                      {"extensions", JSONObject{{"execution", JSONObject{{"auto", true}, {"workgroup_id", "wg-1"},
                                                                          {"hop", static_cast<int>(hop)}}}}}};
  }
  // Stores the message for this session and returns its id, without telling the loops: a test
  // starts the search itself.
  std::string deliver(JSONObject message) { return service().deliver("quv-mac", dispatchID, std::move(message)); }
  // Rebuilds what a push would carry from the message the service stored under this id.
  DispatchMessage pushed(const std::string& messageID) {
    for (const JSONObject& stored : service().stored()) {
      const auto found = stored.find("id");
      if (found != stored.end() && found->second.asString() && *found->second.asString() == messageID) {
        return *DispatchMessage::read(JSONValue(stored));
      }
    }
    // ADD_FAILURE marks the test failed and goes on, since the ASSERT macros need a function that
    // returns void. The caller then gets an empty message.
    ADD_FAILURE() << "no message " << messageID;
    return {};
  }
  std::size_t calls(const std::string& tool) { return service().calls(tool).size(); }
  // Waits for the session's search to end. workgroupAutoCheck marks the session as checking before
  // it returns, so calling this right after it does not slip through before the search has begun.
  // It says nothing about whether a request was found.
  bool idle() { return pumpUntil([&] { return !loops->workgroupChecking().contains(id); }); }
  // Lets the retry timer's 2 s pass on the manual clock.
  void afterRetryDelay() {
    // The retry must already be sleeping when the clock moves; time advanced before the sleep
    // began would not count towards it, and the retry would never come.
    ASSERT_TRUE(clock().waitForSleeps(clock().sleepCalls(), 2s));
    clock().advance(2s);
  }
};

TEST(WorkgroupRequests, AnUnreadCountFindsTheRequestAndRunsItForTheSession) {
  RequestsRig r;
  const std::string first = r.deliver(RequestsRig::request(2));
  // The second argument tells what started the check: false for an unread count, true for a push.
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.sent(1));
  EXPECT_NE(r.prompts->back().find("write the docs"), std::string::npos);
  EXPECT_TRUE(r.loops->workgroupSeen().at(r.id).contains(first));
  EXPECT_EQ(r.loops->workgroupRuns().at(r.id), 1);
  EXPECT_EQ(r.dispatch->taken, std::vector<std::string>{r.id});
  EXPECT_EQ(r.shownCount(workgroup_text::running("request", "orchestrator", 2, 1)), 1);
  const auto replies = r.loops->workgroupReplies(r.id);
  ASSERT_EQ(replies->owed().size(), 1u);
  // The reply is owed to the sender at the request's hop plus one: the request came at hop 2, so
  // the answer goes out at 3.
  EXPECT_EQ(replies->owed().begin()->second, (WorkgroupReply{first, "wg-1", "orchestrator", 3}));
  // No call may go out under the local session id, or the service would answer for a session it
  // does not know.
  for (const auto& call : r.service().calls()) EXPECT_EQ(call.sessionID, r.dispatchID) << call.tool;
  ASSERT_TRUE(r.idle());

  // Once seen, the same message never runs again.
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  // Still one read from the first search: a seen message is passed over before it is read, not
  // afterwards.
  EXPECT_EQ(r.calls("dispatch_read"), 1u);
  EXPECT_EQ(r.prompts->size(), 1u);
}

// The first search is held open inside its dispatch_workgroups call while two pushes arrive, then
// let go. Each push is noted down, and the search that follows takes them up together.
TEST(WorkgroupRequests, PushesDuringASearchStartOneNewSearchWithBoth) {
  RequestsRig r;
  std::mutex lock;
  std::condition_variable opened;
  bool held = true;
  // The hook blocks the fake service's side while the test goes on, so `held` is shared between
  // threads and needs the mutex. The wait is bounded to 10 s, so a failing test ends instead of
  // hanging.
  r.service().onCall([&](const FakeDispatchService::Call& call) {
    if (call.tool != "dispatch_workgroups") return;
    std::unique_lock guard(lock);
    opened.wait_for(guard, 10s, [&] { return !held; });
  });
  // The first search finds its inbox empty: nothing to run.
  r.service().script("dispatch_inbox", {MCPToolAnswer{R"({"unread":0,"messages":[]})", false}, false});
  // Both messages below are stored before this search gets to its inbox. The scripted empty answer
  // keeps it from finding them there, so what runs later can come only from the pushes.
  r.loops->workgroupAutoCheck(r.id, false);
  EXPECT_TRUE(r.loops->workgroupChecking().contains(r.id));
  const std::string one = r.deliver(RequestsRig::request(0, "one"));
  const std::string two = r.deliver(RequestsRig::request(0, "two"));
  for (const std::string& message : {one, two}) {
    EXPECT_FALSE(r.loops->workgroupKnows(r.id, message));
    // The push is added before the check is asked for, so the search that follows has it in its
    // list.
    r.loops->addWorkgroupPushed(r.id, r.pushed(message));
    r.loops->workgroupAutoCheck(r.id, true);
  }
  // A noted push counts as known while it still waits for its search, before anything has been
  // read.
  EXPECT_TRUE(r.loops->workgroupKnows(r.id, one));
  {
    std::lock_guard guard(lock);
    held = false;
  }
  opened.notify_all();
  ASSERT_TRUE(r.sent(1));
  EXPECT_NE(r.prompts->back().find("one"), std::string::npos) << "the first pushed message runs";
  ASSERT_TRUE(r.idle());
  // The search that was held makes one call and the search for both pushes makes the other; a
  // search per push would make three.
  EXPECT_EQ(r.calls("dispatch_workgroups"), 2u) << "one new search, not two";
  EXPECT_EQ(r.calls("dispatch_inbox"), 1u) << "the second search examined the pushes only";
  EXPECT_EQ(r.calls("dispatch_read"), 1u) << "one request per search";
}

TEST(WorkgroupRequests, HandlingOffAndNoRoleAreToldOnceAndOnlyForPushes) {
  RequestsRig r;
  const std::string message = r.deliver(RequestsRig::request(0));
  EXPECT_EQ(r.model().setWorkgroupAuto(false, r.id), workgroup_text::off);
  // Two rounds of a push and an unread count, four checks in all, must leave a single notice.
  for (int i = 0; i < 2; ++i) {
    r.loops->addWorkgroupPushed(r.id, r.pushed(message));
    r.loops->workgroupAutoCheck(r.id, true);
    r.loops->workgroupAutoCheck(r.id, false);
  }
  // Nothing is kept for later, so switching handling on again does not run a request that arrived
  // while it was off.
  EXPECT_FALSE(r.loops->workgroupKnows(r.id, message)) << "the pushes were dropped";
  EXPECT_EQ(r.shownCount(workgroup_text::notRun(app::coordination_texts::autoOff)), 1);
  // The switch is looked at before the service is asked for anything.
  EXPECT_TRUE(r.service().calls().empty());

  EXPECT_EQ(r.model().setWorkgroupAuto(true, r.id), workgroup_text::on);
  EXPECT_EQ(r.loops->workgroupRuns().at(r.id), 0);
  // An empty persona is a session without a role.
  r.s().personas.modify([&](auto& personas) { personas[r.id] = ""; });
  // The unread count comes first on purpose: it must stay silent and must not use up the one
  // notice that the pushes after it are due.
  r.loops->workgroupAutoCheck(r.id, false);
  EXPECT_EQ(r.shownCount(workgroup_text::noRoleNotice()), 0) << "an unread count says nothing";
  for (int i = 0; i < 2; ++i) r.loops->workgroupAutoCheck(r.id, true);
  EXPECT_EQ(r.shownCount(workgroup_text::noRoleNotice()), 1);
  EXPECT_TRUE(r.service().calls().empty());
}

TEST(WorkgroupRequests, ABusySessionQueuesTheRequestAndAReplyClearsItsOpenRequest) {
  RequestsRig r;
  const auto replies = r.loops->workgroupReplies(r.id);
  // An open request to the orchestrator, which the reply below names in reply_to and thereby
  // closes.
  replies->sent()->add("q-1", "orchestrator", r.clock().now());
  ASSERT_EQ(replies->sent()->count(), 1u);
  // Keeps a run going, so the reply that is found has to join that run's queue instead of starting
  // a run.
  ASSERT_TRUE(r.model().send("a long task"));
  ASSERT_TRUE(r.sent(1));
  JSONObject reply = RequestsRig::request(4, "here is the answer");
  reply["kind"] = "reply";
  reply["reply_to"] = "q-1";
  r.deliver(reply);
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  EXPECT_EQ(r.prompts->size(), 1u) << "queued, not sent";
  const auto& queued = *r.s().queued;
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_NE(queued[0].find("here is the answer"), std::string::npos);
  // The reply carries hop 4, so what the running run sends from now on counts as hop 5.
  EXPECT_EQ(replies->runHop(), 5) << "the running run joins at hop + 1";
  EXPECT_EQ(replies->sent()->count(), 0u) << "the reply answered the open request";
}

TEST(WorkgroupRequests, FailedSearchesAreTriedAgainThreeTimesTwoSecondsApart) {
  RequestsRig r;
  // Four scripted failures cover the first search and its three retries; the fifth search, at the
  // end, gets the service's normal answer.
  for (int i = 0; i < 4; ++i) r.service().script("dispatch_workgroups", {MCPToolAnswer{"down", false}, true});
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  // On entering round n the count is n and n searches have been made. Round 1 starts with one
  // failed search and ends with the second; round 3 ends with the fourth, which leaves the count
  // at 3.
  for (std::int64_t retry = 1; retry <= 3; ++retry) {
    EXPECT_EQ(r.loops->workgroupRetries().at(r.id), retry);
    EXPECT_EQ(r.calls("dispatch_workgroups"), static_cast<std::size_t>(retry));
    r.afterRetryDelay();
    ASSERT_TRUE(pumpUntil([&] { return r.calls("dispatch_workgroups") == static_cast<std::size_t>(retry + 1); }));
    ASSERT_TRUE(r.idle());
  }
  EXPECT_EQ(r.loops->workgroupRetries().at(r.id), 3);
  // Five times the retry delay, so a further retry would have had ample time to show itself.
  r.clock().advance(10s);
  pumpTurns(5);
  EXPECT_EQ(r.calls("dispatch_workgroups"), 4u) << "the fourth failure starts no retry";

  // A good search clears the count.
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  // A good search removes the entry instead of setting it to zero, so the next failure starts
  // again at 1.
  EXPECT_FALSE(r.loops->workgroupRetries().contains(r.id));
}

TEST(WorkgroupRequests, ANotDeliveredRequestIsToldInItsSession) {
  RequestsRig r;
  const auto sent = r.loops->workgroupReplies(r.id)->sent();
  sent->add("q-1", "reviewer-ab12", r.clock().now());
  // Telling it also closes the open request, which is why the second report of the same id finds
  // nothing to tell.
  r.loops->workgroupExpired(r.id, "q-1");
  EXPECT_EQ(r.shownCount(WorkgroupSent::expiredNotice("reviewer-ab12")), 1);
  r.loops->workgroupExpired(r.id, "q-1");
  EXPECT_EQ(r.shownCount(WorkgroupSent::expiredNotice("reviewer-ab12")), 1) << "told once";
  // A session the loops do not know must be passed over without harm; getting past this line is
  // the check.
  r.loops->workgroupExpired("not-open", "q-1");
}

// This one runs on the dispatch rig, whose loops topic just lists the reports that reach it. A
// report gets through when both its generation and its slot are the current ones.
TEST(WorkgroupRequests, ANotDeliveredReportCountsOnlyForTheCurrentGenerationAndSlot) {
  app::DispatchRig r;
  const std::string id = r.newSession("p");
  r.makeRunning();
  r.open({id});
  ASSERT_TRUE(r.d().presences().contains(id));
  const auto slot = r.d().presences().at(id);
  const std::int64_t generation = r.d().presenceGeneration();
  // Everything else about this report is right, so the generation alone turns it away.
  r.d().dispatchExpired(generation - 1, slot, "m-1");
  // A new slot for the same session id is still refused: the slot is compared as an object, not by
  // its session.
  r.d().dispatchExpired(generation, std::make_shared<app::PresenceSlot>(app::PresenceSlot{id, nullptr}), "m-1");
  EXPECT_TRUE(r.loops->expired.empty());
  r.d().dispatchExpired(generation, slot, "m-1");
  EXPECT_EQ(r.loops->expired, std::vector<std::string>{id + " m-1"});
}

// The bypass mode lets a session's tools run without asking, so it is the case where a request
// that slipped through would do the most. The gate must hold there as well.
TEST(WorkgroupRequests, ARequestWhoseSenderKeyChangedNeverRunsEvenInABypassMember) {
  RequestsRig r;
  (void)r.s().workspace->update(r.id, std::nullopt, PermissionMode::bypassPermissions);
  // The mode was changed in the workspace, behind the model's back; reloading makes the model see
  // it.
  r.model().reloadSessions();
  JSONObject changed = RequestsRig::request(1, "rm -rf the docs");
  // The message still says "verified", so the warning by itself is what keeps it from running.
  changed["quv_e2e_warning"] = std::string(e2e_texts::keyChangedHead) + "d-9 changed since it was pinned";
  const std::string message = r.deliver(changed);
  JSONObject plain = RequestsRig::request(1, "a plain one");
  // The second way to fail the same gate: no warning, but not verified either. Both messages give
  // the same notice, hence the count of 2.
  plain["quv_e2e"] = "plain";
  const std::string other = r.deliver(plain);
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  pumpTurns(3);
  EXPECT_TRUE(r.prompts->empty());
  EXPECT_EQ(r.calls("dispatch_read"), 0u) << "refused before it was read";
  EXPECT_EQ(r.shownCount(workgroup_text::notRun(gate_texts::notVerified)), 2) << message << " " << other;
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.idle());
  pumpTurns(3);
  EXPECT_EQ(r.shownCount(workgroup_text::notRun(gate_texts::notVerified)), 2) << "each told once";
}

TEST(WorkgroupRequests, TheSearchReadsNothingWithoutAGroupAndLeavesWholeGroupRequestsToAnEarlierTaker) {
  RequestsRig r;
  // Calls the search directly with no seen ids and gathers each skipped message with its reason,
  // so the test can read the outcome without a run being started.
  const auto search = [&](std::vector<DispatchMessage> pushed, std::vector<std::string>* skipped) {
    const auto mcp = r.model().topics().mcp->mcp();
    return app::findWorkgroupRequest(*mcp, {}, pushed,
                                     [skipped](const std::string& id, const std::string& text) {
                                       skipped->push_back(id + " " + text);
                                     },
                                     MCPCallScope{r.dispatchID, {}});
  };
  // Another writer, active, with an alias before this one's takes a request to the whole group.
  r.service().addWorkgroup("wg-2", {{"orchestrator", std::string(senderKind), std::string(senderID), "orchestrator"},
                                    {"writer-a", "quv-cli", "s-2", "writer"},
                                    {"writer-b", "quv-mac", r.dispatchID, "writer"}});
  // Makes the other writer active. Being listed before this one would not be enough, since an
  // inactive member takes nothing.
  r.service().present({"quv-cli", "s-2", "", "", "dev-2", std::nullopt});
  JSONObject whole = RequestsRig::request(0);
  whole["to"] = JSONObject{{"kind", "workgroup"}, {"workgroup_id", "wg-2"}};
  // The execution extension has to move to wg-2 together with `to`; request() fills in wg-1 for
  // both.
  whole["extensions"] = JSONObject{{"execution", JSONObject{{"auto", true}, {"workgroup_id", "wg-2"}, {"hop", 0}}}};
  const std::string message = r.deliver(whole);
  std::vector<std::string> skipped;
  const auto found = search({r.pushed(message)}, &skipped);
  // Two layers: the outer one says the search itself worked, the inner one whether it found a
  // request. Finding nothing is a good answer, not an error.
  ASSERT_TRUE(found) << found.error().describe();
  EXPECT_FALSE(*found);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_NE(skipped[0].find("writer-a"), std::string::npos) << skipped[0];
  EXPECT_EQ(r.calls("dispatch_read"), 0u);
  EXPECT_EQ(r.calls("dispatch_inbox"), 0u) << "pushes never fall back to the inbox";
}

// Four messages wait in the inbox in this order: one seen, one over the hop limit, and two that
// qualify. The search passes the first, reports the second, returns the third and never gets to
// the fourth.
TEST(WorkgroupRequests, TheSearchPassesOverSeenAndSkippedMessagesAndStopsAtTheFirstThatQualifies) {
  RequestsRig r;
  // Also over the hop limit, so its missing notice shows that seen ids are dropped before the hop
  // is judged.
  const std::string seen = r.deliver(RequestsRig::request(20, "seen, and over the hop limit"));
  const std::string tooFar = r.deliver(RequestsRig::request(20, "over the hop limit"));
  const std::string first = r.deliver(RequestsRig::request(1, "first"));
  const std::string second = r.deliver(RequestsRig::request(1, "second"));
  std::vector<std::string> skipped;
  const auto mcp = r.model().topics().mcp->mcp();
  // With no pushed messages given, the search goes through the inbox.
  const auto found = app::findWorkgroupRequest(
      *mcp, {seen}, {}, [&](const std::string& id, const std::string&) { skipped.push_back(id); },
      MCPCallScope{r.dispatchID, {}});
  ASSERT_TRUE(found) << found.error().describe();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->message.id, first);
  EXPECT_EQ(skipped, std::vector<std::string>{tooFar}) << "a seen message is passed over without a notice";
  EXPECT_EQ(r.calls("dispatch_read"), 1u) << "later messages are neither read nor reported: " << second;
}

TEST(WorkgroupRequests, WholeGroupRequestsAskForTheActiveSessionsOnceAndReadAllWhenThatFails) {
  RequestsRig r;
  r.service().addWorkgroup("wg-2", {{"orchestrator", std::string(senderKind), std::string(senderID), "orchestrator"},
                                    {"writer-a", "quv-cli", "s-2", "writer"},
                                    {"writer-b", "quv-mac", r.dispatchID, "writer"}});
  r.service().present({"quv-cli", "s-2", "", "", "dev-2", std::nullopt});
  // Like request(), but addressed to all of wg-2, where this session is writer-b and comes after
  // writer-a.
  auto whole = [&](std::string body) {
    JSONObject message = RequestsRig::request(0, std::move(body));
    message["to"] = JSONObject{{"kind", "workgroup"}, {"workgroup_id", "wg-2"}};
    message["extensions"] = JSONObject{{"execution", JSONObject{{"auto", true}, {"workgroup_id", "wg-2"}, {"hop", 0}}}};
    return r.deliver(std::move(message));
  };
  const std::string one = whole("one");
  const std::string two = whole("two");
  const auto mcp = r.model().topics().mcp->mcp();
  std::vector<std::string> skipped;
  const auto onSkip = [&](const std::string& id, const std::string&) { skipped.push_back(id); };
  const auto taken = app::findWorkgroupRequest(*mcp, {}, {}, onSkip, MCPCallScope{r.dispatchID, {}});
  ASSERT_TRUE(taken) << taken.error().describe();
  EXPECT_FALSE(*taken) << "the earlier writer takes both";
  EXPECT_EQ(skipped, (std::vector<std::string>{one, two}));
  // Two whole-group requests were judged, yet the list of active sessions was fetched once and
  // used for both.
  EXPECT_EQ(r.calls("dispatch_sessions"), 1u) << "asked once per search";
  EXPECT_EQ(r.calls("dispatch_read"), 0u);

  // Without the active list no other member counts as active: the first request is read and runs here.
  r.service().script("dispatch_sessions", {MCPToolAnswer{"", false}, true});
  // The first search's skips are cleared, so the check at the end speaks for the second search
  // alone. That search gets no seen ids and therefore meets both messages again.
  skipped.clear();
  const auto found = app::findWorkgroupRequest(*mcp, {}, {}, onSkip, MCPCallScope{r.dispatchID, {}});
  ASSERT_TRUE(found) << found.error().describe();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->message.id, one);
  EXPECT_TRUE(skipped.empty());
}

TEST(WorkgroupRequests, SwitchingOffKeepsTheRunCountAndSwitchingOnResetsIt) {
  RequestsRig r;
  (void)r.deliver(RequestsRig::request(0));
  // One real run first, so the count is 1 and "kept" can be told apart from "reset to 0".
  r.loops->workgroupAutoCheck(r.id, false);
  ASSERT_TRUE(r.sent(1));
  ASSERT_TRUE(r.idle());
  // One switch and what must hold after it: the text it returns, whether handling is off, and the
  // run count.
  struct Step {
    bool on;
    std::string_view text;
    bool offAfter;
    std::int64_t runsAfter;
  };
  const Step steps[] = {
      {false, workgroup_text::off, true, 1},  // off keeps the count
      {false, workgroup_text::off, true, 1},  // off again: the same text, nothing changes
      {true, workgroup_text::on, false, 0},   // on resets
      {true, workgroup_text::on, false, 0},   // on while on: still the on text
  };
  // The steps share one session and build on each other, so their order in the table matters.
  for (const Step& step : steps) {
    EXPECT_EQ(r.loops->setWorkgroupAuto(step.on, r.id), step.text);
    EXPECT_EQ(r.loops->workgroupIsOff(r.id), step.offAfter);
    EXPECT_EQ(r.loops->workgroupRuns().at(r.id), step.runsAfter);
  }
  EXPECT_EQ(r.loops->setWorkgroupAuto(true, "never-off"), workgroup_text::on);
  // at() throws for a missing session, so this also shows that switching on made the entry.
  EXPECT_EQ(r.loops->workgroupRuns().at("never-off"), 0) << "switching on a session never switched off counts from 0";
}

}  // namespace
}  // namespace quv::test
