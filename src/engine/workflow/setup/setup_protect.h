// WorkflowSetupProtect: puts a workflow project's branches under the workflow's rules (push and merge for
// Maintainers, force push off) and switches on its two merge checks. It plans and previews, needs the user's
// yes to apply, records the state before in an undo record, changes GitLab one call at a time and reads the
// result back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowSetupProtect {

struct Settings {
  std::int64_t id = 0;
  std::string defaultBranch;
  bool pipelineMustSucceed = false;
  bool discussionsMustResolve = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// One protected-branch rule as GitLab reports it.
struct Protected {
  std::string name;
  bool forcePush = false;
  friend bool operator==(const Protected&, const Protected&) = default;
};

// What the action needs of GitLab.
class Platform {
 public:
  template <typename T>
  using Result = std::expected<T, PlatformError>;
  virtual ~Platform() = default;
  virtual Result<Settings> projectSettings() const = 0;
  virtual Result<std::vector<Protected>> protectedBranches() const = 0;
  virtual Result<bool> branchExists(const std::string& name) const = 0;
  // Whether an old rule was deleted before the new one was posted: with the POST failing, the branch is
  // then left unprotected.
  struct ProtectFailure {
    PlatformError error;
    bool ruleDeleted = false;
  };
  virtual std::expected<void, ProtectFailure> protect(std::int64_t id, const std::string& branch) const = 0;
  virtual Result<void> updateMergeChecks(bool pipelineMustSucceed, bool discussionsMustResolve) const = 0;
};

// The GitLab calls over the client's "glab api".
std::expected<void, gitlab::Failure> apiVoid(const gitlab::GitLabClient& client, const std::vector<std::string>& args,
                                             const std::optional<std::string>& body = std::nullopt);
// The first 100 rules.
std::expected<std::vector<Protected>, gitlab::Failure> protectedBranches(const gitlab::GitLabClient& client);
std::expected<Settings, gitlab::Failure> projectSettings(const gitlab::GitLabClient& client);
// Deletes the branch's rule (none is fine) and posts the new one; `deleted` tells whether a rule went.
std::expected<void, gitlab::Failure> protect(const gitlab::GitLabClient& client, std::int64_t id,
                                             const std::string& branch, bool* deleted = nullptr);
std::expected<void, gitlab::Failure> updateMergeChecks(const gitlab::GitLabClient& client, bool pipelineMustSucceed,
                                                       bool discussionsMustResolve);

inline constexpr std::string_view checkGate = "bootstrap-gate";
inline constexpr std::string_view checkRead = "settings-read";
inline constexpr std::string_view checkPlan = "protect-plan";
inline constexpr std::string_view checkConfirm = "confirmation";
inline constexpr std::string_view checkApply = "apply";
inline constexpr std::string_view checkReadBack = "readback";
inline constexpr std::string_view undoName = "setup-protect-undo.json";
inline constexpr std::string_view undoPath = ".git/quv/setup-protect-undo.json";
inline constexpr std::string_view pipelineCheck = "pipeline 성공 필수";
inline constexpr std::string_view discussionsCheck = "토론 해결 필수";

struct Report {
  std::vector<std::string> protect;
  std::vector<std::string> settings;
  std::vector<std::string> applied;
  std::string undo;
  std::string info;
  std::vector<WorkflowCheckResult> results;

  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

struct Hooks {
  WorkflowBootstrap::FileOps ops;
  const Clock* clock = nullptr;  // names a kept older undo record; the system clock when none
};

// Never throws; with both `plan` and `approved`, plan wins. No branches asked: the default branch and
// "develop" when it exists.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, const Platform& platform,
           const std::vector<std::string>& branches, bool plan, bool approved, const Hooks& hooks = {});

std::string preview(const Report& report);

}  // namespace quv::workflow::WorkflowSetupProtect
