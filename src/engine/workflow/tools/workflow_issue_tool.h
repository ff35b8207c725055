// WorkflowIssueTool: the agent tool "WorkflowIssue" through which the model drafts, previews, publishes,
// reads, comments on and closes GitLab issues of a workflow project. A publish or a close runs only with
// confirm:true, after the user's yes; the plan modes and "read" write nothing. Refusals are one English line;
// every other answer is Korean and ends with the next step the model takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/contract/workflow_check_text.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/lifecycle/issue_close.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/tools/issue_write_gates.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {

class WorkflowIssueTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowIssue";

  // The GitLab access of one project folder, made once per call; a stop ends the glab run under way.
  // Callable from any thread.
  using PlatformFactory =
      std::function<std::shared_ptr<IssuePlatform>(const std::filesystem::path& folder, std::stop_token stop)>;

  // The parsed arguments of one call.
  struct Call {
    std::string contract;  // trimmed
    std::string fields;    // trimmed
    std::string mode;      // as given
    std::string dir;       // as given
    std::optional<std::filesystem::path> project;  // set by the dispatch: the checked project folder
    std::int64_t issue = 0;
    std::int64_t completionMR = 0;
    bool confirm = false;
    bool notes = false;
    std::string humanApproval;  // as given
    std::string message;        // as given
    friend bool operator==(const Call&, const Call&) = default;
  };

  // The pack must outlive the tool.
  WorkflowIssueTool(const WorkflowPackContent& content, PlatformFactory platform, IssueWriteGates gates);
  // The tool over the built-in pack with the default platform, and the bootstrapped gates unless others are
  // given; nothing when the pack cannot be opened.
  static std::shared_ptr<WorkflowIssueTool> embedded(std::optional<IssueWriteGates> gates = std::nullopt);
  // A GitLabIssuePlatform over glab with the process environment of the moment, working in the folder.
  static PlatformFactory defaultPlatform();

  const WorkflowPackContent* content;
  PlatformFactory platform;
  IssueWriteGates gates;
  std::optional<IssueCheckSources> sourcesOverride;  // replaces the pack's check sources when set
  // A folder outside the session folder whose files a publish may also read as its contract and authoring
  // document: the private folder in which the system itself wrote them. Never set for the model's own tool.
  std::optional<std::filesystem::path> documentFolder;

  // The modes of the issue operations; every other accepted mode publishes.
  static bool isOpMode(std::string_view mode);
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool modeReadsOnly(const JSONValue& input);
  static Call parse(const JSONValue& input);
  // The refusal of a call that must not run, or nothing.
  static std::optional<std::string> check(const Call& call);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  // A reading mode, in a repository whose configuration names no program for git to run.
  bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const override {
    return modeReadsOnly(input) && workflowFolderRunsNoProgram(tool_input::text(input, "dir"), cwd);
  }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // Modes "plan" and "publish".
  ToolOutput publish(const Call& call, IssuePlatform& platform, const ToolContext& context) const;
  // Modes "read", "note", "close_plan" and "close".
  ToolOutput ops(const Call& call, IssuePlatform& platform, const ToolContext& context) const;
  static ToolOutput view(const Call& call, IssuePlatform& platform);

  // The texts of the two families.
  static ToolOutput finishPublish(const Call& call, const IssueDraftResult& draft, const IssueReport& report,
                                  std::string_view preview, const std::optional<std::string>& body);
  static std::string publishPreview(const IssuePlan& plan);
  static std::string targetName(const IssueReport& report, std::int64_t issue);
  static std::string issueRef(std::string_view mode, std::int64_t iid);
  static ToolOutput finishOp(const Call& call, const IssueReport& report, std::string_view preview);
  static std::string closePreview(const IssueClosePlan& plan);

  // The check sources of publishing: the override, else the pack's files with corrections applied.
  IssueCheckSources sources() const;

  // The text functions every workflow tool writes its output with, under the tool's names; each lives beside
  // the model it renders, so that the layers below the tools use the same functions.
  using BodyDiff = workflow::BodyDiff;
  static std::string pretty(const JV& value, std::size_t level = 0) { return JSONIndent::pretty(value, level); }
  static std::string results(const std::vector<WorkflowCheckResult>& list) { return WorkflowCheckText::results(list); }
  static BodyDiff lineDiff(std::string_view old, std::string_view now) { return workflow::lineDiff(old, now); }

  // The project folder a workflow tool's "dir" names inside the session folder; nothing for a blank one.
  static std::expected<std::optional<std::filesystem::path>, IssueDraftError> projectDir(
      std::string_view dir, const std::filesystem::path& session) {
    return workflowProjectDir(dir, session);
  }
  // The session's agent ID in a folder.
  static std::expected<SessionAgent, IssueDraftError> sessionAgent(const std::filesystem::path& cwd) {
    return workflowSessionAgent(cwd);
  }
};

}  // namespace quv::workflow
