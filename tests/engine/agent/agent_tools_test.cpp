/*
 * Checks how the agent deals with failing model calls, rate-limit waits, tool calls and stops. The
 * rig takes its model scripts at construction, waits for the run to return and collects the
 * events; the result comes back as the return value, so it is missing from the event lists. The
 * failure table compares sleeps recorded by a manual clock and needs no real waiting. Stop tests
 * use a second thread that asks for the stop once the run is inside the wait or the tool.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include "engine/agent/agent.h"
#include "engine/agent/compaction.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/rate_limit.h"
#include "engine/stream/stream_idle.h"
#include "support/agent_rig.h"
#include "support/engine_events.h"
#include "support/fake_tools.h"
#include "support/scripted_approvals.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeTool;
using test::Script;
using test::ScriptedApprovals;
using test::ScriptedProvider;
using test::ScriptStep;
using test::SessionFixture;
using test::Kinds;

// Records each event and blocks just preCompact, so a compaction is refused while the rest of the
// run goes on as usual.
class VetoingHooks final : public HookFiring {
 public:
  std::vector<HookEvent> fired;
  HookOutcome fire(HookEvent event, std::string_view, const JSONValue&, std::stop_token) override {
    fired.push_back(event);
    HookOutcome o;
    o.blocked = event == HookEvent::preCompact;
    return o;
  }
};

// The manual clock comes first, so it outlives the provider that sleeps on it.
struct WithClock {
  ManualClock clock;
};

// An agent under the system text "sys" whose model and waits run on a manual clock and whose questions
// are answered by scripted approvals (allow once when the script runs out).
struct Rig : WithClock, test::AgentRig<> {
  explicit Rig(std::vector<Script> scripts = {}, std::string mode = "default")
      : AgentRig(std::make_shared<ScriptedProvider>(std::move(scripts), &clock), "m1", std::move(mode)) {
    config.system = "sys";
    config.clock = &clock;
    config.approval = approvals->callback();
  }
  RunResult run(const std::string& prompt = "go", std::stop_token stop = {}) {
    return agent().runHere(prompt, {}, {}, [this](EngineEvent e) {
      std::lock_guard g(lock);
      events.push_back(std::move(e));
    }, stop);
  }
  Kinds kinds() {
    std::lock_guard g(lock);
    return test::kindsOf(events);
  }

  std::shared_ptr<ScriptedApprovals> approvals =
      std::make_shared<ScriptedApprovals>(std::vector<ApprovalDecision>{}, ApprovalDecision::allowOnce());
  std::mutex lock;
  std::vector<EngineEvent> events;
};

Script failing(ModelError error) { return {ScriptStep::Fail{std::move(error)}}; }

const ModelError kIdle = ProviderError::streamCut(StreamEnd::idleTimeout, "m1", 90);
const ModelError kOverflow = ProviderError::api("invalid_request_error", "prompt is too long: 300000 tokens");

TEST(AgentFailures, RecoveriesAndEndsUnderTheManualClock) {
  // One run per row, with sleeps listing the waits in order. An empty optional means the result
  // must not have that field.
  struct Case {
    std::string name;
    std::vector<Script> scripts;
    std::optional<std::int64_t> compactAt;
    bool veto = false;
    Kinds kinds;
    RunResult::Subtype subtype;
    std::optional<std::string> message;
    std::optional<std::string> errorKind;
    std::vector<Duration> sleeps;
    std::size_t requests;
  };
  using S = RunResult::Subtype;
  const std::string overflowEnd = std::string(compaction::overflowHint) + ": " + ModelError(kOverflow).describe();
  // A cut for idleness is retried once with no wait, so two cuts give 2 requests and no sleeps. A
  // 429 without Retry-After waits 2s, then 4s, and the third ends the run: 3 requests, 2 waits. An
  // overflow with compactAt set is compacted and sent again: failed call, summary, answer, 3
  // requests. The limit of 1'000'000 is far above these short prompts, so the overflow and not the
  // size check starts the compaction. A veto skips the summary call, hence 1 request.
  const std::vector<Case> cases{
      {"idle twice", {{ProviderEvent::textDelta("half"), ScriptStep::Fail{kIdle}}, failing(kIdle)}, {}, false,
       {"textDelta", "streamRetry"}, S::error, *stream_idle::text(kIdle), "idle_timeout", {}, 2},
      {"idle once", {failing(kIdle), test::script::text("done")}, {}, false,
       {"streamRetry", "textDelta", "callUsage", "assistantMessage"}, S::success, {}, {}, {}, 2},
      {"429 three times", {failing(ProviderError::rateLimited("", "")), failing(ProviderError::rateLimited("", "")),
                           failing(ProviderError::rateLimited("", ""))},
       {}, false, {"rateLimitWait", "rateLimitWait"}, S::error, std::string(rate_limit::notice), "rate_limited",
       {2s, 4s}, 3},
      {"retry-after 120", {failing(ProviderError::rateLimited("120", "")), test::script::text("done")}, {}, false,
       {"rateLimitWait", "textDelta", "callUsage", "assistantMessage"}, S::success, {}, {}, {30s}, 2},
      {"overflow without compactAt", {failing(kOverflow)}, {}, false, {}, S::error, overflowEnd,
       "context_overflow", {}, 1},
      {"overflow compacted", {failing(kOverflow), test::script::text("the summary"), test::script::text("done")},
       1'000'000, false, {"compacted", "textDelta", "callUsage", "assistantMessage"}, S::success, {}, {},
       {}, 3},
      {"overflow with a vetoing hook", {failing(kOverflow)}, 1'000'000, true, {"compactFailed"}, S::error,
       overflowEnd, "context_overflow", {}, 1},
      {"tools not supported", {failing(ProviderError::http(400, "{\"error\":{\"code\":\"tools_not_supported\"}}"))},
       {}, false, {}, S::error, std::string(pseudo_tool_call::toolsNotSupportedNotice), "tools_not_supported", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scripts);
    rig.config.compactAt = c.compactAt;
    auto hooks = std::make_shared<VetoingHooks>();
    if (c.veto) rig.config.hooks = hooks;
    const RunResult r = rig.run();
    EXPECT_EQ(rig.kinds(), c.kinds);
    EXPECT_EQ(r.subtype, c.subtype);
    EXPECT_EQ(r.errorMessage, c.message);
    EXPECT_EQ(r.errorKind, c.errorKind);
    EXPECT_EQ(rig.clock.sleeps(), c.sleeps);
    EXPECT_EQ(rig.provider->requests().size(), c.requests);
    EXPECT_EQ(r.numTurns, 1);  // retried calls are not counted
    if (c.name == "overflow compacted") {
      bool found = false;
      for (const auto& e : rig.session.events()) {
        if (e.type == SessionEvent::Kind::compact) {
          found = true;
          EXPECT_EQ(e.payload, (JSONValue(JSONObject{{"trigger", "overflow"}})));
        }
      }
      EXPECT_TRUE(found);
    }
    if (c.name == "retry-after 120") {
      // The wait the row shows is the one slept: the Retry-After value cut to 30 seconds.
      std::lock_guard g(rig.lock);
      EXPECT_EQ(rig.events[0], (EngineEvent{EngineEvent::RateLimitWait{30}}));
    }
    if (c.veto) {
      std::lock_guard g(rig.lock);
      // After an overflow a veto is reported as an event; at the turn-start check in
      // agent_turn_test.cpp it passes without one.
      EXPECT_EQ(rig.events[0], (EngineEvent{EngineEvent::CompactFailed{"compaction vetoed by hook"}}));
    }
  }
}

// A clock whose sleeps last until the run is stopped.
class BlockingClock final : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  MonoTime monotonic() const override { return std::chrono::steady_clock::now(); }
  // Announces the sleep, then waits with a predicate that is never true, so only the stop token
  // can end it. The wait gives up the lock meanwhile, which lets waitUntilSleeping() look at the
  // flag. Returns false in the end, for a sleep that was cut short.
  bool sleepFor(Duration, std::stop_token stop) override {
    std::unique_lock g(lock);
    sleeping_ = true;
    cv_.notify_all();
    // condition_variable_any is needed here because std::condition_variable has no wait that takes
    // a stop token.
    std::condition_variable_any wake;
    wake.wait(g, stop, [] { return false; });
    return false;
  }
  void waitUntilSleeping() {
    std::unique_lock g(lock);
    cv_.wait(g, [&] { return sleeping_; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv_;
  bool sleeping_ = false;
};

TEST(AgentFailures, StopDuringARateLimitWaitEndsTheRunAsCancelled) {
  Rig rig({failing(ProviderError::rateLimited("", ""))});
  BlockingClock clock;
  rig.config.clock = &clock;
  std::stop_source stop;
  // Waiting for the sleep first makes sure the stop lands inside the rate-limit wait and not
  // before the model call. The thread is declared after clock and stop, so it is joined before
  // they are destroyed.
  std::jthread stopper([&] {
    clock.waitUntilSleeping();
    stop.request_stop();
  });
  const RunResult r = rig.run("go", stop.get_token());
  EXPECT_EQ(r.subtype, RunResult::Subtype::cancelled);
  EXPECT_EQ(r.terminalReason, "interrupted");
  EXPECT_EQ(r.errorKind, "rate_limited");
  EXPECT_EQ(r.numTurns, 1);
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "result"}));
}

TEST(AgentTools, ToolCallsRunWithApprovalsAndRecordsAndTheRunGoesOn) {
  Rig rig({[] {
             Script s{ProviderEvent::block(ToolUseBlock{"t1", "Bash", JSONObject{{"command", "make"}}}),
                      ProviderEvent::block(ToolUseBlock{"t2", "Nope", JSONObject{}}),
                      ProviderEvent::finished("tool_use")};
             return s;
           }(),
           test::script::text("done")});
  auto bash = std::make_shared<FakeTool>("Bash", ToolOutput{"built\n", false, {}}, false,
                                         test::ToolFacts{.target = CallTarget::shellCommand});
  rig.config.tools = {bash};
  const RunResult r = rig.run();
  EXPECT_EQ(r.subtype, RunResult::Subtype::success);
  // The calls run one after the other here, and permissionWaited belongs to Bash alone. The first
  // answer has no callUsage because its script reports no usage.
  EXPECT_EQ(rig.kinds(), (Kinds{"assistantMessage", "toolStarted", "permissionWaited", "toolFinished", "toolStarted",
                                "toolFinished", "textDelta", "callUsage", "assistantMessage"}));
  EXPECT_EQ(rig.session.kinds(),
            (Kinds{"system/init", "user", "assistant", "permission", "user", "assistant", "result"}));
  const auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  const Message& results = requests[1].messages.back();
  // An unknown tool does not end the run: the model gets an error result under the call's id and
  // can go on. No question is asked for it, so the approvals saw one request.
  EXPECT_EQ(results.blocks, (std::vector<Block>{ToolResultBlock{"t1", "built\n", false},
                                                ToolResultBlock{"t2", "unknown tool: Nope", true}}));
  EXPECT_EQ(rig.approvals->requests().size(), 1u);
}

// A tool that ignores stop until the test lets it go.
class StubbornTool final : public Tool {
 public:
  ToolSpec spec() const override { return {"Bash", "", JSONObject{}}; }
  bool isReadOnly() const override { return true; }
  ToolOutput run(const JSONValue&, const ToolContext&, std::stop_token) override {
    std::unique_lock g(lock);
    started_ = true;
    cv_.notify_all();
    cv_.wait(g, [&] { return released_; });
    done_ = true;
    cv_.notify_all();
    return {"late", false, {}};
  }
  void waitStarted() {
    std::unique_lock g(lock);
    cv_.wait(g, [&] { return started_; });
  }
  // Lets the tool go and waits until it is about to return, so the test does not go on while the
  // tool is still held.
  void finish() {
    std::unique_lock g(lock);
    released_ = true;
    cv_.notify_all();
    cv_.wait(g, [&] { return done_; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv_;
  bool started_ = false, released_ = false, done_ = false;
};

TEST(AgentTools, StoppedToolIsLeftRunningAndReportedOnce) {
  Rig rig({test::script::toolCall("t1", "Bash", JSONObject{{"command", "ls"}})}, "bypassPermissions");
  auto tool = std::make_shared<StubbornTool>();
  rig.config.tools = {tool};
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> reports;
  rig.config.stuck = [&](const std::string& name, const std::string& path) {
    std::lock_guard g(lock);
    reports.emplace_back(name, path);
  };
  std::stop_source stop;
  // The stop comes only after the tool has started; earlier it could cancel the run before any
  // tool was running.
  std::jthread stopper([&] {
    tool->waitStarted();
    stop.request_stop();
  });
  // Returns while the tool is still blocked inside run(), since nothing has released it yet.
  const RunResult r = rig.run("go", stop.get_token());
  EXPECT_EQ(r.subtype, RunResult::Subtype::cancelled);
  std::optional<ToolOutput> finished;
  for (const auto& e : rig.events) {
    if (const auto* f = std::get_if<EngineEvent::ToolFinished>(&e.value)) finished = f->output;
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, ToolOutput::error("Bash: stopped, but the tool did not end within 3s and was left running"));
  // Without this release the tool would wait forever.
  tool->finish();
  std::lock_guard g(lock);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, "Bash");
  // The second report value is the path of a file whose first line names the tool.
  std::ifstream report(reports[0].second);
  std::string first;
  std::getline(report, first);
  EXPECT_TRUE(first.starts_with("quv stuck tool: Bash at ")) << first;
  // The results were recorded before the run ended as cancelled.
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "assistant", "permission", "user", "result"}));
}

}  // namespace
}  // namespace quv
