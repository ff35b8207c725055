// WorkflowNewLive: the new-project environment bound to the real programs: glab through one runner per
// environment (with the placeholder fallback), git as a child process, a GitLab client per host or per
// folder, workflow initialization and the set-up actions in apply mode, the first goal issue published
// through the issue tool, and the install address a new project's CI variable gets.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_output.h"
#include "engine/workflow/newproject/workflow_new_env.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow {

struct WorkflowNewLive {
  // The update addresses an environment is made with, as its callers read them at the moment of the call.
  struct Addresses {
    std::optional<std::string> orgUpdateURL;  // the organisation key's, from the build settings it adjusts
    bool orgUpdateAllowInsecure = false;      // the key allows a plain http update address
    std::optional<std::string> buildUpdateURL;  // the build's own, from its information dictionary
    bool release = true;                        // false for a development build
    friend bool operator==(const Addresses&, const Addresses&) = default;
  };

  // The environment for the working folder, over the process environment of this moment; none when the
  // built-in workflow pack is not available. The addresses are the organisation key's update address and
  // whether it may be plain http, and the build's own update address; `release` is false in a development
  // build.
  static std::optional<workflow_new::Env> env(const std::filesystem::path& cwd,
                                              const std::optional<std::string>& orgUpdateURL,
                                              bool orgUpdateAllowInsecure,
                                              const std::optional<std::string>& buildUpdateURL, bool release);
  static std::optional<workflow_new::Env> env(const std::filesystem::path& cwd, const Addresses& addresses) {
    return env(cwd, addresses.orgUpdateURL, addresses.orgUpdateAllowInsecure, addresses.buildUpdateURL,
               addresses.release);
  }

  // The address the CI variable gets: in a development build QUV_NEXUS_URL; else the organisation's address
  // (none at all when the updater would refuse it as plain http); else the part of the build's address before
  // "/repository/"; followed by "/repository/quv-bin". Empty when none of them gives one.
  static std::string installBase(const Environment& environment, const std::optional<std::string>& orgUpdateURL,
                                 bool orgUpdateAllowInsecure, const std::optional<std::string>& buildUpdateURL,
                                 bool release);
  // White space and line breaks off both ends, then every trailing "/"; the empty text for none.
  static std::string trimmed(const std::optional<std::string>& text);

  // The members of the environment, over the given runner and process environment.
  // git once in the folder; a failure to start as it came, a non-zero exit as "git <first argument>: " and
  // the masked one-line summary of its error output.
  static std::expected<void, std::string> git(const Environment& environment, const std::filesystem::path& folder,
                                              const std::vector<std::string>& args, std::stop_token stop);
  // user.name, then (only when it was there) user.email: both set and not blank.
  static bool gitIdentitySet(const Environment& environment, const std::filesystem::path& folder,
                             std::stop_token stop);
  // Whether glab's git_protocol for the host is exactly "ssh".
  static bool sshProtocol(const gitlab::Runner& runner, const std::string& host, std::stop_token stop);
  // Workflow initialization of the folder in apply mode, over the folder's GitLab client.
  static WorkflowInit::Report initRun(const gitlab::Runner& runner, const Environment& environment,
                                      const WorkflowPackContent& pack, const std::filesystem::path& folder,
                                      const std::optional<std::string>& agent,
                                      const std::optional<std::string>& projectID, std::stop_token stop);
  // The set-up action "ci", "labels" or (any other text) "protect" on the folder in apply mode, folded.
  static workflow_new::StepOutcome setupStep(const gitlab::Runner& runner, const Environment& environment,
                                             const WorkflowPackContent& pack, const std::filesystem::path& folder,
                                             const std::string& action, std::stop_token stop);
  // The overall status of an action's results and the masked first finding of the first that did not pass.
  static workflow_new::StepOutcome folded(const std::vector<WorkflowCheckResult>& results);
  // The issue tool's publish over the built-in pack, in the project folder the input's "dir" names; the goal
  // issue's documents are read from the folder of its "contract".
  static ToolOutput publish(const JSONValue& input, std::stop_token stop);
};

}  // namespace quv::workflow
