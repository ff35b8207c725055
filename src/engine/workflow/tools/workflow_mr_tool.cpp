/*
 * Carries out one merge-request call: a status read, a plan, a create or a merge. run passes the
 * input through parse, then check, then the folder lookup and, for a create or its preview, the
 * Read-rule test on the description file; a refusal at one of these steps ends the call before a
 * platform is obtained. What remains goes to WorkflowMR, and WorkflowMRRender turns the result
 * into text. spec tells the model the rules that check enforces, so the two have to change
 * together.
 */
#include "engine/workflow/tools/workflow_mr_tool.h"

#include "engine/foundation/path_resolution.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/mr/mr_create.h"
#include "engine/workflow/mr/mr_merge.h"
#include "engine/workflow/mr/mr_status.h"
#include "engine/workflow/tools/read_only_mode.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_mr_render.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

using tool_input::property;

// The mode and argument names in this prompt must match the keys parse reads. run hands an empty
// target on as it is, so the choice of default branch described here is not made in this class.
constexpr std::string_view kDescription =
    "Read and write merge requests of this quv workflow project through its GitLab login. mode \"status\" lists the "
    "open merge requests, or one with iid, with its branches, head SHA, pipeline state and mergeability (read "
    "only). mode \"plan\" previews what mode \"create\" or mode \"merge\" would do and writes nothing: with iid it "
    "previews a merge (every check: open, SHA, mergeability, head pipeline success), without iid a create (title, "
    "body_file, source, target). A create without target goes to the integration branch develop when the project "
    "has it and the source is neither it nor the default branch, otherwise to the default branch; target wins over "
    "both. Show the plan to the user (it says which target was chosen and why) and ask; only after their explicit "
    "yes call mode \"create\" or \"merge\" with confirm:true. Never pass confirm without that yes. Use this instead "
    "of `glab api` lines for merge requests. When the head pipeline is still running, do not wait for it: plan and "
    "merge with when_pipeline_succeeds:true (GitLab merges that SHA when the pipeline succeeds, nothing when it "
    "fails), tell the user it is set and end the turn. For the workflow state of this project (seal, record, "
    "labels, branch protection, CI file) run `quv workflow doctor --json` with Bash, and `quv workflow status "
    "--json` for the engine and pack; both only read.";

constexpr std::string_view kDirDescription =
    "the workflow project folder inside the session folder, when the session folder is not the project (e.g. "
    "./<name>); default: the session folder";

// A create's description file under a Read deny rule: it would be read without asking in a plan, and its text
// would go to GitLab. Checked on the path as written and on the file it leads to.
std::optional<std::string> deniedBodyFile(const std::string& bodyFile, const std::filesystem::path& project,
                                          const ToolContext& context) {
  // A relative body_file is taken from the project folder, not the session folder: with the
  // project at /s/app, "mr.md" is tested as /s/app/mr.md.
  const std::string path = path_resolution::clean(
      bodyFile.starts_with('/') ? bodyFile : (project / bodyFile).string());
  std::error_code error;
  // Resolving the links lets the second test below catch a permitted name that leads to a denied
  // file. weakly_canonical also accepts a path whose last parts do not exist.
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  if (context.readDenied(path) || (!error && context.readDenied(real.string()))) {
    return "workflowmr: body_file " + JSchema::goQuote(bodyFile) + " is denied by a Read rule";
  }
  return std::nullopt;
}

}  // namespace

bool WorkflowMRTool::modeReadsOnly(const JSONValue& input) {
  return memberIsOneOf(input, "mode", {"plan", "status"});
}

// Refuses nothing itself: a missing or mistyped mode becomes an empty text, which check then
// rejects as unknown.
WorkflowMRTool::Call WorkflowMRTool::parse(const JSONValue& input) {
  using tool_input::flag;
  using tool_input::text;
  Call call{.dir = text(input, "dir"),
            .mode = text(input, "mode"),
            .title = text(input, "title"),
            .bodyFile = text(input, "body_file"),
            .source = text(input, "source"),
            .target = text(input, "target"),
            .sha = text(input, "sha"),
            .confirm = flag(input, "confirm"),
            .whenPipelineSucceeds = flag(input, "when_pipeline_succeeds")};
  // An iid that is present but no integer ends up as 0, the same as an absent one, so check and
  // run need to handle only one "no number" value.
  if (const JSONValue* iid = input.find("iid")) call.iid = iid->intValue().value_or(0);
  return call;
}

// The order of the tests decides which message the model gets. The confirm test comes last, so the
// user's yes is asked for only when the call is otherwise complete: a merge with neither iid nor
// confirm is told about the iid.
std::optional<std::string> WorkflowMRTool::check(const Call& call) {
  const std::string& mode = call.mode;
  if (mode != "status" && mode != "plan" && mode != "create" && mode != "merge") {
    return "workflowmr: unknown mode " + JSchema::goQuote(mode) + " (want status, plan, create or merge)";
  }
  // Zero is let through because it means that no merge request is named: status then lists the
  // open ones and plan previews a create.
  if (call.iid < 0) return "workflowmr: iid " + std::to_string(call.iid) + " (want 1 or more, or 0)";
  if (mode == "merge" && call.iid == 0) return "workflowmr: mode merge needs iid (the merge request number)";
  // A title of blanks counts as missing. Trimming serves this test only; run passes the title on
  // as it was written.
  const bool described = !IssueTemplate::trimSpace(call.title).empty() && !call.bodyFile.empty();
  // A plan with iid 7 previews a merge and needs no title; with iid 0 it has to bring what a
  // create would need.
  if (mode == "plan" && call.iid == 0 && !described) {
    return "workflowmr: a plan with iid 0 previews a create — give title and body_file";
  }
  if (mode == "create" && !described) return "workflowmr: mode create needs title and body_file (both required)";
  // This is the gate for writing: run does not look at confirm again, so check has to come before
  // any work there. Status and plan pass without it.
  if ((mode == "create" || mode == "merge") && !call.confirm) {
    return "workflowmr: creating or merging needs the user's explicit yes in the conversation. Show the plan (mode "
           "\"plan\") and ask; call with confirm:true only after that.";
  }
  return std::nullopt;
}

ToolSpec WorkflowMRTool::spec() const {
  JSONObject properties{
      {"dir", property("string", kDirDescription)},
      {"mode", tool_input::choice({"status", "plan", "create", "merge"},
                                  "status reads (read only); plan previews and writes nothing; create and merge "
                                  "write and need confirm:true")},
      {"iid", property("integer", "merge request number: status shows it, plan previews a merge of it, merge merges "
                                  "it (0: a create)")},
      {"title", property("string", "create: the merge request title")},
      {"body_file", property("string", "create: path of the description text file")},
      {"source", property("string", "create: branch to merge (default: the checked-out branch)")},
      {"target", property("string", "create: branch to merge into (default: the integration branch develop when "
                                    "the project has it and the source is neither it nor the default branch, "
                                    "otherwise the project's default branch; target wins over both)")},
      {"sha", property("string", "merge: the head SHA you checked; the merge is refused when the head moved")},
      {"when_pipeline_succeeds",
       property("boolean", "plan/merge with iid: a head pipeline still running at this SHA is accepted and the merge "
                           "is left to GitLab — it merges when the pipeline succeeds (no wait); an already "
                           "successful pipeline merges at once")},
      {"confirm", property("boolean", "create/merge only: true after the user has seen the plan and explicitly said "
                                      "yes")},
  };
  // The schema requires mode alone, since what else is needed depends on its value; check decides
  // that.
  return ToolSpec{std::string(name), std::string(kDescription),
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)},
                             {"required", JSONArray{"mode"}}}};
}

ToolOutput WorkflowMRTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const Call call = parse(input);
  if (std::optional<std::string> refusal = check(call)) return ToolOutput::error(std::move(*refusal));
  const auto folder = WorkflowIssueTool::projectDir(call.dir, context.cwd);
  if (!folder) return ToolOutput::error(folder.error().message);
  // A blank dir is no failure: the lookup succeeds with nothing in it, and the session folder
  // becomes the project.
  const std::filesystem::path project = folder->value_or(context.cwd);

  const bool plan = call.mode == "plan";
  // A plan with iid 7 is a merge preview and a plan with iid 0 a create preview. A create with iid
  // 7 is still a create, and the number is not handed to WorkflowMR::create.
  const bool merging = call.iid >= 1 && (plan || call.mode == "merge");
  // Only a create and its preview use body_file, so a status or merge call that carries one is not
  // refused for it. The test must precede WorkflowMR::create, which is given the path.
  if (call.mode != "status" && !merging) {
    if (std::optional<std::string> denied = deniedBodyFile(call.bodyFile, project, context)) {
      return ToolOutput::error(std::move(*denied));
    }
  }
  // The local shared_ptr keeps the platform alive while the calls below work through a plain
  // reference to it.
  const std::shared_ptr<const gitlab::MRPlatform> gitlab = platform(project, stop);
  if (call.mode == "status") return WorkflowMRRender::status(WorkflowMR::status(*gitlab, call.iid));
  // The preview and the real merge take the same call and differ only in the plan argument; create
  // below works the same way.
  if (merging) {
    return WorkflowMRRender::report(
        call, WorkflowMR::merge(*gitlab, call.iid, call.sha, call.whenPipelineSucceeds, plan));
  }
  return WorkflowMRRender::report(call, WorkflowMR::create(*gitlab, call.title, call.bodyFile, call.source,
                                                           call.target, plan, project, branch));
}

}  // namespace quv::workflow
