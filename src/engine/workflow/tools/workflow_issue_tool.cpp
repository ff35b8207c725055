/*
 * Takes a WorkflowIssue call from raw JSON to the code that answers it, and describes the tool to
 * the model. A call is parsed without judgement, checked for refusals, given its project folder
 * and a fresh GitLab platform, and then sent to ops or publish. The order matters: a refused call
 * never reaches the platform, and publish relies on the check having let through only "plan" and
 * "publish" besides the operation modes. The pack, the platform factory and the write gates are
 * held by the tool, while everything about one call lives in its Call value.
 */
#include "engine/workflow/tools/workflow_issue_tool.h"

#include <limits>

#include "engine/base/text.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_signed_in.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/tools/read_only_mode.h"
#include "engine/workflow/tools/workflow_issue_texts.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

namespace T = WorkflowIssueTexts;
using tool_input::property;

// The pieces are joined with nothing between them and break in the middle of words ("proj" and
// "ect's"), so an edit must keep each seam intact. The rule on confirm:true is also enforced in
// check; the text alone does not hold a call back.
constexpr std::string_view kDescription =
    "Publish an Issue (new, or an edit of an existing one) in this quv workflow project, through the proj"
    "ect's GitLab login and its pre-write validators. Use this when the user asks to make or change an Is"
    "sue (\"조사 이슈 하나 만들어 줘\", \"이슈 만들어줘\", \"make an issue\", …). Write the Issue Contract JSON and the authori"
    "ng document {issue_type, fields} first (the workflow's Issue authoring standard and the pack's templ"
    "ate say what they hold), then call this tool with mode \"plan\". Plan drafts the body, runs the schema"
    ", contract and authoring validators and every publish check, and returns the title, labels, body and"
    " results; it writes nothing. Show that to the user and ask for their explicit yes. Only then call mo"
    "de \"publish\" with confirm:true. Never call publish without that explicit yes, and never publish a pl"
    "an the user has not seen. To edit a published Issue (issue set), the contract is its next revision: "
    "semantic_revision one up, predecessor_revision the current one, revision_kind \"amendment\" (a new Iss"
    "ue is \"baseline\"), and contract_metadata.status \"effective\" (a new Issue is \"candidate\"). The fields"
    " keys are exactly the field names of the pack's template for issue_type, and each value is one Markd"
    "own string (a list as \"- a\\n- b\"), never a JSON array or object. It also reads, comments on and clos"
    "es Issues — use it instead of glab issue view/note/close or `glab api issues/N`: mode \"read\" (issue,"
    " notes:true for comments) only reads; mode \"note\" (issue, message) adds a comment and reads it back;"
    " mode \"close_plan\" (issue, optional note) runs the close checks — only an Issue whose contract workf"
    "low.state is done or cancelled closes — and previews, writing nothing; show it, ask, and only after "
    "the user's explicit yes call mode \"close\" with confirm:true.";

constexpr std::string_view kFieldsDescription =
    "path of the authoring document {\"issue_type\": ..., \"fields\": {...}} the body must carry: the keys ar"
    "e exactly the template's field names and every value is one Markdown string, not an array";

constexpr std::string_view kCompletionDescription =
    "completion-reconciliation of an existing Issue (with issue, human_approval, contract and fields): th"
    "e merged MR that closes it; contract is the Issue's next revision (semantic_revision one up, predece"
    "ssor_revision the current one, revision_kind \"amendment\", workflow.state done) and fields its author"
    "ing document. Use it when an unfinished Issue (draft, …) is already done and the user approved closi"
    "ng it";

// The member as a whole number in the signed 64-bit range, else 0.
std::int64_t wholeInteger(const JSONValue& input, std::string_view key) {
  // Gives nothing when the member cannot be used as a whole number, which then reads as 0, the
  // same value as an omitted issue or completion_mr.
  const std::optional<double> value = tool_input::wholeNumber(input, key);
  // 2^63 is the first double beyond the range; -2^63 is inside it.
  if (!value || *value >= 9223372036854775808.0 || *value < -9223372036854775808.0) return 0;
  // The range test has to come first, because converting a double outside the target range is
  // undefined behaviour. An input of 9223372036854775807 is rounded to 2^63 as a double, so it
  // gives 0.
  return static_cast<std::int64_t>(*value);
}

// Used for the two file paths, so a path of nothing but spaces counts as missing in check.
std::string trimmedText(const JSONValue& input, std::string_view key) {
  return std::string(text::trim(tool_input::text(input, key), text::TrimSet::whitespacesAndNewlines));
}

// Names what is missing for the refusal: "contract", "fields", or "contract, fields" when both are
// empty.
std::string emptyList(const WorkflowIssueTool::Call& call) {
  std::string list;
  if (call.contract.empty()) list = "contract";
  if (call.fields.empty()) list += list.empty() ? "fields" : ", fields";
  return list;
}

}  // namespace

WorkflowIssueTool::WorkflowIssueTool(const WorkflowPackContent& pack, PlatformFactory platformFactory,
                                     IssueWriteGates writeGates)
    : content(&pack), platform(std::move(platformFactory)), gates(std::move(writeGates)) {}

// Callers must test the result for null. The pack is tested first because the bootstrapped gates
// are built from it, and they are built only when the caller gives none.
std::shared_ptr<WorkflowIssueTool> WorkflowIssueTool::embedded(std::optional<IssueWriteGates> gates) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  if (pack == nullptr) return nullptr;
  IssueWriteGates chosen = gates ? std::move(*gates) : IssueWriteGates::bootstrapped(*pack);
  return std::make_shared<WorkflowIssueTool>(*pack, defaultPlatform(), std::move(chosen));
}

WorkflowIssueTool::PlatformFactory WorkflowIssueTool::defaultPlatform() {
  // The environment is read inside the lambda, so each call sees the variables as they are then
  // and not as they were when the tool was made. The stop token is set on the client before the
  // client is moved into the platform.
  return [](const std::filesystem::path& folder, std::stop_token stop) -> std::shared_ptr<IssuePlatform> {
    const Environment environment = currentEnvironment();
    gitlab::GitLabClient client(gitlab::signedInRunner(environment), std::nullopt, std::nullopt, folder, environment);
    client.stop = std::move(stop);
    return std::make_shared<GitLabIssuePlatform>(std::move(client));
  };
}

// Worked out anew at each call, so an override set after construction takes effect on the next
// publish.
IssueCheckSources WorkflowIssueTool::sources() const {
  if (sourcesOverride) return *sourcesOverride;
  return IssueCheckSources::over(*content);
}

// Both check and run decide by this list. A new operation mode must be added here and to the
// choices in spec; if it writes nothing it also belongs in modeReadsOnly.
bool WorkflowIssueTool::isOpMode(std::string_view mode) {
  return mode == "read" || mode == "note" || mode == "close_plan" || mode == "close";
}

// Lists the modes that write nothing. A writing mode added here would be reported as reading only,
// and could then run without the user being asked.
bool WorkflowIssueTool::modeReadsOnly(const JSONValue& input) {
  return memberIsOneOf(input, "mode", {"plan", "read", "close_plan"});
}

// Fills the Call without refusing anything; bad values are left for check. The project stays unset
// until run has resolved the folder.
WorkflowIssueTool::Call WorkflowIssueTool::parse(const JSONValue& input) {
  using tool_input::flag;
  using tool_input::text;
  return Call{.contract = trimmedText(input, "contract"),
              .fields = trimmedText(input, "fields"),
              .mode = text(input, "mode"),
              .dir = text(input, "dir"),
              .issue = wholeInteger(input, "issue"),
              .completionMR = wholeInteger(input, "completion_mr"),
              .confirm = flag(input, "confirm"),
              .notes = flag(input, "notes"),
              .humanApproval = text(input, "human_approval"),
              .message = text(input, "message")};
}

// Returns the first refusal that applies, judged from the arguments alone: no file is read and
// GitLab is not asked. Missing paths come first and a missing confirm last, so the model mends its
// arguments before it is told to ask the user.
std::optional<std::string> WorkflowIssueTool::check(const Call& call) {
  const std::string issue = std::to_string(call.issue);
  if (call.mode == "plan" || call.mode == "publish") {
    if (call.contract.empty() || call.fields.empty()) {
      const std::string list = emptyList(call);
      // Either completion argument shows that a completion is meant, so the refusal also explains
      // which contract revision to write.
      if (call.completionMR != 0 || !call.humanApproval.empty()) {
        return "workflowissue: completion-reconciliation also needs contract and fields (the paths of the JSON "
               "files; missing: " +
               list + "): contract is Issue #" + issue + std::string(T::kCompletionNextRevision);
      }
      return "workflowissue: contract and fields are required (the paths of the JSON files; missing: " + list + ")";
    }
    // Zero is let through because it means a new Issue; only negative numbers are refused.
    if (call.issue < 0) return "workflowissue: issue " + issue + " (want 1 or more, or 0 for a new Issue)";
    const bool completion = call.completionMR != 0;
    // With an MR number, all three parts must hold: MR 45, issue 12 and a non-blank approval pass,
    // while MR 45 with issue 0 does not. A value of -1 counts as a completion and is refused.
    // Without an MR number, the approval must be empty.
    if (completion ? (call.completionMR < 1 || call.issue < 1 || IssueTemplate::trimSpace(call.humanApproval).empty())
                   : !call.humanApproval.empty()) {
      return std::string(T::kCompletionNeeds);
    }
    if (call.mode == "publish" && !call.confirm) return std::string(T::kPublishNeedsYes);
    return std::nullopt;
  }
  if (!isOpMode(call.mode)) {
    // The mode is whatever the model sent, so it is quoted to keep it apart from the sentence
    // around it.
    return "workflowissue: unknown mode " + JSchema::goQuote(call.mode) +
           " (want plan, publish, read, note, close_plan or close)";
  }
  // Unlike publishing, these modes have no meaning for a new Issue, so 0 is refused here. That
  // covers an omitted number too.
  if (call.issue <= 0) return "workflowissue: mode " + call.mode + " needs issue (the Issue number)";
  if (call.mode == "note" && IssueTemplate::trimSpace(call.message).empty()) return std::string(T::kNoteNeedsMessage);
  // close_plan passes without confirm, which lets the model get the preview it has to show first.
  if (call.mode == "close" && !call.confirm) return std::string(T::kCloseNeedsYes);
  return std::nullopt;
}

ToolSpec WorkflowIssueTool::spec() const {
  JSONObject properties{
      {"dir", property("string", "the workflow project folder inside the session folder, when the session folder "
                                 "is not the project (e.g. ./<name>); default: the session folder")},
      {"contract", property("string", "path of the Issue Contract JSON the model wrote (for an edit its issue_id is "
                                      "the Issue number)")},
      {"fields", property("string", kFieldsDescription)},
      {"mode", tool_input::choice({"plan", "publish", "read", "note", "close_plan", "close"},
                                  "plan drafts, validates and previews, writing nothing (start here); publish "
                                  "writes (needs confirm:true after the user's explicit yes); read reads an Issue "
                                  "(read only); note adds a comment; close_plan checks and previews a close, "
                                  "writing nothing; close closes (needs confirm:true)")},
      {"notes", property("boolean", "read only: also return the comments")},
      {"message", property("string", "note: the comment text; close_plan/close: an optional comment added before "
                                     "closing")},
      {"issue", property("integer", "plan/publish: edit this Issue number instead of creating a new one (the "
                                    "contract's issue_id must be it); read, note, close_plan, close: the Issue")},
      {"confirm", property("boolean", "publish and close only: true after the user has seen the plan and "
                                      "explicitly said yes in the conversation")},
      {"completion_mr", property("integer", kCompletionDescription)},
      {"human_approval", property("string", "completion-reconciliation: the user's own words approving the "
                                            "completion, quoted exactly (kept in the audit record)")},
  };
  // Only "mode" is required by the schema, because what else is needed depends on the mode. Those
  // rules are applied in check.
  return ToolSpec{std::string(name), std::string(kDescription),
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)},
                             {"required", JSONArray{"mode"}}}};
}

// Handles one call from input to answer. Refusals and a folder that cannot be resolved return
// before a platform is made.
ToolOutput WorkflowIssueTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  Call call = parse(input);
  if (std::optional<std::string> refusal = check(call)) return ToolOutput::error(std::move(*refusal));
  const auto folder = projectDir(call.dir, context.cwd);
  if (!folder) return ToolOutput::error(folder.error().message);
  // May still be empty: a blank dir yields no folder, and the session folder is then used, both
  // here for the platform and later in publish.
  call.project = *folder;
  // This local shared pointer keeps the platform alive while ops or publish works on it through a
  // plain reference.
  const std::shared_ptr<IssuePlatform> gitlab = platform(call.project.value_or(context.cwd), std::move(stop));
  return isOpMode(call.mode) ? ops(call, *gitlab, context) : publish(call, *gitlab, context);
}

}  // namespace quv::workflow
