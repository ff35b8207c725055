/*
 * Turns one JSON tool call into one run of a setup action and renders its report as the tool's
 * output. run() parses the input, refuses a malformed or unconfirmed call, resolves the project
 * folder, obtains the environment for it and then hands over to dispatched(). That order matters:
 * dispatched() relies on a known action and on a pack that is present. The spec and
 * callReadsOnly() describe the same input to the caller, so a change to an action or member has to
 * reach them as well.
 */
#include "engine/workflow/setup/setup_tool.h"

#include <string>
#include <vector>

#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_bootstrap.h"
#include "engine/workflow/setup/setup_status.h"
#include "engine/workflow/setup/setup_tool_render.h"
#include "engine/workflow/setup/setup_upgrade.h"
#include "engine/workflow/tools/read_only_mode.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

using tool_input::property;

// The plan-first protocol is only asked for here. refusal() enforces the confirm flag for apply,
// but nothing in this code remembers whether a plan was run or shown before.
constexpr std::string_view kDescription =
    "Set up this quv workflow project with its write commands: action init (install the workflow files, record, "
    "initialization Issue and the seal), bootstrap (the two seal files; rebootstrap with reason replaces them), "
    "status (the pack, whether the folder is initialized, the Bootstrap Gate; verbose adds the pack digests), doctor "
    "(read-only check of the project and its GitLab: seal, record, agent IDs, protected branches, labels, "
    "templates), upgrade (move a project to this app's pack revision; changed files are never overwritten), labels "
    "(the GitLab labels), ci (the CI validation job and its include line), protect (protect the default branch and "
    "develop, require a green pipeline). dir runs it in a project folder inside the session folder. Always call mode "
    "\"plan\" first: it runs every check and returns the preview and writes nothing. Show the preview to the user "
    "and ask; only after their explicit yes call mode \"apply\" with the same arguments and confirm:true. Never pass "
    "confirm without that yes, and never invent an answer the user did not give.";

constexpr std::string_view kNotConfirmed =
    "workflowsetup: applying needs the user's explicit yes in the conversation. Show the plan (mode \"plan\") and "
    "ask; call with confirm:true only after that.";

constexpr std::string_view kNoPack = "workflowsetup: the workflow pack is not available in this build";

// Decides which actions may leave out the mode; see parsed(). callReadsOnly() names the same two
// actions in its own list, so keep both in step.
bool readOnlyAction(std::string_view action) { return action == "doctor" || action == "status"; }

// A text member, none when absent, of another type or empty.
std::optional<std::string> optionalText(const JSONValue& input, std::string_view key) {
  std::string value = tool_input::text(input, key);
  if (value.empty()) return std::nullopt;
  return value;
}

// The call as the actions take it; a member of another JSON type counts as absent.
struct Call {
  std::string action;
  std::string mode;
  // Reaches the actions as their `approved` argument. It may be true in plan mode too, which
  // refusal() lets through.
  bool confirm = false;
  std::optional<std::string> sessionAgent;
  std::optional<std::string> projectID;
  std::string dir;
  bool rebootstrap = false;
  std::string reason;
  bool verbose = false;
  // Empty when none were given, which the protect action takes as the default branch and develop.
  std::vector<std::string> branches;

  bool plan() const { return mode == "plan"; }
};

Call parsed(const JSONValue& input) {
  Call call;
  call.action = tool_input::text(input, "action");
  call.mode = tool_input::text(input, "mode");
  // Only a missing or non-string mode is filled in, and only for the reading actions.
  // {"action":"status"} becomes a plan and runs, whereas {"action":"init"} keeps an empty mode and
  // is refused as unknown. A wrong string such as "go" is kept, so that it is refused too.
  if (!input.find("mode") || !input.find("mode")->asString()) {
    if (readOnlyAction(call.action)) call.mode = "plan";
  }
  call.confirm = tool_input::flag(input, "confirm");
  call.sessionAgent = optionalText(input, "session_agent");
  call.projectID = optionalText(input, "project_id");
  call.dir = tool_input::text(input, "dir");
  call.rebootstrap = tool_input::flag(input, "rebootstrap");
  call.reason = tool_input::text(input, "reason");
  call.verbose = tool_input::flag(input, "verbose");
  if (const JSONValue* branches = input.find("branches"); branches && branches->asArray()) {
    for (const JSONValue& element : *branches->asArray()) {
      // Elements that are not strings are skipped, so ["main", 5] gives just "main".
      if (const std::string* name = element.asString()) call.branches.push_back(*name);
    }
  }
  return call;
}

// The tool's own refusal of the call, none when it may run.
std::optional<std::string> refusal(const Call& call) {
  static constexpr std::string_view actions[] = {"init",   "bootstrap", "upgrade", "doctor",
                                                 "status", "labels",    "ci",      "protect"};
  // dispatched() has no branch for an unknown action, so this check must come first.
  if (std::find(std::begin(actions), std::end(actions), call.action) == std::end(actions)) {
    return "workflowsetup: unknown action " + JSchema::goQuote(call.action) +
           " (want init, bootstrap, upgrade, doctor, status, labels, ci or protect)";
  }
  if (call.mode != "plan" && call.mode != "apply") {
    return "workflowsetup: unknown mode " + JSchema::goQuote(call.mode) + " (want plan or apply)";
  }
  // Holds for each action, so doctor or status called with an explicit "apply" needs confirm as
  // well.
  if (call.mode == "apply" && !call.confirm) return std::string(kNotConfirmed);
  // Checked whenever an ID is given, even for actions that do not use it: "AB12" passes, "ab12" is
  // refused. An empty string was already turned into none by optionalText().
  if (call.sessionAgent && !WorkflowIDs::isUpperAlnum4(*call.sessionAgent)) {
    return "workflowsetup: session_agent " + JSchema::goQuote(*call.sessionAgent) +
           " is not four capital letters or digits";
  }
  return std::nullopt;
}

std::string needsGitLab(std::string_view action) {
  return "workflowsetup: " + std::string(action) + " needs GitLab through glab";
}

ToolOutput text(std::string content) { return ToolOutput{std::move(content), false, {}}; }

// Runs the action named by the call. Checks that fail or block are part of a normal report; the
// error outputs here are for a GitLab platform the environment does not have. Expects a call that
// passed refusal() and a non-null pack.
ToolOutput dispatched(const Call& call, const SetupEnv& env, const std::filesystem::path& folder,
                      std::stop_token stop) {
  const WorkflowPackContent& pack = *env.init.pack;
  const bool plan = call.plan();
  // Generic because each action has its own Report type; it needs only `info` and `results` from
  // it. The caller passes what was written, as that field's name differs between actions, and the
  // issue number stays 0 for all but init.
  const auto render = [&](const auto& report, const std::vector<std::string>& written, std::int64_t issue = 0) {
    return text(SetupToolRender::report(call.action, call.mode, {report.info, report.results, written, issue}));
  };
  if (call.action == "status") {
    return text(SetupToolRender::status(WorkflowSetupStatus::run(folder, pack, call.verbose).text));
  }
  if (call.action == "init") {
    // The environment is const and shared by the actions, so the folder is set on a copy.
    WorkflowInit::Env init = env.init;
    init.dir = folder;
    const auto report = WorkflowInit::run(init, {call.sessionAgent, call.projectID, plan, call.confirm}, stop);
    return render(report, report.written, report.issue);
  }
  if (call.action == "bootstrap") {
    WorkflowSetupBootstrap::Hooks hooks;
    // A borrowed pointer: the environment keeps the clock alive until the run returns.
    hooks.clock = env.init.now.get();
    const auto report = WorkflowSetupBootstrap::run(folder, pack, call.projectID, call.rebootstrap, call.reason,
                                                    plan, call.confirm, hooks);
    return render(report, report.written);
  }
  if (call.action == "upgrade") {
    const std::shared_ptr<Clock> clock = env.init.now;
    // The time callback holds its own share of the clock, while the git, platform and pack
    // pointers are borrowed from the environment for this call.
    WorkflowSetupUpgrade::Env upgrade{folder, env.init.git.get(), env.init.platform.get(), &pack,
                                      [clock] { return clock->now(); }, {}};
    const auto report = WorkflowSetupUpgrade::run(upgrade, call.sessionAgent, plan, call.confirm);
    return render(report, report.written);
  }
  if (call.action == "labels") {
    // The platform is tested before the action starts, so even a plan needs it: the preview
    // compares with the labels GitLab has.
    if (!env.labels) return ToolOutput::error(needsGitLab(call.action));
    WorkflowSetupLabels::Hooks hooks;
    hooks.clock = env.init.now.get();
    hooks.stop = stop;
    // 500 ms is the first retry wait. With three tries per label, a creation that keeps failing in
    // a repeatable way waits 500 ms and then 1 s before it gives up.
    const auto report = WorkflowSetupLabels::run(folder, pack, *env.labels, call.sessionAgent, plan, call.confirm,
                                                 std::chrono::milliseconds(500), hooks);
    return render(report, report.created);
  }
  if (call.action == "protect") {
    if (!env.protect) return ToolOutput::error(needsGitLab(call.action));
    const auto report = WorkflowSetupProtect::run(folder, pack, *env.protect, call.branches, plan, call.confirm);
    return render(report, report.applied);
  }
  if (call.action == "ci") {
    const auto report = WorkflowCISetup::run(folder, pack, plan, call.confirm);
    return render(report, report.written);
  }
  // Only doctor is left, because refusal() let no other name through. A new action needs its own
  // branch above, or it would run as the doctor.
  if (!env.doctor) return ToolOutput::error(needsGitLab(call.action));
  const auto report = WorkflowSetupDoctor::run(folder, pack, *env.doctor, stop);
  return text(SetupToolRender::doctor(report.info, report.results,
                                      WorkflowSetupDoctor::suggestionText(report.suggestions), report.status()));
}

}  // namespace

// Either member is enough: a plan of any action counts, and so does doctor or status in any mode.
// It looks at the raw input, without the default mode that parsed() fills in.
bool WorkflowSetupTool::callReadsOnly(const JSONValue& input) {
  return memberIsOneOf(input, "mode", {"plan"}) || memberIsOneOf(input, "action", {"doctor", "status"});
}

ToolSpec WorkflowSetupTool::spec() const {
  // The member names must match the keys parsed() reads, and the action list must match the one in
  // refusal(); nothing ties them together at compile time.
  JSONObject properties{
      {"action", JSONObject{{"type", "string"},
                            {"enum", JSONArray{"init", "status", "doctor", "bootstrap", "upgrade", "labels", "ci",
                                               "protect"}}}},
      {"mode", tool_input::choice({"plan", "apply"},
                                  "plan previews and writes nothing (start here); apply writes and needs confirm:true")},
      {"dir", property("string", "the project folder inside the session folder (default: the session folder)")},
      {"session_agent", property("string", "init: the session agent ID XXXX, four capital letters or digits "
                                           "(default: the project setting)")},
      {"project_id",
       property("string", "init: project_id of the seal (default: last part of the GitLab project path)")},
      {"branches", JSONObject{{"type", "array"},
                              {"items", JSONObject{{"type", "string"}}},
                              {"description", "protect: branches to protect (default: the default branch and develop)"}}},
      {"verbose", property("boolean", "status: also show the pack's source and digests")},
      {"rebootstrap",
       property("boolean", "bootstrap: replace existing seal files (a human decision; needs reason)")},
      {"reason", property("string", "bootstrap with rebootstrap: the user's own reason, one line")},
      {"confirm",
       property("boolean", "apply only: true after the user has seen the plan and explicitly said yes")},
  };
  return ToolSpec{std::string(name), std::string(kDescription),
                  JSONObject{{"type", "object"},
                             {"properties", std::move(properties)},
                             {"required", JSONArray{"action", "mode"}}}};
}

ToolOutput WorkflowSetupTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const Call call = parsed(input);
  // Refused before the folder is resolved or the environment is built, so a bad call costs
  // neither.
  if (auto refused = refusal(call)) return ToolOutput::error(std::move(*refused));
  const auto folder = WorkflowIssueTool::projectDir(call.dir, context.cwd);
  if (!folder) return ToolOutput::error(folder.error().message);
  // An empty optional means the call named no folder of its own, so the session folder is used.
  const std::filesystem::path project = folder->value_or(context.cwd);
  // The environment is made for the resolved folder, so this has to follow the step above. An
  // unset factory, a factory that gives none and an environment without a pack all end in the same
  // error.
  const std::optional<SetupEnv> setup = env ? env(project) : std::nullopt;
  if (!setup || !setup->init.pack) return ToolOutput::error(std::string(kNoPack));
  return dispatched(call, *setup, project, std::move(stop));
}

}  // namespace quv::workflow
