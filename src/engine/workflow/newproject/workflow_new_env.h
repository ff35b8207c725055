// The effects through which a new-project run reaches the world. Every function blocks on the caller's
// thread; the stop token ends a running child early (its step then fails like any other).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_run.h"
#include "engine/workflow/newproject/workflow_new_platform.h"

namespace quv::workflow::workflow_new {

// A step's status and its own text, as a set-up action or the goal issue reports it.
using StepOutcome = std::pair<WorkflowCheckResult::Status, std::string>;

struct Env {
  std::filesystem::path cwd;
  std::function<bool()> glabFound;
  // The hosts glab is signed in to; an error text when they cannot be read.
  std::function<std::expected<std::vector<std::string>, std::string>(std::stop_token)> hosts;
  std::function<std::shared_ptr<const WorkflowNewPlatform>(const std::string& host)> gitlab;
  // Runs git in the folder; an error text when it failed.
  std::function<std::expected<void, std::string>(const std::filesystem::path&, const std::vector<std::string>&,
                                                 std::stop_token)>
      git;
  std::function<bool(const std::filesystem::path&, std::stop_token)> gitIdentitySet;
  std::function<bool(const std::string& host, std::stop_token)> sshProtocol;
  std::function<WorkflowInit::Report(const std::filesystem::path&, const std::optional<std::string>& agent,
                                     const std::optional<std::string>& projectID, std::stop_token)>
      initRun;
  std::function<StepOutcome(const std::filesystem::path&, const std::string& action, std::stop_token)> setupStep;
  // none: the run cannot open the first goal issue and leaves that step out.
  std::optional<std::function<StepOutcome(const std::filesystem::path&, const std::string& goal,
                                          const std::string& agentID, std::int64_t number, std::stop_token)>>
      goalIssue;
  std::string installBase;  // empty when the build knows no install address
};

}  // namespace quv::workflow::workflow_new
