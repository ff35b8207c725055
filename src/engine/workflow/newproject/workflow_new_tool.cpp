/*
 * Turns one model call into a new-project run and the run's report back into text. run() is the
 * path: request() checks the JSON and stops at the first refusal, the factory gives the
 * environment for the session folder, workflow_new::run does the work, and text() words the report
 * for the mode. A plan and the apply after it are separate calls that share no state here, so
 * apply needs its full arguments again. The mode and place strings appear both in spec() and in
 * the comparisons of request(), and must stay equal.
 */
#include "engine/workflow/newproject/workflow_new_tool.h"

#include <algorithm>

#include "engine/workflow/contract/workflow_check_text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/newproject/workflow_new_run.h"
#include "engine/workflow/tools/read_only_mode.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using tool_input::property;

// The order of plan, user's yes and apply is carried to the model by this wording; request() sees
// one call at a time and tests only the confirm flag.
constexpr std::string_view kDescription =
    "Make a new private GitLab project <name> and set it up as an quv workflow project: the project (personal, "
    "in a group or in a new group), a new local repository connected to it, the initialization Issue and seal, "
    "README.md with the goal, the CI check job, labels, the CI variable, main and develop pushed and protected, "
    "and the merge conditions. Always call mode \"plan\" first: it runs every check and returns the preview and "
    "makes nothing. Show the preview to the user and ask; only after their explicit yes call mode \"apply\" with "
    "the same arguments and confirm:true. Ask the user where the project goes (personal, an existing group, or a "
    "new group), the name, whether to make it in a new folder (subdir) and the goal; never invent an answer the "
    "user did not give. A project made before a later step failed is not deleted: say what is left.";

constexpr std::string_view kNeedsYes =
    "workflownew: making the project needs the user's explicit yes in the conversation. Show the plan (mode "
    "\"plan\") and ask; call with confirm:true only after that.";

bool agentForm(std::string_view id) {
  // Explicit ASCII ranges keep the test independent of the locale: "A1B2" passes, "a1b2" and "A1B"
  // do not.
  return id.size() == 4 && std::ranges::all_of(id, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The member when it is a non-empty string.
std::optional<std::string> given(const JSONValue& input, std::string_view key) {
  std::string value = tool_input::text(input, key);
  // An empty string counts as not given, so place "group" with group "" is refused just as if
  // group were left out.
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Checks run in the order mode, confirm, name, place, session_agent, and a call with several
// mistakes reports just the first. The characters of name are not checked here.
std::expected<workflow_new::Request, std::string> WorkflowNewTool::request(const JSONValue& input) {
  using Choice = workflow_new_core::Choice;
  const std::string mode = tool_input::text(input, "mode");
  if (mode != "plan" && mode != "apply") {
    return std::unexpected("workflownew: unknown mode " + JSchema::goQuote(mode) + " (want plan or apply)");
  }
  const bool approved = tool_input::flag(input, "confirm");
  // Tested before the other arguments, so an unconfirmed apply is told to ask the user first,
  // whatever else is wrong with it. A plan may carry confirm too; it is passed on but not
  // required.
  if (mode == "apply" && !approved) return std::unexpected(std::string(kNeedsYes));
  const std::optional<std::string> name = given(input, "name");
  if (!name) return std::unexpected(std::string("workflownew: name is required"));
  // Stays empty when no place is given, which is not a refusal here: the request goes on without a
  // choice. group is read only together with a place, and "personal" ignores it.
  std::optional<Choice> choice;
  if (const std::optional<std::string> place = given(input, "place")) {
    const std::optional<std::string> group = given(input, "group");
    if (*place == "personal") {
      choice = Choice::personal();
    } else if (*place == "group" || *place == "new-group") {
      if (!group) return std::unexpected("workflownew: place " + *place + " needs group");
      choice = *place == "group" ? Choice::group(*group) : Choice::newGroup(*group);
    } else {
      return std::unexpected("workflownew: unknown place " + JSchema::goQuote(*place) +
                             " (want personal, group or new-group)");
    }
  }
  const std::optional<std::string> agent = given(input, "session_agent");
  if (agent && !agentForm(*agent)) {
    return std::unexpected("workflownew: session_agent " + JSchema::goQuote(*agent) +
                           " is not four capital letters or digits");
  }
  // Designated initializers must follow the declaration order of Request's fields. goal is taken
  // as plain text instead of through given(), so an empty goal stays an empty string.
  return workflow_new::Request{.name = *name,
                               .subdir = tool_input::flag(input, "subdir"),
                               .choice = choice,
                               .host = given(input, "host"),
                               .agent = agent,
                               .projectID = given(input, "project_id"),
                               .goal = tool_input::text(input, "goal"),
                               .plan = mode == "plan",
                               .approved = approved};
}

// Results come first, then the status line, then one next step. A run that did not pass and a
// passed plan both return early, so the lines about the made project appear only for a passed
// apply.
std::string WorkflowNewTool::text(const workflow_new::Report& report, std::string_view mode) {
  std::string out = "workflow new " + std::string(mode) + ":\n";
  if (!report.preview.empty()) {
    out += "미리보기 — workflow new\n";
    for (const std::string& line : report.preview) out += line + "\n";
  }
  // The init results are shown only when init itself did not pass.
  if (report.initReport && report.initReport->status() != Status::passed) {
    out += "init 결과:\n" + WorkflowCheckText::results(report.initReport->results);
  }
  out += WorkflowCheckText::results(report.results);
  const Status status = report.status();
  out += "  new " + std::string(mode) + ": " + std::string(WorkflowCheckResult::statusText(status)) + "\n";
  if (status != Status::passed) {
    // The run's own instruction wins; the general advice to fix and plan again is used only when
    // it gave none.
    out += report.next.empty() ? "  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다.\n"
                               : "  다음: " + report.next + "\n";
    return out;
  }
  if (mode == "plan") {
    return out + "  다음: 미리보기를 사용자에게 보여 준다. 분명한 확인을 받은 뒤 같은 인자로 mode:apply, confirm:true로 실행한다.\n";
  }
  out += "  GitLab 프로젝트: " + gitlab::maskPath(report.project) + "(private)";
  if (!report.createdGroup.empty()) out += ", 새 그룹 " + report.createdGroup;
  out += "\n  폴더: " + report.folder + " · 보호한 브랜치: ";
  for (std::size_t i = 0; i < report.protectedBranches.size(); ++i) {
    out += (i > 0 ? ", " : "") + report.protectedBranches[i];
  }
  // An empty value leaves the variable out of the line; "added" is worded as newly set, and any
  // other value as already there and kept.
  if (!report.variable.empty()) {
    out += " · CI 변수 " + std::string(workflow_new::installVar) + ": " +
           (report.variable == "added" ? "넣었다" : "이미 있어 그대로 뒀다");
  }
  out += "\n";
  if (report.firstIssue > 0) out += "  첫 Issue: #" + std::to_string(report.firstIssue) + "\n";
  return out + "  다음: 결과를 사용자에게 알린다. 작업은 develop에서 브랜치를 만들어 MR로 한다.\n";
}

ToolSpec WorkflowNewTool::spec() const {
  JSONObject properties{
      {"mode", tool_input::choice({"plan", "apply"},
                                  "plan previews and makes nothing (start here); apply makes it and needs confirm:true")},
      {"name", property("string", "the project name, a GitLab path: letters, digits, . _ - (starts with a letter or digit)")},
      {"subdir", property("boolean", "make the repository in ./<name> (default: the session folder, which must be empty)")},
      {"place", tool_input::choice({"personal", "group", "new-group"},
                                   "personal project, an existing group, or a new group (ask the user)")},
      {"group", property("string", "place group: the group's full path; place new-group: the new group's full path "
                                   "(parent/name for a subgroup)")},
      {"host", property("string", "the GitLab host (default: the one glab is logged in to)")},
      {"session_agent", property("string", "the session agent ID XXXX, four capital letters or digits")},
      {"project_id", property("string", "project_id of the seal (default: the name, lower-cased)")},
      {"goal", property("string", "the project's goal in a paragraph, written to README.md (ask the user; may be empty)")},
      {"confirm", property("boolean", "apply only: true after the user has seen the preview and explicitly said yes")},
  };
  // Only the unconditional members are listed as required. confirm for apply and group for two of
  // the places depend on other values, so request() enforces them.
  return ToolSpec{std::string(name), std::string(kDescription),
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)},
                             {"required", JSONArray{"mode", "name"}}}};
}

bool WorkflowNewTool::readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const {
  // Works on the raw input, so a plan without a name can still count as reading; run() then
  // refuses it. For another mode the folder is not examined.
  return memberIsOneOf(input, "mode", {"plan"}) && workflowFolderRunsNoProgram("", cwd);
}

ToolOutput WorkflowNewTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  auto asked = request(input);
  if (!asked) return ToolOutput::error(std::move(asked.error()));
  // Calling an empty std::function throws, so a tool built without a factory is treated like a
  // factory that returns nothing. This comes after request(), so a refused call builds no
  // environment.
  const std::optional<workflow_new::Env> environment = env ? env(context.cwd) : std::nullopt;
  if (!environment) return ToolOutput::error("workflownew: the workflow pack is not available in this build");
  const workflow_new::Report report = workflow_new::run(*environment, *asked, std::move(stop));
  // A run that was blocked also returns its report this way; ToolOutput::error is kept for calls
  // refused before the run starts.
  return ToolOutput{text(report, asked->plan ? "plan" : "apply"), false, {}};
}

}  // namespace quv::workflow
