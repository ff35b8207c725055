/*
 * Runs whole lists of tool calls through tool_execution and checks what happens in which order:
 * which calls run side by side, which events come out, and which output belongs to which call.
 * MeetingTool reveals real overlap by waiting in a shared Meeting, and Rig gathers the events
 * under a lock because they may come from several threads. Other tests call the steps around a run
 * directly: choosing a batch, building a call's context, applying the post-tool hook and turning
 * outputs into result blocks. Outputs stay in the order of the calls, whatever the order in which
 * the tools finish.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "engine/agent/tool_execution.h"
#include "support/agent_rig.h"
#include "support/fake_tools.h"
#include "support/scripted_approvals.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeTool;
using test::ToolFacts;
using test::ScriptedApprovals;
using test::SessionFixture;
namespace exec = tool_execution;

// Tools that only answer once `count` of them run at the same time (or after a second, alone).
class Meeting {
 public:
  explicit Meeting(int count) : count_(count) {}
  // Returns true as soon as enough callers have arrived, and false after two seconds without them.
  // arrived_ never goes down, so once the count is reached a later caller passes at once: with a
  // count of two, the third arrival sees 3 >= 2.
  bool meet() {
    std::unique_lock g(lock);
    ++arrived_;
    // Sent with the lock held. Those already waiting check the count again, so the last arrival
    // releases them all.
    cv_.notify_all();
    return cv_.wait_for(g, 2s, [&] { return arrived_ >= count_; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv_;
  int arrived_ = 0;
  int count_;
};

// Facts of a lookup that may run side by side (a Read or a Grep), and of a subagent launch.
constexpr ToolFacts kLookup{.parallelSafe = true};
constexpr ToolFacts kSubagent{.background = true};

// Writes what it experienced into its output: the name, " ran" or " ran alone", then the input as
// JSON. A test can thus tell from the text whether the calls overlapped and which input each one
// got.
class MeetingTool final : public Tool {
 public:
  MeetingTool(std::string name, std::shared_ptr<Meeting> meeting, Duration delay = 0ms, ToolFacts facts = kLookup)
      : name_(std::move(name)), meeting_(std::move(meeting)), delay_(delay), facts_(facts) {}
  ToolSpec spec() const override { return {name_, "", JSONObject{}}; }
  bool isReadOnly() const override { return true; }
  bool parallelSafe() const override { return facts_.parallelSafe; }
  bool runsInBackground() const override { return facts_.background; }
  ToolOutput run(const JSONValue& input, const ToolContext&, std::stop_token) override {
    if (delay_ > 0ms) sleepFor(delay_, {});
    // Without a meeting there is nobody to wait for, and the tool reports a plain " ran". The
    // delay comes before the meeting, so it also postpones the arrival.
    const bool together = !meeting_ || meeting_->meet();
    return {name_ + (together ? " ran" : " ran alone") + input.jsonString(), false, {}};
  }

 private:
  std::string name_;
  std::shared_ptr<Meeting> meeting_;
  Duration delay_;
  ToolFacts facts_;
};

// Prepares a phase with no rules and a user who allows each call once unless a test scripts
// something else. Tools are added by the test, so an unregistered name stays unknown.
struct Rig : test::AgentRig<> {
  explicit Rig(std::string mode = "default") : AgentRig(std::make_shared<test::ScriptedProvider>(), "m1", mode) {
    config.approval = approvals->callback();
    meta = session.meta();
    gate = *PermissionGate::make(*permission_mode::fromRaw(mode), {}, {}, meta.cwd, session.dir.path().string());
    base.cwd = meta.cwd;
  }
  void add(std::shared_ptr<Tool> tool) { byName.emplace(tool->spec().name, std::move(tool)); }

  // Starts with an empty list and lets the phase fill it by call position. An entry without a
  // value stands for a call that never completed.
  std::vector<std::optional<ToolOutput>> run(const std::vector<ToolCall>& calls, std::stop_token stop = {}) {
    exec::Phase phase{config, services, [this](EngineEvent e) {
                        // Calls of one batch run at the same time, so events may arrive from
                        // several threads; without the lock the vector could be corrupted.
                        std::lock_guard g(lock);
                        events.push_back(std::move(e));
                      },
                      stop, {}};
    std::vector<std::optional<ToolOutput>> outputs;
    exec::runToolCalls(phase, calls, byName, gate, meta, base, outputs, interrupted);
    return outputs;
  }
  // "kind id" for each event.
  std::vector<std::string> trace() {
    std::lock_guard g(lock);
    std::vector<std::string> out;
    for (const auto& e : events) {
      std::string id = std::visit(
          [](const auto& v) -> std::string {
            // Chosen at compile time for each event type, so an event without an id is listed as
            // its kind and a trailing blank instead of failing to compile.
            if constexpr (requires { v.id; }) return v.id;
            return "";
          },
          e.value);
      out.push_back(std::string(e.kindName()) + " " + id);
    }
    return out;
  }

  // The script is empty and the second argument answers in its place, which is how the make call
  // in the first test gets through.
  std::shared_ptr<ScriptedApprovals> approvals =
      std::make_shared<ScriptedApprovals>(std::vector<ApprovalDecision>{}, ApprovalDecision::allowOnce());
  ToolCallServices services;
  ToolsByName byName;
  PermissionGate gate;
  SessionMeta meta;
  ToolContext base;
  bool interrupted = false;
  std::mutex lock;
  std::vector<EngineEvent> events;
};

// Read and Grep form one batch, Bash interrupts it, and the last Read runs by itself. Both starts
// of the batch come before its first end, and toolEnded shows up for the batch alone.
TEST(ToolExecution, LookupsSideBySideThenTheShellAloneThenALoneLookup) {
  Rig rig;
  // A count of two makes Read and Grep prove their overlap: run one after the other, the first
  // would time out and say " ran alone". The fourth call passes at once as the third arrival.
  auto meeting = std::make_shared<Meeting>(2);
  rig.add(std::make_shared<MeetingTool>("Read", meeting));
  rig.add(std::make_shared<MeetingTool>("Grep", meeting));
  rig.add(std::make_shared<FakeTool>("Bash", ToolOutput{"built", false, {}}, false));
  const auto outputs = rig.run({{"r1", "Read", JSONObject{{"n", 1}}},
                                {"g", "Grep", JSONObject{}},
                                {"b", "Bash", JSONObject{{"command", "make"}}},
                                {"r2", "Read", JSONObject{{"n", 2}}}});
  EXPECT_EQ(rig.trace(), (std::vector<std::string>{"toolStarted r1", "toolStarted g", "toolEnded r1",
                                                   "toolFinished r1", "toolEnded g", "toolFinished g", "toolStarted b",
                                                   "permissionWaited b", "toolFinished b", "toolStarted r2",
                                                   "toolFinished r2"}));
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(outputs[0]->content, "Read ran{\"n\":1}");
  EXPECT_EQ(outputs[1]->content, "Grep ran{}");
  EXPECT_EQ(outputs[2]->content, "built");
  EXPECT_EQ(outputs[3]->content, "Read ran{\"n\":2}");
  EXPECT_FALSE(rig.interrupted);
  for (const auto& e : rig.events) {
    if (const auto* ended = std::get_if<EngineEvent::ToolEnded>(&e.value)) {
      EXPECT_GE(ended->secondsAgo, 0.0);
    }
  }
}

// The launch takes 150 ms while the lookups are instant, so it finishes last. The lookups do not
// wait for it, yet its result has to stay first because results follow the order of the calls.
TEST(ToolExecution, SubagentLaunchFinishesLastButKeepsItsPlace) {
  Rig rig;
  rig.add(std::make_shared<MeetingTool>("Agent", nullptr, 150ms, kSubagent));
  rig.add(std::make_shared<MeetingTool>("Read", nullptr));
  const auto outputs =
      rig.run({{"a", "Agent", JSONObject{}}, {"r1", "Read", JSONObject{}}, {"r2", "Read", JSONObject{}}});
  EXPECT_EQ(rig.trace(),
            (std::vector<std::string>{"toolStarted a", "toolStarted r1", "toolStarted r2",
                                      "toolEnded r1", "toolFinished r1", "toolEnded r2", "toolFinished r2",
                                      "toolFinished a"}));
  const auto [blocks, images] = exec::results({{"a", "Agent", {}}, {"r1", "Read", {}}, {"r2", "Read", {}}}, outputs);
  EXPECT_EQ(blocks[0], (ToolResultBlock{"a", "Agent ran{}", false}));
}

// The stop comes from the hook of the first call, while the batch is still being authorized. Grep
// is then not even announced, and Read does not run although it was started.
TEST(ToolExecution, StopDuringABatchAuthorizationRunsNoneOfIt) {
  Rig rig;
  auto read = std::make_shared<FakeTool>("Read", ToolOutput{"ok", false, {}}, true, kLookup);
  auto grep = std::make_shared<FakeTool>("Grep", ToolOutput{"ok", false, {}}, true, kLookup);
  rig.add(read);
  rig.add(grep);
  std::stop_source run;
  rig.services.hooks = [&](ToolHookEvent event, std::string_view, const JSONValue&, std::stop_token) {
    if (event == ToolHookEvent::preToolUse) run.request_stop();
    return HookOutcome{};
  };
  // Bash is not registered here. It is still answered as interrupted and not as unknown, since the
  // phase ends before reaching it.
  const std::vector<ToolCall> calls{{"r", "Read", JSONObject{}}, {"g", "Grep", JSONObject{}}, {"x", "Bash", {}}};
  const auto outputs = rig.run(calls, run.get_token());
  EXPECT_TRUE(rig.interrupted);
  EXPECT_EQ(rig.trace(), std::vector<std::string>{"toolStarted r"});
  EXPECT_TRUE(read->inputs().empty());
  const auto [blocks, images] = exec::results(calls, outputs);
  for (const auto& b : blocks) EXPECT_EQ(b, (ToolResultBlock{b.toolUseID, "interrupted before completion", true}));
}

// A call that cannot run still gets a start, a finish and an error output, so each call has an
// answer and the ones after it go on.
TEST(ToolExecution, RefusedAndUnknownCallsAreAnsweredAndThePhaseGoesOn) {
  Rig rig;
  rig.add(std::make_shared<FakeTool>("Read"));
  rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::deny("")});
  rig.config.approval = rig.approvals->callback();
  // Its own output is empty, so the refusal text found in this place can only come from the
  // authorization.
  rig.add(std::make_shared<FakeTool>("Bash", ToolOutput{}, false));
  const auto outputs =
      rig.run({{"u", "Mystery", JSONObject{}}, {"b", "Bash", JSONObject{{"command", "make"}}}, {"r", "Read", {}}});
  EXPECT_EQ(*outputs[0], ToolOutput::error("unknown tool: Mystery"));
  EXPECT_EQ(*outputs[1], ToolOutput::error("the user denied this tool call"));
  EXPECT_EQ(*outputs[2], (ToolOutput{"ok", false, {}}));
  EXPECT_EQ(rig.trace(), (std::vector<std::string>{"toolStarted u", "toolFinished u", "toolStarted b",
                                                   "permissionWaited b", "toolFinished b", "toolStarted r",
                                                   "toolFinished r"}));
}

TEST(ToolExecution, PostToolHookBlocksOrAddsContext) {
  struct Case {
    std::string name;
    HookOutcome outcome;
    std::string preContext;
    ToolOutput expected;
  };
  // Carries an image so that the cases show when images survive: added context keeps them, a block
  // replaces the output as a whole and drops them.
  const ToolOutput out{"result", false, {PreparedImage{"image/png", "AAAA", 1, 1}}};
  HookOutcome block;
  block.blocked = true;
  block.reason = "secret in output";
  HookOutcome contextB;
  contextB.context = "B";
  // The context from before the run comes first, joined by a bar: A and B give "[hook context] A |
  // B". With neither, the output comes back without an extra line.
  const std::vector<Case> cases{
      {"block", block, "A", ToolOutput::error("hook blocked the result: secret in output")},
      {"both contexts", contextB, "A", {"result\n[hook context] A | B", false, out.images}},
      {"only post", contextB, "", {"result\n[hook context] B", false, out.images}},
      {"only pre", {}, "A", {"result\n[hook context] A", false, out.images}},
      {"none", {}, "", out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JSONValue payload;
    FireToolHook hooks = [&](ToolHookEvent event, std::string_view tool, const JSONValue& p, std::stop_token) {
      EXPECT_EQ(event, ToolHookEvent::postToolUse);
      EXPECT_EQ(tool, "Read");
      payload = p;
      return c.outcome;
    };
    EXPECT_EQ(exec::afterPostToolHook(hooks, {"r", "Read", JSONObject{{"file_path", "a"}}}, c.preContext, out, {}),
              c.expected);
    // The hook sees the tool's bare text, without the earlier hook's context and without the
    // images.
    EXPECT_EQ(payload, (JSONValue(JSONObject{{"tool_name", "Read"},
                                             {"tool_input", JSONObject{{"file_path", "a"}}},
                                             {"tool_response", "result"},
                                             {"is_error", false}})));
  }
}

class RecordingDiagnostics final : public DiagnosticsService {
 public:
  std::vector<std::string> edited;
  std::optional<std::string> drain(std::stop_token) override { return std::nullopt; }
  // Copies the path, since the view may not outlive the call.
  void afterEdit(std::string_view path) override { edited.emplace_back(path); }
};

// Of four calls one has failed, one has no path and one an empty path; only the last is reported.
// The path arrives as written in the input. Bypass mode keeps approvals out of the way.
TEST(ToolExecution, OnlySuccessfulEditsWithAPathReachDiagnostics) {
  Rig rig("bypassPermissions");
  auto diagnostics = std::make_shared<RecordingDiagnostics>();
  rig.config.diagnostics = diagnostics;
  const ToolFacts writes{.target = CallTarget::writtenFile};
  rig.add(std::make_shared<FakeTool>("Write", ToolOutput{"written", false, {}}, false, writes));
  rig.add(std::make_shared<FakeTool>("Edit", ToolOutput::error("no match"), false, writes));
  rig.run({{"1", "Edit", JSONObject{{"file_path", "a.txt"}}},
           {"2", "Write", JSONObject{{"content", "x"}}},
           {"3", "Write", JSONObject{{"file_path", ""}}},
           {"4", "Write", JSONObject{{"file_path", "sub/b.txt"}}}});
  EXPECT_EQ(diagnostics->edited, std::vector<std::string>{"sub/b.txt"});
}

TEST(ToolExecution, CallContextBySandboxModeAndPrivateApproval) {
  SessionFixture session;
  AgentConfig agent{.store = session.store, .sessionID = session.id};
  struct Case {
    bool sandbox;
    bool confined;
    PermissionMode mode;
    SandboxPolicy expected;
    WebFetchPrivatePolicy fetch;
  };
  using M = PermissionMode;
  using S = SandboxPolicy;
  using W = WebFetchPrivatePolicy;
  // Without a sandbox the policy is off even for a confined run. With one, plan mode is read-only
  // and the default and auto modes may write to the workspace. Bypass mode turns it off unless the
  // run is confined, which brings back workspaceWrite. Bypass also sets the fetch policy, whatever
  // the sandbox does.
  const std::vector<Case> cases{
      {false, true, M::plan, S::off, W::none},
      {true, false, M::plan, S::readOnly, W::none},
      {true, false, M::bypassPermissions, S::off, W::bypass},
      {true, true, M::bypassPermissions, S::workspaceWrite, W::bypass},
      {true, false, M::defaultMode, S::workspaceWrite, W::none},
      {true, false, M::autoMode, S::workspaceWrite, W::none},
  };
  ToolContext base;
  base.cwd = "/work";
  for (const auto& c : cases) {
    agent.sandbox = c.sandbox;
    agent.confined = c.confined;
    // The tool pointer is null, as the context is built from the mode, the write target and the
    // read-only mark alone.
    const ToolContext ctx = exec::callContext(agent, base, "id", {nullptr, c.mode, "", WriteTarget{"/work/f", 1}});
    EXPECT_EQ(ctx.sandbox, c.expected);
    EXPECT_EQ(ctx.webFetchPrivate, c.fetch);
    EXPECT_EQ(ctx.toolUseID, "id");
    EXPECT_EQ(ctx.writeTarget, (WriteTarget{"/work/f", 1}));
    EXPECT_EQ(ctx.cwd, "/work");
  }
  agent.privateApprovals->insert("fetch-1");
  const Authorization::Allowed allowed{nullptr, M::defaultMode, "", std::nullopt};
  // Building the context uses the approval up: the first call for fetch-1 is approved, the second
  // gets none. The order of these two lines therefore matters.
  EXPECT_EQ(exec::callContext(agent, base, "fetch-1", allowed).webFetchPrivate, W::approved);
  EXPECT_EQ(exec::callContext(agent, base, "fetch-1", allowed).webFetchPrivate, W::none);
  EXPECT_FALSE(exec::callContext(agent, base, "id", allowed).readOnlyCall);
  EXPECT_TRUE(exec::callContext(agent, base, "id", {nullptr, M::defaultMode, "", std::nullopt, true}).readOnlyCall);
}

// Images are gathered behind all results and keep the order of their calls, here two from a and
// one from b. A failed output still hands over its image, and the missing third one becomes an
// error result.
TEST(ToolExecution, ResultsPutEveryToolResultBeforeTheImages) {
  const std::vector<ToolCall> calls{{"a", "Read", {}}, {"b", "Read", {}}, {"c", "Read", {}}};
  const std::vector<std::optional<ToolOutput>> outputs{
      ToolOutput{"one", false, {PreparedImage{"image/png", "P1", 1, 1}, PreparedImage{"image/gif", "G1", 1, 1}}},
      ToolOutput{"two", true, {PreparedImage{"image/jpeg", "J2", 1, 1}}}, std::nullopt};
  const auto [blocks, images] = exec::results(calls, outputs);
  EXPECT_EQ(blocks, (std::vector<ToolResultBlock>{{"a", "one", false}, {"b", "two", true},
                                                  {"c", "interrupted before completion", true}}));
  EXPECT_EQ(images, (std::vector<ImageBlock>{{"image/png", "P1"}, {"image/gif", "G1"}, {"image/jpeg", "J2"}}));
}

// The result is a half-open range that starts at the given index and grows while calls are safe: 0
// gives 0 to 2, as index 2 is not safe. An unsafe start gives an empty range, 2 to 2, and so does
// a start beyond the seven entries, 9 to 9, without reading past the end.
TEST(ToolExecution, ParallelBatches) {
  const std::vector<bool> safe{true, true, false, true, false, true, true};
  using R = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(exec::parallelBatch(safe, 0), (R{0, 2}));
  EXPECT_EQ(exec::parallelBatch(safe, 2), (R{2, 2}));
  EXPECT_EQ(exec::parallelBatch(safe, 3), (R{3, 4}));
  EXPECT_EQ(exec::parallelBatch(safe, 5), (R{5, 7}));
  EXPECT_EQ(exec::parallelBatch(safe, 9), (R{9, 9}));
}

}  // namespace
}  // namespace quv
