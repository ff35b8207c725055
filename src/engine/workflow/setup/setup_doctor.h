// WorkflowSetupDoctor: the read-only health check of a workflow project folder and its GitLab project: the
// built-in pack, the seal, the project record, the GitLab project, the current user's agent IDs and access,
// the protection of the default branch and develop, the labels and the templates, with advisory suggestions
// (develop, protection details, merge settings, CI file, webhooks) that never change the outcome. It writes
// nothing, here or on GitLab.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_protect.h"

namespace quv::workflow::WorkflowSetupDoctor {

inline constexpr std::string_view checkPack = "pack";
inline constexpr std::string_view checkGate = "bootstrap-gate";
inline constexpr std::string_view checkRecord = "workflow-record";
inline constexpr std::string_view checkProject = "gitlab-project";
inline constexpr std::string_view checkAgent = "agent-id";
inline constexpr std::string_view checkAccess = "gitlab-access";
inline constexpr std::string_view checkProtected = "protected-branches";
inline constexpr std::string_view checkLabels = "labels";
inline constexpr std::string_view checkTemplates = "templates";

inline constexpr std::string_view ok = "ok";
inline constexpr std::string_view suggest = "suggest";
inline constexpr std::string_view unknown = "unknown";

// What the doctor knows of the GitLab project.
struct Info {
  std::string path;
  std::int64_t access = 0;  // GitLab's levels: 30 Developer, 40 Maintainer
  std::string defaultBranch;  // empty when the project has none
  bool pipelineMustSucceed = false;
  bool discussionsMustResolve = false;
  bool autocloseIssues = false;
  friend bool operator==(const Info&, const Info&) = default;
};

struct Suggestion {
  std::string name;
  std::string state;  // ok, suggest or unknown
  std::string message;
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

struct Report {
  std::string project;  // Info::path, unmasked
  std::string info;
  std::vector<std::string> agents;  // sorted
  std::vector<WorkflowCheckResult> results;
  std::vector<Suggestion> suggestions;
  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// What the doctor reads of GitLab; only reads. Callable from several threads at once.
class Platform {
 public:
  template <typename T>
  using Result = std::expected<T, PlatformError>;
  virtual ~Platform() = default;
  virtual Result<Info> info() const = 0;
  virtual Result<std::string> currentUser() const = 0;
  virtual Result<std::vector<WorkflowSetupProtect::Protected>> protectedBranches() const = 0;
  virtual Result<bool> branchExists(const std::string& name) const = 0;
  // A file that is not there is false.
  virtual Result<bool> fileExists(const std::string& path, const std::string& ref) const = 0;
  // The webhooks of the first page, at most 100.
  virtual Result<std::int64_t> hookCount() const = 0;
  virtual Result<std::vector<WorkflowSetupLabels::Existing>> labels() const = 0;
};

// Never fails: every problem is a result or a suggestion.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, const Platform& platform,
           std::stop_token stop = {});

// The findings of one branch against the protected-branch rules (exact names only), and the info text of a
// protected one.
struct BranchCheck {
  std::vector<WorkflowCheckFinding> findings;
  std::string info;
};
BranchCheck branchFindings(const std::string& branch, const std::vector<WorkflowSetupProtect::Protected>& rules);

// "제안(결과에 영향 없음):" and one line per suggestion; empty for none.
std::string suggestionText(const std::vector<Suggestion>& suggestions);

// The entries of `folder` whose names end in ".md", one level, files and folders alike; 0 for a missing folder.
int mdCount(const std::filesystem::path& folder);

}  // namespace quv::workflow::WorkflowSetupDoctor
