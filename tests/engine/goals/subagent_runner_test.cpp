/*
 * Runs SubagentRunner from end to end against scripted models, so no network is involved. Rig
 * holds one parent session, the runner and a launch; a test adjusts the launch, queues the model's
 * answers and then starts a foreground or background run. What happened is read from the tool
 * output, the child session in the store, the requests the model received, the live list and the
 * task registry. Background work settles on other threads, so those tests poll with eventually
 * before they look. The final test covers UsageTap, which sits between a provider and its reader.
 */
#include "engine/goals/subagent_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "engine/base/text.h"
#include "engine/goals/subagent_turn_limit.h"
#include "engine/goals/usage_tap.h"
#include "engine/stream/run_registry.h"
#include "engine/telemetry/trace_fixture.h"
#include "engine/telemetry/tracing_provider.h"
#include "engine/tools/write_tool.h"
#include "support/engine_events.h"
#include "support/fake_tools.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv::goals {
namespace {

using test::Script;
using test::ScriptStep;
using namespace std::chrono_literals;

// A message of text and tool calls, as one model answer.
Script answer(const std::string& text, const std::vector<std::string>& tools = {}, Usage usage = {10, 5}) {
  Script out;
  // Empty text adds no block at all, so answer("", {"Read"}) is a message holding just a tool
  // call. The turn limit tests rely on this to produce runs without partial text.
  if (!text.empty()) out.push_back(ProviderEvent::block(TextBlock{text}));
  for (std::size_t i = 0; i < tools.size(); ++i) {
    // The index keeps ids apart within one message: answer("half", {"Read"}) gives "t0half". Two
    // answers with the same text repeat their ids.
    out.push_back(ProviderEvent::block(ToolUseBlock{"t" + std::to_string(i) + text, tools[i], JSONObject{}}));
  }
  out.push_back(ProviderEvent::usage(usage));
  // The finish reason follows from the tools: with a call in the message the run goes on to
  // another model call, without one the answer is final.
  out.push_back(ProviderEvent::finished(tools.empty() ? "end_turn" : "tool_use"));
  return out;
}

// Searches the text and tool result blocks of every message, whatever its role. The system prompt
// is not searched, so tests compare that field directly.
bool mentions(const ModelRequest& request, std::string_view text) {
  for (const Message& message : request.messages) {
    for (const Block& block : message.blocks) {
      if (const auto* t = std::get_if<TextBlock>(&block); t && t->text.find(text) != std::string::npos) return true;
      if (const auto* r = std::get_if<ToolResultBlock>(&block); r && r->content.find(text) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// Waits (real time, at most ten seconds) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // 2000 rounds of 5 ms make up the ten seconds. The condition runs on the calling thread, so it
  // must take the lock of any state that a worker also writes.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One more check covers a condition that became true during the last sleep.
  return done();
}

// A tool that notes what the runner shows for the session's live run while it runs.
class LiveProbe final : public Tool {
 public:
  // The weak pointer lets the probe reach the runner without keeping it alive.
  LiveProbe(std::string name, std::weak_ptr<SubagentRunner> runner, std::string parent)
      : name_(std::move(name)), runner_(std::move(runner)), parent_(std::move(parent)) {}
  ToolSpec spec() const override { return {name_, "probe", JSONObject{{"type", "object"}}}; }
  bool isReadOnly() const override { return true; }
  ToolOutput run(const JSONValue&, const ToolContext&, std::stop_token) override {
    // The lock result is used unchecked, so the runner must outlive any run that uses this probe;
    // Rig holds it for the length of a test. The live list is fetched before the probe takes its
    // own mutex, so the probe does not hold that mutex while calling into the runner.
    const auto runs = runner_.lock()->live(parent_);
    std::lock_guard guard(lock);
    // With nothing live a default LiveRun is stored, so the number of entries still equals the
    // number of calls.
    seen.push_back(runs.empty() ? LiveRun{} : runs.front());
    return {"probed " + name_, false, {}};
  }
  std::vector<LiveRun> seenRuns() const {
    // Returns a copy made under the lock, so the caller can go through it while tools may still be
    // running.
    std::lock_guard guard(lock);
    return seen;
  }

 private:
  std::string name_;
  std::weak_ptr<SubagentRunner> runner_;
  std::string parent_;
  mutable std::mutex lock;
  std::vector<LiveRun> seen;
};

struct Rig {
  Rig() {
    // The allowed tool is written to the stored session before any launch, because the child takes
    // its session permissions from there.
    auto meta = parent.meta();
    meta.sessionAllowedTools = {"Read"};
    EXPECT_TRUE(parent.store.writeMeta(meta));
  }
  ToolOutput runSync(const std::string& prompt = "look around", std::stop_token stop = {}) {
    // The definition is looked up by name in launch, which holds its own copy of scout. Changing
    // scout afterwards has no effect, so tests edit launch.definitions[0].
    return runner->runSync(launch, scout.name, prompt, "scan", "toolu_1", std::move(stop));
  }
  std::vector<SessionMeta> children() const { return parent.store.subagents(parent.id)->list(); }

  // Member order matters: members are initialised from top to bottom, so the probes need runner
  // and parent above them, and launch needs all of them. Destruction goes the other way and leaves
  // the parent session until last.
  test::SessionFixture parent;
  SubagentDefinition scout{"scout", "looks around", {}, "scout system", "", 0};
  std::shared_ptr<test::ScriptedProvider> model = std::make_shared<test::ScriptedProvider>();
  std::shared_ptr<SubagentRunner> runner = SubagentRunner::make();
  std::shared_ptr<LiveProbe> read = std::make_shared<LiveProbe>("Read", runner, parent.id);
  std::shared_ptr<LiveProbe> grep = std::make_shared<LiveProbe>("Grep", runner, parent.id);
  // Agent and TaskControl are in the list so that ToolsOfTheChild can show they are withheld from
  // the child.
  SubagentLaunch launch{
      .store = parent.store,
      .parentSessionID = parent.id,
      .definitions = {scout},
      .provider = model,
      .tools = {read, grep, std::make_shared<test::FakeTool>("Agent"), std::make_shared<test::FakeTool>("TaskControl")},
      .defaultSystem = "default system"};
};

TEST(SubagentRunner, ForegroundOutcomes) {
  struct Row {
    std::string name;
    std::int64_t maxTurns;
    std::vector<Script> scripts;
    ToolOutput want;
  };
  const std::string limitText = subagent_turn_limit::result("", 2).text;
  // Text from an earlier message is used just when the limit cuts the run off: "half" survives
  // there, while "early words" is not put in place of a final message without text. The wanted
  // output of the last row is a filler that is not compared.
  const std::vector<Row> rows = {
      {"success", 0, {answer("found it")}, {"found it", false, {}}},
      {"last message without text",
       0,
       {answer("early words", {"Read"}),
        {ProviderEvent::block(ThinkingBlock{"hm", std::nullopt}), ProviderEvent::finished()}},
       {"(subagent scout returned no text)", false, {}}},
      {"turn limit with partial text",
       2,
       {answer("half", {"Read"}), answer("", {"Grep"})},
       {subagent_turn_limit::mark(2) + "\n\nhalf", false, {}}},
      {"turn limit without text",
       2,
       {answer("", {"Read"}), answer("", {"Grep"})},
       {"subagent scout failed: " + limitText, false, {}}},
      {"error result",
       0,
       {Script{ScriptStep::Fail{ModelError(ProviderError::http(400, "bad request"))}}},
       {"", false, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    rig.launch.definitions[0].maxTurns = row.maxTurns;
    // One script is used up per model call, so a row lists as many scripts as the run should make
    // calls.
    for (const Script& script : row.scripts) rig.model->add(script);
    const ToolOutput output = rig.runSync();
    if (row.name == "error result") {
      // The error's own wording between the parentheses is left open; the frame around it is
      // fixed. Even this outcome is ordinary content, with isError false.
      EXPECT_TRUE(output.content.starts_with("subagent scout finished with error (")) << output.content;
      EXPECT_TRUE(output.content.ends_with(")"));
      EXPECT_FALSE(output.isError);
    } else {
      EXPECT_EQ(output, row.want);
    }
    // The run must leave the live list on failures and cut-offs too, not just on success.
    EXPECT_TRUE(rig.runner->live(rig.parent.id).empty());
  }
}

// A traced parent run whose model calls the Agent tool: the subagent's agent span hangs under that tool
// call's span, the child's tool and model spans under the agent span, and the parent's own spans stay
// under the run's root. A foreground and a background subagent alike.
TEST(SubagentRunner, ATracedParentsSubagentNestsUnderItsToolSpan) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "foreground");
    Rig rig;
    ManualClock clock;
    auto trace = std::make_shared<RunTrace>(rig.parent.id, "delegate", test::langfuseOptions(true), &clock);
    rig.launch.trace = trace;
    // The child's answers are queued on rig.model and the parent's on a separate provider, so
    // neither loop can take a script meant for the other.
    rig.model->add(answer("", {"Read"}));
    rig.model->add(answer("child done"));
    auto parentModel = std::make_shared<test::ScriptedProvider>();
    parentModel->add(test::script::toolCall(
        "call_0", "Agent",
        JSONObject{{"subagent_name", "scout"}, {"prompt", "look"}, {"run_in_background", background}}));
    parentModel->add(test::script::text("all done"));
    // Just the parent's provider is wrapped for tracing here. The child's model spans have to come
    // from the trace set in the launch. The allow rule lets the Agent call through without a
    // prompt.
    Agent agent(AgentConfig{.store = rig.parent.store,
                            .sessionID = rig.parent.id,
                            .provider = std::make_shared<TracingProvider>(parentModel, trace),
                            .tools = rig.runner->tools(rig.launch),
                            .rules = PermissionRules{.allow = {"Agent"}}});
    EngineStream stream = agent.run("delegate");
    const auto events = test::drain(stream);
    ASSERT_EQ(test::resultOf(events).subtype, RunResult::Subtype::success);
    // The parent can finish first, and reading the spans before the task has settled could miss
    // some of the child's.
    if (background) {
      ASSERT_TRUE(eventually([&] { return rig.runner->tasks().runningCount(rig.parent.id) == 0; }));
    }
    // The trace gets the parent's events here, after the run has been drained, and the tree must
    // still link up.
    for (const EngineEvent& e : events) trace->observe(e);

    const auto spans = trace->spans();
    // The map points into spans, so that vector must stay unchanged while the map is in use.
    std::map<std::string, const TraceSpan*> byID;
    for (const TraceSpan& span : spans) byID.emplace(span.spanID, &span);
    // Tells a root, which has no parent id, from a span whose parent id matches no recorded span.
    // Either mistake then shows up by name in the comparison.
    auto parentName = [&](const TraceSpan& span) -> std::string {
      if (!span.parentSpanID) return "(none)";
      const auto found = byID.find(*span.parentSpanID);
      return found == byID.end() ? "(dangling)" : found->second->name;
    };
    // A multiset, because "model" occurs twice under each parent and the order of the spans is not
    // part of what is checked.
    std::multiset<std::pair<std::string, std::string>> tree;
    for (const TraceSpan& span : spans) tree.emplace(span.name, parentName(span));
    EXPECT_EQ(tree, (std::multiset<std::pair<std::string, std::string>>{{"delegate", "(none)"},
                                                                        {"model", "delegate"},
                                                                        {"model", "delegate"},
                                                                        {"Agent", "delegate"},
                                                                        {"scout", "Agent"},
                                                                        {"model", "scout"},
                                                                        {"model", "scout"},
                                                                        {"Read", "scout"}}));
  }

  // Without a call id there is no tool span to hang a subagent under: it runs untraced.
  Rig rig;
  ManualClock clock;
  auto trace = std::make_shared<RunTrace>(rig.parent.id, "delegate", test::langfuseOptions(true), &clock);
  rig.launch.trace = trace;
  rig.model->add(answer("done"));
  // The empty string is the call id; the other tests pass "toolu_1" or "t" there.
  EXPECT_EQ(rig.runner->runSync(rig.launch, "scout", "look", "scan", "", {}).content, "done");
  EXPECT_TRUE(trace->spans().empty());
}

TEST(SubagentRunner, UnknownNamesListTheDefinitions) {
  Rig rig;
  // The names go in as scout, reviewer and come out sorted, with the built-in added, so the
  // message does not depend on the order of the list.
  rig.launch.definitions = subagents::withBuiltin({rig.scout, SubagentDefinition{"reviewer", "r", {}, "", "", 0}});
  EXPECT_EQ(rig.runner->runSync(rig.launch, "nobody", "p", "d", "t", {}),
            ToolOutput::error("unknown subagent \"nobody\" (available: general-purpose, reviewer, scout)"));
  EXPECT_EQ(rig.runner->startBackground(rig.launch, "", "p", "d", "t"),
            ToolOutput::error("unknown subagent \"\" (available: general-purpose, reviewer, scout)"));
  rig.launch.definitions.clear();
  EXPECT_EQ(SubagentRunner::unknown("x", rig.launch), "unknown subagent \"x\" (available: )");
  // An unknown name is refused before a task is registered or a child session is created.
  EXPECT_TRUE(rig.runner->tasks().list().empty());
  EXPECT_TRUE(rig.children().empty());
}

TEST(SubagentRunner, CancellingAForegroundRunKeepsThePartialText) {
  Rig rig;
  rig.model->add(answer("half way", {"Read"}));
  // The first answer leaves partial text and the second call never finishes, so the run is certain
  // to be in its second turn when it is stopped.
  rig.model->add(Script{ScriptStep::Stall{}});
  std::stop_source stop;
  // runSync blocks until the run ends, so it goes to another thread while this one requests the
  // stop.
  auto pending = std::async(std::launch::async, [&] { return rig.runSync("look", stop.get_token()); });
  // A second request proves that the first answer was taken in. Stopping sooner could lose "half
  // way" and change the message.
  ASSERT_TRUE(eventually([&] { return rig.model->requests().size() == 2; }));
  stop.request_stop();
  // Waiting for the result first means the child session is complete when it is listed below.
  const ToolOutput output = pending.get();
  const auto children = rig.children();
  ASSERT_EQ(children.size(), 1u);
  const auto path = rig.parent.store.subagents(rig.parent.id)->transcriptPath(children[0].id);
  EXPECT_EQ(
      output,
      (ToolOutput{
          "subagent scout interrupted (transcript " + path->string() + "); partial result: half way", false, {}}));
}

TEST(SubagentRunner, TheChildSessionItsToolsAndItsPrompts) {
  Rig rig;
  std::string prompt;
  // Each syllable takes three bytes in UTF-8, 600 in all, so a title cut by bytes would differ
  // from one cut after 60 characters.
  for (int i = 0; i < 200; ++i) prompt += "\uAC00";  // 200 Hangul syllables
  // The two larger usage numbers must stay out of the live count, which is 10 + 5 = 15.
  rig.model->add(answer("", {"Read", "Grep", "Read"}, Usage{10, 5, std::nullopt, 100, 200}));
  rig.model->add(answer("done"));
  rig.launch.definitions[0].maxTurns = 3;
  ASSERT_EQ(rig.runSync(prompt).content, "done");

  const auto children = rig.children();
  ASSERT_EQ(children.size(), 1u);
  const SessionMeta& child = children[0];
  const SessionMeta parentMeta = rig.parent.meta();
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\uAC00";
  EXPECT_EQ(child.title, "scout: " + sixty);
  EXPECT_EQ(child.cwd, parentMeta.cwd);
  EXPECT_EQ(child.model, parentMeta.model);
  EXPECT_EQ(child.permissionMode, parentMeta.permissionMode);
  EXPECT_EQ(child.sessionAllowedTools, std::vector<std::string>{"Read"});
  // The child copies settings from its parent but is not recorded as a fork of it.
  EXPECT_FALSE(child.forkedFrom);
  const auto childStore = rig.parent.store.subagents(rig.parent.id);
  EXPECT_EQ(childStore->root(), rig.parent.dir.path() / "sessions" / rig.parent.id / "subagents");
  const auto transcript = childStore->read(child.id);
  ASSERT_TRUE(transcript);
  // The title is shortened, but the transcript must hold the prompt in full.
  EXPECT_TRUE(std::any_of(transcript->begin(), transcript->end(), [&](const SessionEvent& e) {
    return e.type == SessionEvent::Kind::user && e.blocks && e.blocks->front() == Block(TextBlock{prompt});
  }));
  // The child's events never reach the parent transcript.
  for (const auto& e : rig.parent.events()) EXPECT_NE(e.type, SessionEvent::Kind::user);

  const auto requests = rig.model->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].system, "scout system");
  // With a limit of 3, the first request carries no notice. After that call 2 of 3 are left, and
  // the second request has the wrap-up text.
  EXPECT_FALSE(mentions(requests[0], "[turn limit]"));
  EXPECT_TRUE(mentions(requests[1], subagent_turn_limit::wrapUpNotice(2, 3)));

  // One message with three tool calls shows "Read +2" until the third call has finished; the tokens are
  // input plus output only.
  const auto seen = rig.read->seenRuns();
  // Read is called twice in the message, so its probe ran twice. Both runs, and the Grep call
  // between them, see the same label: the first tool's name plus the number of further calls.
  ASSERT_EQ(seen.size(), 2u);
  for (const LiveRun& run : seen) {
    EXPECT_EQ(run.tool, "Read +2");
    EXPECT_EQ(run.tokens, 15);
    EXPECT_EQ(run.id, "sub-1");
    EXPECT_EQ(run.name, "scout");
    EXPECT_EQ(run.description, "scan");
    EXPECT_FALSE(run.background);
  }
  EXPECT_EQ(rig.grep->seenRuns().at(0).tool, "Read +2");
  EXPECT_TRUE(rig.runner->live(rig.parent.id).empty());
}

TEST(SubagentRunner, ToolsOfTheChild) {
  struct Row {
    std::vector<std::string> definition;
    std::vector<std::string> want;
  };
  // An empty list offers all the launch's tools except Agent and TaskControl. Naming those two
  // does not bring them back, and an unknown name such as "Nope" is dropped without an error.
  const std::vector<Row> rows = {
      {{}, {"Read", "Grep"}},
      {{"Agent", "Read"}, {"Read"}},
      {{"Nope", "Grep", "TaskControl"}, {"Grep"}},
  };
  for (const Row& row : rows) {
    Rig rig;
    rig.launch.definitions[0].tools = row.definition;
    // With no system prompt of its own, the child must get the launch's default, checked at the
    // end of the loop.
    rig.launch.definitions[0].system.clear();
    rig.model->add(answer("ok"));
    ASSERT_EQ(rig.runSync().content, "ok");
    std::vector<std::string> offered;
    const auto requests = rig.model->requests();
    for (const ToolSpec& spec : requests.at(0).tools) offered.push_back(spec.name);
    EXPECT_EQ(offered, row.want);
    EXPECT_EQ(rig.model->requests().at(0).system, "default system");
  }
}

TEST(SubagentRunner, ALimitComesFromTheDefinitionTheSettingOrTheDefault) {
  // The tuples hold the definition's limit, the setting and the limit expected: 0 and 0 give 100,
  // 7 beats 40, and 0 gives way to 4.
  for (auto [definition, setting, want] : {std::tuple{0, 0, 100}, std::tuple{7, 40, 7}, std::tuple{0, 4, 4}}) {
    Rig rig;
    rig.launch.definitions[0].maxTurns = definition;
    rig.launch.maxTurns = setting;
    // Each answer calls a tool, so the run does not end by itself. Exactly as many requests as the
    // limit shows that the limit stopped it.
    for (int i = 0; i < want; ++i) rig.model->add(answer("", {"Read"}));
    EXPECT_EQ(rig.runSync().content, "subagent scout failed: " + subagent_turn_limit::result("", want).text);
    EXPECT_EQ(rig.model->requests().size(), static_cast<std::size_t>(want));
  }
}

TEST(SubagentRunner, AConfinedParentsSubagentWritesOnlyInTheWorkingFolder) {
  Rig rig;
  auto meta = rig.parent.meta();
  // Bypassing permissions leaves confinement as the one thing that can refuse the outside write.
  meta.permissionMode = "bypassPermissions";
  ASSERT_TRUE(rig.parent.store.writeMeta(meta));
  // Outside both the working folder and the private temporary folder, which confined writes may use.
  char pattern[] = "/tmp/quv-confine-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path elsewhere = pattern;
  const auto outside = elsewhere / "escape.txt";
  const auto inside = std::filesystem::path(meta.cwd) / "inside.txt";
  rig.launch.tools = {std::make_shared<WriteTool>()};
  for (bool confined : {true, false}) {
    SCOPED_TRACE(confined ? "confined" : "free");
    rig.launch.confined = confined;
    // Both writes travel in one message, the outside one first, so a refusal must not stop the
    // inside write or the model's next answer.
    rig.model->add(Script{
        ProviderEvent::block(
            ToolUseBlock{"w1", "Write", JSONObject{{"file_path", outside.string()}, {"content", "x"}}}),
        ProviderEvent::block(ToolUseBlock{"w2", "Write", JSONObject{{"file_path", inside.string()}, {"content", "y"}}}),
        ProviderEvent::finished("tool_use")});
    rig.model->add(answer("written"));
    ASSERT_EQ(rig.runSync().content, "written");
    EXPECT_EQ(std::filesystem::exists(outside), !confined);
    EXPECT_TRUE(std::filesystem::exists(inside));
    // Both files go before the next pass, or a leftover would satisfy its exists check. Removing a
    // file that was never written is not an error.
    std::filesystem::remove(outside);
    std::filesystem::remove(inside);
  }
  std::filesystem::remove_all(elsewhere);
}

TEST(SubagentRunner, ABackgroundTaskRecordsSettlesAndIsDrainedOnce) {
  Rig rig;
  std::vector<std::pair<std::string, SessionEvent>> heard;
  std::mutex heardLock;
  // The callback may come from a worker thread, hence the mutex around heard.
  rig.runner->observe({}, [&](const std::string& parent, const SessionEvent& event) {
    std::lock_guard guard(heardLock);
    heard.emplace_back(parent, event);
  });
  // The promise holds back the child's first answer, so the parent run surely ends before the task
  // does. A shared future is used because it can be copied along with the lambda, which a plain
  // future cannot.
  std::promise<void> release;
  auto released = release.get_future().share();
  rig.model->add([released](const ModelRequest&) {
    released.wait();
    return answer("the answer", {"Read"});
  });
  rig.model->add(answer("final report"));

  // The parent run starts the task and ends before it does.
  auto parentModel = std::make_shared<test::ScriptedProvider>();
  // The call leaves out run_in_background, and the task is still expected to run in the
  // background.
  parentModel->add(test::script::toolCall(
      "a1", "Agent", JSONObject{{"subagent_name", "scout"}, {"prompt", "dig"}, {"description", "digging"}}));
  parentModel->add(test::script::text("started it"));
  // Builds a fresh Agent on the same session and provider for each run. The notification hook
  // captures the runner and the id by value, so it does not depend on this scope.
  const auto parentAgent = [&] {
    return Agent({.store = rig.parent.store,
                  .sessionID = rig.parent.id,
                  .provider = parentModel,
                  .tools = rig.runner->tools(rig.launch),
                  .taskNotifications = [runner = rig.runner,
                                        id = rig.parent.id] { return runner->tasks().drainNotifications(id); },
                  .allowed = [](const std::string&, const JSONValue&) { return std::optional<std::string>("test"); }});
  };
  // The Agent is a temporary that is gone after this statement, so the stream must carry whatever
  // the run still needs.
  EngineStream first = parentAgent().run("go");
  const auto firstEvents = test::drain(first);
  EXPECT_EQ(test::resultOf(firstEvents).subtype, RunResult::Subtype::success);
  const auto tasks = rig.runner->tasks().list(rig.parent.id);
  ASSERT_EQ(tasks.size(), 1u);
  const std::string id = tasks[0].id;
  EXPECT_TRUE(mentions(parentModel->requests().at(1), "task started: task_id=" + id +
                                                          " (subagent=scout). It runs in the background; the result is "
                                                          "delivered as a notification at the next turn boundary."));
  // A background run appears in the live list under its task id, which ties the two views
  // together.
  const auto live = rig.runner->live(rig.parent.id);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].id, id);
  EXPECT_TRUE(live[0].background);

  release.set_value();
  ASSERT_TRUE(eventually([&] { return rig.runner->tasks().runningCount(rig.parent.id) == 0; }));
  // The task registry and the live list are separate, so an empty one does not show that the other
  // has been updated; each is waited for.
  ASSERT_TRUE(eventually([&] { return rig.runner->live(rig.parent.id).empty(); }));
  const auto settled = rig.runner->tasks().get(id);
  EXPECT_EQ(settled->status, SubagentTaskStatus::completed);
  EXPECT_EQ(settled->result, "final report");
  // Two model calls: the held answer with its Read call, then the final report.
  EXPECT_EQ(settled->turns, 2);
  EXPECT_EQ(settled->transcript,
            rig.parent.store.subagents(rig.parent.id)->transcriptPath(rig.children().at(0).id)->string());

  // The records in the parent transcript, each written before the callback hears it.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(heardLock);
    return heard.size() == 2;
  }));
  std::vector<TaskEventInfo> records;
  for (const auto& e : rig.parent.events()) {
    if (e.type == SessionEvent::Kind::taskStarted || e.type == SessionEvent::Kind::taskUpdated) {
      records.push_back(*e.task);
      EXPECT_EQ(e.uuid, text::uppercased(e.uuid));
    }
  }
  // The start record carries the description and no status; the update carries the status and
  // result and no description.
  EXPECT_EQ(records, (std::vector<TaskEventInfo>{
                         {id, "scout", "digging", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                         {id, "scout", std::nullopt, "completed", "final report", std::nullopt, std::nullopt}}));
  EXPECT_EQ(heard[1].first, rig.parent.id);

  // A later run of the parent gets the notification at its turn boundary, once.
  parentModel->add(test::script::toolCall("r1", "Read", JSONObject{}));
  parentModel->add(test::script::text("read it"));
  // The Read call gives this run two model calls, and so a second boundary at which the
  // notification must not appear again.
  EngineStream second = parentAgent().run("and now?");
  const auto events = test::drain(second);
  const auto kinds = test::kindsOf(events);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "taskNotification"), 1);
  const std::string note =
      "[background task notification] task_id=" + id + " subagent=scout status=completed\nfinal report";
  const auto requests = parentModel->requests();
  ASSERT_EQ(requests.size(), 4u);
  // Requests 0 and 1 belong to the first run, so index 2 is the first request of the second run:
  // the notification arrives before the model answers at all.
  EXPECT_TRUE(mentions(requests[2], note));
  EXPECT_FALSE(rig.runner->tasks().drainNotifications(rig.parent.id));
}

TEST(SubagentRunner, BackgroundCapCancelAndQuit) {
  Rig rig;
  // The fillers belong to another parent, which shows that the cap of 20 counts tasks across
  // parents.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(rig.runner->tasks().start("someone", "scout", "filler"));
  EXPECT_EQ(rig.runner->startBackground(rig.launch, "scout", "p", "d", "t"),
            ToolOutput::error("subagent: background task cap reached (20 running)"));
  // A refused start leaves no trace: no live run and no record in the parent's transcript.
  EXPECT_TRUE(rig.runner->live(rig.parent.id).empty());
  EXPECT_EQ(rig.parent.kinds(), std::vector<std::string>{});
  // Settling the fillers frees places for the tasks started below.
  for (const auto& task : rig.runner->tasks().list("someone")) {
    rig.runner->tasks().settle(task.id, {SubagentTaskStatus::completed, "r"});
  }

  // TaskControl cancel: the task ends cancelled with its partial text.
  rig.model->add(answer("half way", {"Read"}));
  rig.model->add(Script{ScriptStep::Stall{}});
  const ToolOutput started = rig.runner->startBackground(rig.launch, "scout", "p", "d", "t");
  ASSERT_FALSE(started.isError);
  const std::string id = rig.runner->tasks().list(rig.parent.id).at(0).id;
  // As in the foreground case, the second request shows that "half way" has been taken in before
  // the cancel.
  ASSERT_TRUE(eventually([&] { return rig.model->requests().size() == 2; }));
  // TaskControl is the second tool that the runner hands to a parent.
  auto control = rig.runner->tools(rig.launch).at(1);
  EXPECT_EQ(control->run(JSONObject{{"action", "cancel"}, {"task_id", id}}, {}, {}),
            (ToolOutput{"cancel requested for task " + id + "; it will finish as cancelled", false, {}}));
  // The cancel call returns at once with a request; the worker changes the status later, so it has
  // to be waited for.
  ASSERT_TRUE(eventually([&] { return rig.runner->tasks().get(id)->status != SubagentTaskStatus::running; }));
  EXPECT_EQ(rig.runner->tasks().get(id)->status, SubagentTaskStatus::cancelled);
  EXPECT_EQ(rig.runner->tasks().get(id)->result, "cancelled; partial result: half way");

  // Quitting stops every worker: a running task settles as cancelled.
  rig.model->add(Script{ScriptStep::Stall{}});
  ASSERT_FALSE(rig.runner->startBackground(rig.launch, "scout", "p", "d", "t").isError);
  // The cancelled task stays listed at index 0, so the new one is at index 1.
  const std::string quitting = rig.runner->tasks().list(rig.parent.id).at(1).id;
  // The count goes on from the first task's two requests, so the third is this task's stalled
  // call.
  ASSERT_TRUE(eventually([&] { return rig.model->requests().size() == 3; }));
  EXPECT_TRUE(RunRegistry::shared().stopAll(10s));
  // The status is read without waiting, so stopAll must not return before the worker has settled
  // its task.
  EXPECT_EQ(rig.runner->tasks().get(quitting)->status, SubagentTaskStatus::cancelled);
  // The stall came before any text, so there is no partial result to add.
  EXPECT_EQ(rig.runner->tasks().get(quitting)->result, "cancelled");
}

TEST(UsageTap, PassesEventsOnAndReportsUsageFirst) {
  auto base = std::make_shared<test::ScriptedProvider>();
  std::vector<std::string> order;
  std::mutex orderLock;
  // The tap may report from its reader thread, so the list is guarded.
  UsageTap tap(base, [&](const Usage& usage) {
    std::lock_guard guard(orderLock);
    order.push_back("usage " + std::to_string(usage.inputTokens));
  });
  const Script script = {ProviderEvent::textDelta("a"), ProviderEvent::usage(Usage{1, 2}),
                         ProviderEvent::block(TextBlock{"a"}), ProviderEvent::usage(Usage{3, 4}),
                         ProviderEvent::finished()};
  base->add(script);
  ProviderStream stream = tap.stream(ModelRequest{});
  std::vector<ProviderEvent> seen;
  while (auto next = stream.pop()) seen.push_back(*next.value);
  EXPECT_FALSE(stream.error());
  std::vector<ProviderEvent> want;
  // This works because the script above holds nothing but events; a stall or failure step would
  // make std::get throw.
  for (const auto& step : script) want.push_back(std::get<ProviderEvent>(step.value));
  EXPECT_EQ(seen, want);
  // Usage is reported once per usage event, in stream order, while the events themselves still
  // reach the reader.
  EXPECT_EQ(order, (std::vector<std::string>{"usage 1", "usage 3"}));

  // A failure after some events passes them on and then the same error.
  const ModelError failure(ProviderError::http(500, "down"));
  base->add(Script{ProviderEvent::textDelta("b"), ScriptStep::Fail{failure}});
  ProviderStream failing = tap.stream(ModelRequest{});
  auto one = failing.pop();
  ASSERT_TRUE(one);
  EXPECT_EQ(*one.value, ProviderEvent::textDelta("b"));
  // A failed stream ends like a finished one, with an empty pop; the reader has to ask error() to
  // tell them apart.
  EXPECT_FALSE(failing.pop());
  EXPECT_EQ(failing.error(), failure);

  // Dropping the tapped stream stops the reader and the base's stream: the reader leaves the run registry,
  // and the provider, whose destructor joins its stalled worker, can go.
  base->add(Script{ScriptStep::Stall{}});
  { ProviderStream dropped = tap.stream(ModelRequest{}); }
  // The registry is shared by the whole process, so zero also needs the workers of tests that ran
  // earlier to have left.
  EXPECT_TRUE(eventually([] { return RunRegistry::shared().active() == 0; }));
}

}  // namespace
}  // namespace quv::goals
