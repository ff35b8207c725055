/*
 * Runs the two tools through which a model handles subagents: one launches them, the other lists,
 * inspects and cancels background tasks. ToolRig builds both from one runner, so they share one
 * task table, and the model's replies come from a scripted provider. A launch either blocks and
 * returns the answer or returns a task id at once, after the same input checks. The control tool
 * looks tasks up under the parent session, so those of other sessions appear unknown. Background
 * workers outlive the call, which is why the launch test waits on the process-wide RunRegistry
 * before its session goes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/goals/agent_tool.h"
#include "engine/goals/task_control_tool.h"
#include "engine/stream/run_registry.h"
#include "support/scoped_env.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv::goals {
namespace {

// The order of the members matters: launch reads parent and model, and tools needs runner and
// launch, and C++ initialises members in the order declared. Destruction runs in reverse, so the
// session fixture goes last.
struct ToolRig {
  test::SessionFixture parent;
  std::shared_ptr<test::ScriptedProvider> model = std::make_shared<test::ScriptedProvider>();
  std::shared_ptr<SubagentRunner> runner = SubagentRunner::make();
  SubagentLaunch launch{
      .store = parent.store,
      .parentSessionID = parent.id,
      .definitions = subagents::withBuiltin({SubagentDefinition{"reviewer", "reviews", {}, "", "", 0}}),
      .provider = model};
  // The positions are relied on below: index 0 is the launching tool and index 1 the control tool.
  std::vector<std::shared_ptr<Tool>> tools = runner->tools(launch);
  Tool& agent() { return *tools.at(0); }
  Tool& control() { return *tools.at(1); }
  ToolOutput call(Tool& tool, const JSONValue& input) {
    ToolContext context;
    context.toolUseID = "toolu_9";
    return tool.run(input, context, {});
  }
};

// Spelled out here instead of being taken from the tool, so a change to the wording the model
// reads fails the tests.
const std::string fixedDescription =
    "Delegate a task to a subagent with an independent context. BACKGROUND BY DEFAULT (run_in_background=true): "
    "returns immediately with a task_id; the result is delivered as a notification at the next turn boundary \u2014 "
    "do not assume the result until the notification arrives. Set run_in_background=false to block and receive the "
    "subagent's summary inline. Multiple Agent calls in one response run in parallel. Manage tasks with the "
    "TaskControl tool (list/status/cancel). Input: subagent_name (definition name), prompt (the task), description "
    "(short 3-5 word label), run_in_background (boolean, default true).";

TEST(AgentTool, SpecListsTheDefinitions) {
  ToolRig rig;
  const ToolSpec spec = rig.agent().spec();
  EXPECT_EQ(spec.name, "Agent");
  // The built-in definition comes first, then the one given in ToolRig, each as "- name:
  // description".
  EXPECT_EQ(spec.description, fixedDescription + "\n\nAvailable subagents:\n- general-purpose: " +
                                  subagents::builtin().description + "\n- reviewer: reviews");
  // Both sides go through the same serializer, so the comparison does not depend on spacing or
  // escaping.
  EXPECT_EQ(
      spec.inputSchema.jsonString(),
      JSONValue(
          JSONObject{
              {"type", "object"},
              {"properties",
               JSONObject{
                   {"subagent_name",
                    JSONObject{{"type", "string"}, {"description", "name of the subagent definition"}}},
                   {"prompt", JSONObject{{"type", "string"}, {"description", "the task for the subagent"}}},
                   {"description",
                    JSONObject{{"type", "string"}, {"description", "short label for the task (3-5 words)"}}},
                   {"run_in_background", JSONObject{{"type", "boolean"},
                                                    {"description",
                                                     "run in the background and get a task_id immediately (default "
                                                     "true); false blocks and returns the summary inline"}}}}},
              {"required", JSONArray{"subagent_name", "prompt"}}})
          .jsonString());
  EXPECT_FALSE(rig.agent().isReadOnly());
  EXPECT_TRUE(rig.agent().runsInBackground());
  // A new tool is built from the changed launch, since the rig's own tools were made earlier. With
  // no definitions the whole "Available subagents" section disappears, heading included.
  rig.launch.definitions.clear();
  EXPECT_EQ(AgentTool(rig.runner, rig.launch).spec().description, fixedDescription);
}

TEST(AgentTool, Inputs) {
  // The prompt is checked before the name: an empty object lacks both, yet only the prompt is
  // reported.
  const ToolOutput required = ToolOutput::error("agent: prompt is required");
  // A missing name and one of the wrong type, such as 4, both read as the empty name and give this
  // text.
  const std::string unknownEmpty = "unknown subagent \"\" (available: general-purpose, reviewer)";
  struct Row {
    std::string name;
    JSONValue input;
    std::optional<ToolOutput> want;  // none: a background task started
    // Set for the row that runs inline, which must leave a subagent record in the parent's store.
    bool foreground = false;
  };
  // Only the JSON boolean false blocks. The string "false", the number 0 and a missing value all
  // start a background task. The prompt is not trimmed, so two spaces count as one.
  const std::vector<Row> rows = {
      {"not an object", JSONArray{"prompt"}, required},
      {"empty object", JSONObject{}, required},
      {"a number", JSONObject{{"prompt", 3}}, required},
      {"empty prompt", JSONObject{{"prompt", ""}, {"subagent_name", "reviewer"}}, required},
      {"no name", JSONObject{{"prompt", "p"}}, ToolOutput::error(unknownEmpty)},
      {"a name of another type", JSONObject{{"prompt", "p"}, {"subagent_name", 4}, {"run_in_background", false}},
       ToolOutput::error(unknownEmpty)},
      {"spaces are a prompt", JSONObject{{"prompt", "  "}, {"subagent_name", "reviewer"}}, std::nullopt},
      {"\"false\" as a string",
       JSONObject{{"prompt", "p"}, {"subagent_name", "reviewer"}, {"run_in_background", "false"}}, std::nullopt},
      {"0", JSONObject{{"prompt", "p"}, {"subagent_name", "reviewer"}, {"run_in_background", 0}}, std::nullopt},
      {"true", JSONObject{{"prompt", "p"}, {"subagent_name", "reviewer"}, {"run_in_background", true}}, std::nullopt},
      {"false", JSONObject{{"prompt", "p"}, {"subagent_name", "reviewer"}, {"run_in_background", false}},
       ToolOutput{"inline answer", false, {}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new rig for each row starts with an empty table, so the task counts below belong to that
    // row alone.
    ToolRig rig;
    rig.model->add(test::script::text("inline answer"));
    const ToolOutput output = rig.call(rig.agent(), row.input);
    const auto tasks = rig.runner->tasks().list();
    if (row.want) {
      EXPECT_EQ(output, *row.want);
      // Neither a refused input nor an inline run enters the task table.
      EXPECT_TRUE(tasks.empty());
    } else {
      ASSERT_EQ(tasks.size(), 1u);
      EXPECT_TRUE(output.content.starts_with("task started: task_id=" + tasks[0].id + " (subagent=reviewer)"));
      EXPECT_FALSE(output.isError);
      // This only asks the worker to stop; it may still be running when the call returns, hence
      // the wait below.
      rig.runner->tasks().cancelAll();
    }
    if (row.foreground) {
      // The inline run has no task entry but is still recorded under the parent session.
      EXPECT_EQ(rig.parent.store.subagents(rig.parent.id)->list().size(), 1u);
    }
    // The cancelled task's worker has written its last record before the session folder goes.
    for (int i = 0; i < 2000 && RunRegistry::shared().active() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(RunRegistry::shared().active(), 0u);
  }
}

TEST(TaskControlTool, SpecAndDetail) {
  ToolRig rig;
  const ToolSpec spec = rig.control().spec();
  EXPECT_EQ(spec.name, "TaskControl");
  EXPECT_EQ(spec.description,
            "Manage background subagent tasks. action=list shows every task with status and result preview; "
            "action=status shows one task; action=cancel requests cancellation of a running task (cooperative: the "
            "task finishes as cancelled and its partial result is preserved in the sub transcript). Input: action "
            "(list|status|cancel), task_id (required for status and cancel).");
  // The exact serialized text, with the keys of every object in alphabetical order.
  const std::string schema =
      "{\"properties\":{\"action\":{\"description\":\"the operation\",\"enum\":[\"list\",\"status\",\"cancel\"],"
      "\"type\":\"string\"},\"task_id\":{\"description\":\"task id (required for status and cancel)\",\"type\":"
      "\"string\"}},\"required\":[\"action\"],\"type\":\"object\"}";
  EXPECT_EQ(spec.inputSchema.jsonString(), schema);
  EXPECT_FALSE(rig.control().isReadOnly());

  // Seoul is nine hours ahead of UTC, so local time would print as 23:03:07. The expected 14:03:07
  // therefore shows that the detail line uses UTC. tzset makes the C library read the changed
  // variable.
  test::ScopedEnv zone("TZ", "Asia/Seoul");
  tzset();
  SubagentTask task;
  task.id = "0000abcd";
  task.subagent = "reviewer";
  task.started = WallTime{std::chrono::seconds(1'767'225'600 + 14 * 3600 + 3 * 60 + 7)};  // 2026-01-01 14:03:07 UTC
  // Unset fields leave no trace: there is no stop_reason, description, result or transcript part.
  EXPECT_EQ(TaskControlTool::detail(task),
            "task_id=0000abcd subagent=reviewer status=running turns=0 started=14:03:07");

  task.status = SubagentTaskStatus::completed;
  task.stopReason = "max_turns";
  task.turns = 12;
  // The quotes and the backslash must come out escaped, as the description is printed inside
  // quotes.
  task.description = "say \"hi\" \\ now";
  task.transcript = "/t/transcript.jsonl";
  std::string three;
  // Each "e" with its combining accent is one visible character but two scalars and three UTF-8
  // bytes. The 900 bytes pass uncut, so the preview limit of 300 counts clusters, not bytes or
  // scalars.
  for (int i = 0; i < 300; ++i) three += "e\u0301";  // 300 clusters of two scalars each
  task.result = three;
  EXPECT_EQ(TaskControlTool::detail(task),
            "task_id=0000abcd subagent=reviewer status=completed stop_reason=max_turns turns=12 started=14:03:07 "
            "description=\"say \\\"hi\\\" \\\\ now\"\nresult: " +
                three + "\ntranscript: /t/transcript.jsonl");
  // One cluster more, the 301st, is dropped and replaced by the ellipsis.
  task.result = three + "x";
  // Without a transcript line the result is the last part, so the text from "\nresult: " to the
  // end can be compared whole.
  task.transcript.clear();
  EXPECT_EQ(TaskControlTool::detail(task).substr(TaskControlTool::detail(task).find("\nresult: ")),
            "\nresult: " + three + "\u2026");
  // The C library's zone setting is shared by the process, so it is refreshed once the variable is
  // gone; otherwise Seoul time could leak into later tests.
  unsetenv("TZ");
  tzset();
}

TEST(TaskControlTool, Actions) {
  ToolRig rig;
  SubagentTasks& tasks = rig.runner->tasks();
  const std::string unknownAction = " (want list|status|cancel)";
  EXPECT_EQ(rig.call(rig.control(), JSONObject{{"action", "list"}}), (ToolOutput{"no background tasks", false, {}}));
  // Belongs to another parent, so the list below must still report no tasks.
  const std::string theirs = tasks.start("someone else", "reviewer", "")->id;
  EXPECT_EQ(rig.call(rig.control(), JSONObject{{"action", "list"}}), (ToolOutput{"no background tasks", false, {}}));

  const std::string done = tasks.start(rig.parent.id, "reviewer", "one")->id;
  const std::string running = tasks.start(rig.parent.id, "reviewer", "two")->id;
  // These tasks are put straight into the table with no worker behind them, so "running" stays
  // running until something settles it.
  tasks.settle(done, {SubagentTaskStatus::completed, "the result"});
  // The expected text comes from the same formatter as the output, so the rows check which tasks
  // are picked and in what order, not the format.
  const auto detail = [&](const std::string& id) { return TaskControlTool::detail(*tasks.get(id)); };

  struct Row {
    JSONValue input;
    ToolOutput want;
  };
  // The rows share one table and run in order. A task_id is ignored by list, and one that is not a
  // string, such as 5, counts as missing. An unknown task is reported with the prefix
  // "taskcontrol:" for status but "subagent:" for cancel, the latter being the table's own
  // message. Actions must match exactly, without trimming or change of case; a missing action, or
  // input that is not an object, reads as "".
  const std::vector<Row> rows = {
      {JSONObject{{"action", "list"}, {"task_id", "ignored"}}, {detail(done) + "\n" + detail(running), false, {}}},
      {JSONObject{{"action", "status"}, {"task_id", done}}, {detail(done), false, {}}},
      {JSONObject{{"action", "status"}}, ToolOutput::error("taskcontrol: task_id is required for status")},
      {JSONObject{{"action", "status"}, {"task_id", theirs}},
       ToolOutput::error("taskcontrol: unknown task \"" + theirs + "\"")},
      {JSONObject{{"action", "cancel"}, {"task_id", 5}},
       ToolOutput::error("taskcontrol: task_id is required for cancel")},
      {JSONObject{{"action", "cancel"}, {"task_id", theirs}},
       ToolOutput::error("subagent: unknown task \"" + theirs + "\"")},
      {JSONObject{{"action", "cancel"}, {"task_id", done}},
       {"task " + done + " is not running (already finished)", false, {}}},
      {JSONObject{{"action", "cancel"}, {"task_id", running}},
       {"cancel requested for task " + running + "; it will finish as cancelled", false, {}}},
      {JSONObject{{"action", "List"}}, ToolOutput::error("taskcontrol: unknown action \"List\"" + unknownAction)},
      {JSONObject{{"action", " list"}}, ToolOutput::error("taskcontrol: unknown action \" list\"" + unknownAction)},
      {JSONObject{}, ToolOutput::error("taskcontrol: unknown action \"\"" + unknownAction)},
      {JSONValue("list"), ToolOutput::error("taskcontrol: unknown action \"\"" + unknownAction)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input.jsonString());
    EXPECT_EQ(rig.call(rig.control(), row.input), row.want);
  }
}

}  // namespace
}  // namespace quv::goals
