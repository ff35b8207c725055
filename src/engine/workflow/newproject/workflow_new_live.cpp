/*
 * Binds the callbacks of a new-project environment to glab, git, the GitLab clients and the
 * workflow tools. The env call takes the built-in pack, the process environment and one signed-in
 * runner, and captures them in lambdas that forward to the static methods here. Those methods turn
 * process results, check results and tool answers into the plain values the steps expect.
 * Host-level calls use a client made for a named host, while initialization and set-up use one
 * that finds its project through the folder's git remote. That remote therefore has to exist
 * before those two run.
 */
#include "engine/workflow/newproject/workflow_new_live.h"

#include <chrono>
#include <memory>
#include <utility>

#include "engine/account/org_key.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workflow/gitlab/gitlab_hosts.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/gitlab/gitlab_signed_in.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "engine/workflow/newproject/workflow_new_goal_issue.h"
#include "engine/workflow/newproject/workflow_new_platform.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_gitlab.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_protect.h"
#include "engine/workflow/tools/issue_write_gates.h"
#include "engine/workflow/tools/workflow_issue_tool.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

constexpr std::chrono::milliseconds labelRetryWait{500};
constexpr std::string_view repositoryMark = "/repository/";

// Program output normally ends in a line break, which has to go before it is compared or tested
// for being blank.
std::string trimmedLine(std::string_view text) {
  return std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines));
}

// The client of a project folder: host and project come from the folder's git remote.
gitlab::GitLabClient folderClient(const gitlab::Runner& runner, const Environment& environment, const fs::path& folder,
                                  std::stop_token stop) {
  gitlab::GitLabClient client(runner, std::nullopt, std::nullopt, folder, environment);
  // Requests made through this client can then be stopped by the caller's token.
  client.stop = std::move(stop);
  return client;
}

// git with the arguments in the folder answered with status 0 and a non-blank output.
bool gitAnswers(const Environment& environment, const fs::path& folder, std::vector<std::string> args,
                std::stop_token stop) {
  // git config --get exits with a non-zero status for a key that is not set, so a missing key, an
  // empty value and a git that did not start all come out as false.
  const auto ran = gitlab::git(args, folder, environment, std::move(stop));
  return ran && ran->status == 0 && !trimmedLine(ran->out).empty();
}

}  // namespace

// White space goes first, then the slashes, so "x// " becomes "x". No value and a blank one both
// end up empty, which installBase reads as "try the next source".
std::string WorkflowNewLive::trimmed(const std::optional<std::string>& value) {
  if (!value) return {};
  std::string_view text = text::trim(*value, text::TrimSet::whitespacesAndNewlines);
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// The sources are tried in order, and the first that is not empty after trimming wins.
std::string WorkflowNewLive::installBase(const Environment& environment, const std::optional<std::string>& orgUpdateURL,
                                         bool orgUpdateAllowInsecure, const std::optional<std::string>& buildUpdateURL,
                                         bool release) {
  std::string candidate;
  // A release build does not look at the variable at all. In a development build a blank one stays
  // empty and falls through to the organisation's address.
  if (!release) {
    const auto nexus = environment.find("QUV_NEXUS_URL");
    if (nexus != environment.end()) candidate = trimmed(nexus->second);
  }
  if (candidate.empty()) {
    const std::optional<std::string_view> org = orgUpdateURL ? std::optional<std::string_view>(*orgUpdateURL) : std::nullopt;
    // A refused organisation address ends the search: the build's own address is not used in its
    // place. The check is not reached when the variable has already supplied an address.
    if (org_key::updateURLDenied(org, orgUpdateAllowInsecure)) return {};
    candidate = trimmed(orgUpdateURL);
  }
  if (candidate.empty() && buildUpdateURL) {
    const std::string& build = *buildUpdateURL;
    // The cut is made at the first "/repository/". A build address whose path is
    // "/nexus/repository/app/feed" keeps its host and "/nexus", and the result then ends in
    // "/nexus/repository/quv-bin".
    const std::size_t mark = build.find(repositoryMark);
    // An address without the mark, or with a scheme other than http or https, contributes nothing.
    if (mark != std::string::npos && (build.starts_with("https://") || build.starts_with("http://"))) {
      candidate = trimmed(build.substr(0, mark));
    }
  }
  // The suffix is added only to a real address, so callers can test for empty to learn that there
  // is none.
  return candidate.empty() ? std::string() : candidate + "/repository/quv-bin";
}

std::expected<void, std::string> WorkflowNewLive::git(const Environment& environment, const fs::path& folder,
                                                      const std::vector<std::string>& args, std::stop_token stop) {
  const auto ran = gitlab::git(args, folder, environment, std::move(stop));
  if (!ran) return std::unexpected(ran.error().description());
  if (ran->status == 0) return {};
  // The exit error is put into the same failure type that a failed start gives, so both are worded
  // by description(). Only the first argument is named; the others, which may hold a remote
  // address, stay out of the command part of the message.
  const gitlab::Failure failure{gitlab::Code::failed,
                                "git " + (args.empty() ? std::string() : args.front()) + ": " + gitlab::summary(ran->err),
                                0};
  return std::unexpected(failure.description());
}

bool WorkflowNewLive::gitIdentitySet(const Environment& environment, const fs::path& folder, std::stop_token stop) {
  // git runs inside the folder, so an identity set for that repository alone counts as well as a
  // global one.
  return gitAnswers(environment, folder, {"config", "--get", "user.name"}, stop) &&
         gitAnswers(environment, folder, {"config", "--get", "user.email"}, stop);
}

// A glab that cannot be run, a non-zero exit and any other protocol all give false, so false does
// not prove that https was configured.
bool WorkflowNewLive::sshProtocol(const gitlab::Runner& runner, const std::string& host, std::stop_token stop) {
  const auto ran = runner({"config", "get", "git_protocol", "--host", host}, std::nullopt, std::nullopt, std::move(stop));
  return ran && ran->status == 0 && trimmedLine(ran->out) == "ssh";
}

WorkflowInit::Report WorkflowNewLive::initRun(const gitlab::Runner& runner, const Environment& environment,
                                              const WorkflowPackContent& pack, const fs::path& folder,
                                              const std::optional<std::string>& agent,
                                              const std::optional<std::string>& projectID, std::stop_token stop) {
  // The platform and the issues below are both built from this one client, so they address the
  // same project.
  const gitlab::GitLabClient client = folderClient(runner, environment, folder, stop);
  WorkflowInit::Env env;
  env.dir = folder;
  env.git = std::make_shared<WorkflowInit::ExecGit>();
  env.platform = std::make_shared<WorkflowInit::ClientPlatform>(client);
  env.issues = std::make_shared<WorkflowInit::ClientIssues>(client);
  // The environment holds a bare pointer, so the pack has to outlive the run.
  env.pack = &pack;
  // The answer is fixed, so initialization does not look for glab again here.
  env.glabFound = [] { return true; };
  // Not a plan and already approved: the run makes its changes without a further confirmation.
  const WorkflowInit::Request request{.agent = agent, .projectID = projectID, .plan = false, .approved = true};
  return WorkflowInit::run(env, request, std::move(stop));
}

// The status is worked out over all results, while the text comes from a single one. With a passed
// result, a failed one without findings and a blocked one that says "x", the text is "x" and the
// status still takes in all three.
workflow_new::StepOutcome WorkflowNewLive::folded(const std::vector<WorkflowCheckResult>& results) {
  for (const WorkflowCheckResult& result : results) {
    if (result.status == Status::passed || result.findings.empty()) continue;
    // The finding's message goes through the masking before it leaves as the outcome's text.
    return {WorkflowCheckResult::overall(results), gitlab::maskSecrets(result.findings.front().message)};
  }
  return {WorkflowCheckResult::overall(results), {}};
}

workflow_new::StepOutcome WorkflowNewLive::setupStep(const gitlab::Runner& runner, const Environment& environment,
                                                     const WorkflowPackContent& pack, const fs::path& folder,
                                                     const std::string& action, std::stop_token stop) {
  const SetupGitLab platform(folderClient(runner, environment, folder, stop));
  // The CI set-up gets only the folder and the pack, so it does not use the GitLab platform made
  // above.
  if (action == "ci") return folded(WorkflowCISetup::run(folder, pack, false, true).results);
  if (action == "labels") {
    WorkflowSetupLabels::Hooks hooks;
    // The label run receives the token here as well as through the client, so its own work can be
    // stopped and not just its requests.
    hooks.stop = stop;
    return folded(
        WorkflowSetupLabels::run(folder, pack, platform, std::nullopt, false, true, labelRetryWait, hooks).results);
  }
  return folded(WorkflowSetupProtect::run(folder, pack, platform, {}, false, true).results);
}

ToolOutput WorkflowNewLive::publish(const JSONValue& input, std::stop_token stop) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  // The goal issue's open call sees this error flag and reports the step as failed with this text.
  if (pack == nullptr) return ToolOutput::error("the workflow pack is not available in this build");
  WorkflowIssueTool tool(*pack, WorkflowIssueTool::defaultPlatform(), IssueWriteGates::bootstrapped(*pack));
  const JSONValue* contract = input.find("contract");
  // open puts contract.json and fields.json side by side, so the contract's parent folder covers
  // both. When the input has no contract text, the tool keeps the folder setting it came with.
  if (contract && contract->asString()) tool.documentFolder = fs::path(*contract->asString()).parent_path();
  ToolContext context;
  const JSONValue* dir = input.find("dir");
  // A missing "dir", or one that is not text, gives an empty working folder.
  context.cwd = dir && dir->asString() ? fs::path(*dir->asString()) : fs::path();
  return tool.run(input, context, std::move(stop));
}

std::optional<workflow_new::Env> WorkflowNewLive::env(const fs::path& cwd, const std::optional<std::string>& orgUpdateURL,
                                                      bool orgUpdateAllowInsecure,
                                                      const std::optional<std::string>& buildUpdateURL, bool release) {
  // The lambdas below keep this pointer and dereference it without a check, so the null case has
  // to end here.
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  if (pack == nullptr) return std::nullopt;
  // This snapshot serves the runner, the clients and the install address for as long as the
  // returned environment is used.
  const Environment environment = currentEnvironment();
  const gitlab::Runner runner = gitlab::signedInRunner(environment);
  workflow_new::Env env;
  env.cwd = cwd;
  env.glabFound = &WorkflowInit::glabInstalled;
  env.hosts = [runner](std::stop_token stop) -> std::expected<std::vector<std::string>, std::string> {
    auto listed = gitlab::hosts(runner, std::nullopt, std::move(stop));
    if (!listed) return std::unexpected(listed.error().description());
    return std::move(*listed);
  };
  // Project and folder are left out because the host alone is known at this point. Each call makes
  // a new platform object.
  env.gitlab = [runner, environment](const std::string& host) -> std::shared_ptr<const WorkflowNewPlatform> {
    return std::make_shared<WorkflowNewGitLabPlatform>(
        gitlab::GitLabClient(runner, host, std::nullopt, std::nullopt, environment));
  };
  // Unlike the captured snapshot, the process environment is read afresh on every call, here and
  // in the identity check, so a variable changed in between reaches git.
  env.git = [](const fs::path& folder, const std::vector<std::string>& args, std::stop_token stop) {
    return git(currentEnvironment(), folder, args, std::move(stop));
  };
  env.gitIdentitySet = [](const fs::path& folder, std::stop_token stop) {
    return gitIdentitySet(currentEnvironment(), folder, std::move(stop));
  };
  env.sshProtocol = [runner](const std::string& host, std::stop_token stop) {
    return sshProtocol(runner, host, std::move(stop));
  };
  env.initRun = [runner, environment, pack](const fs::path& folder, const std::optional<std::string>& agent,
                                            const std::optional<std::string>& projectID, std::stop_token stop) {
    return initRun(runner, environment, *pack, folder, agent, projectID, std::move(stop));
  };
  env.setupStep = [runner, environment, pack](const fs::path& folder, const std::string& action, std::stop_token stop) {
    return setupStep(runner, environment, *pack, folder, action, std::move(stop));
  };
  // Passing publish as the callback ties the two halves together: open writes the documents, and
  // publish reads them in the same process before the folder goes.
  env.goalIssue = [](const fs::path& folder, const std::string& goal, const std::string& agentID, std::int64_t n,
                     std::stop_token stop) {
    return WorkflowNewGoalIssue::open(folder, goal, agentID, n, &WorkflowNewLive::publish, std::move(stop));
  };
  // Computed once, now; a later change of the addresses shows only in a newly made environment.
  env.installBase = installBase(environment, orgUpdateURL, orgUpdateAllowInsecure, buildUpdateURL, release);
  return env;
}

}  // namespace quv::workflow
