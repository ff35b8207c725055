/*
 * Collects the choices for the form in one pass that returns early: glab first, then the host,
 * then the user, then the groups. Each step needs the one before it, since the platform is made
 * for the chosen host. Failures of the two GitLab calls are turned into text by the run's own
 * platformResult, so form and run word them alike.
 */
#include "engine/workflow/newproject/workflow_new_options.h"

#include "engine/workflow/newproject/workflow_new_check.h"
#include "engine/workflow/newproject/workflow_new_run.h"
#include "engine/workflow/newproject/workflow_new_texts.h"

namespace quv::workflow::workflow_new {
namespace {

// The one-line problem of a failed GitLab call: what the run would report for its user step.
std::string problemOf(const gitlab::Failure& failure) {
  const WorkflowCheckResult result = platformResult(workflow_new_core::Check::user, failure);
  return result.findings.empty() ? std::string() : result.findings.front().message;
}

}  // namespace

Options options(const Env& env, const std::optional<std::string>& host, std::stop_token stop) {
  Options out;
  if (!env.glabFound()) {
    out.problem = workflow_new_texts::glabMissing;
    return out;
  }
  // A failed host listing counts as an empty one. That ends in `noLogin` only when no host was
  // given.
  out.hosts = env.hosts(stop).value_or(std::vector<std::string>{});
  if (host && !host->empty()) {
    out.host = *host;
  } else if (out.hosts.size() == 1) {
    out.host = out.hosts.front();
  } else if (out.hosts.empty()) {
    out.problem = workflow_new_texts::noLogin;
    return out;
  } else {
    return out;  // several hosts: the form asks which one
  }
  const std::shared_ptr<const WorkflowNewPlatform> platform = env.gitlab(out.host);
  const auto me = platform->user();
  if (!me) {
    out.problem = problemOf(me.error());
    return out;
  }
  out.user = me->username;
  // The same test as `personal()` in the placement code, so the form offers a personal project
  // exactly when that decision would accept it.
  out.canPersonal = me->namespaceID != 0 && me->canCreateProject;
  out.canGroup = me->canCreateGroup;
  const auto groups = platform->groups();
  if (!groups) {
    out.problem = problemOf(groups.error());
    return out;
  }
  const workflow_new_core::Split split = workflow_new_core::split(*groups);
  // A group with both rights lands in both lists.
  for (const workflow_new_core::Group& group : split.creatable) out.creatable.push_back(group.fullPath);
  for (const workflow_new_core::Group& group : split.parents) out.parents.push_back(group.fullPath);
  return out;
}

}  // namespace quv::workflow::workflow_new
