/*
 * Carries out a new-project run as a chain of numbered steps, each adding a result to one Report.
 * Checks and preparation gather the folder, host, user, agent and place into the Run object; after
 * the confirmation the project is made, and the local repository, pushes and GitLab settings
 * follow. The first step that does not pass ends the chain. What was already made stays, and from
 * the project's creation on the report's `next` says how to go on by hand. The helpers below the
 * class serve the steps, and options shares platformResult with them.
 */
#include "engine/workflow/newproject/workflow_new_run.h"

#include <algorithm>
#include <system_error>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/newproject/workflow_new_check.h"
#include "engine/workflow/newproject/workflow_new_readme.h"
#include "engine/workflow/newproject/workflow_new_texts.h"
#include "engine/workflow/tools/workflow_project_dir.h"

namespace quv::workflow::workflow_new {
namespace {

namespace core = workflow_new_core;
using core::Check;
using Status = WorkflowCheckResult::Status;

// One finding with a code and a message; the middle field of the finding stays unset.
WorkflowCheckResult result(std::string_view step, Status status, std::string code, std::string message) {
  return {std::string(step), status, {{std::move(code), std::nullopt, std::move(message)}}};
}
WorkflowCheckResult passed(std::string_view step) { return {std::string(step), Status::passed, {}}; }
WorkflowCheckResult blocked(std::string_view step, std::string code, std::string message) {
  return result(step, Status::blocked, std::move(code), std::move(message));
}

// "CD01" passes; "cd01" (lower case) and "CD001" (five characters) do not.
bool validAgent(std::string_view id) {
  return id.size() == 4 && std::ranges::all_of(id, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string word(Status status) { return std::string(WorkflowCheckResult::statusText(status)); }

// The install base's scheme, lower-cased; empty when it has none.
std::string schemeOf(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return {};
  return text::lowercased(address.substr(0, colon));
}

// The run's state between steps.
class Run {
 public:
  // Keeps references to `env` and `request`, so both must outlive the object; `run()` uses it
  // within a single expression.
  Run(const Env& env, const Request& request, std::stop_token stop) : env_(env), request_(request), stop_(std::move(stop)) {}

  Report go() {
    // The order is the guarantee: a plan run returns after prepare with the preview filled in, and
    // create is reached only once confirm has passed. Each of the four has put its blocking result
    // into the report before it returns false.
    if (!checks() || !prepare() || request_.plan || !confirm() || !create()) return std::move(report_);
    // Its outcome is not returned, because by now success and failure both stand in the report.
    finish();
    return std::move(report_);
  }

 private:
  // Always returns false, so that a step can record its result and leave with one `return
  // stopWith(...)`.
  bool stopWith(WorkflowCheckResult r) {
    report_.results.push_back(std::move(r));
    return false;
  }
  void pass(std::string_view step) { report_.results.push_back(passed(step)); }
  // A failure after the project exists: the result, and `next` as K and the rest.
  bool fail(std::string_view step, std::string code, std::string message, const std::string& rest,
            Status status = Status::failed) {
    report_.results.push_back(result(step, status, std::move(code), std::move(message)));
    // `keep()` names `report_.project`, so fail is meant for steps after create has stored the
    // path.
    report_.next = keep() + rest;
    return false;
  }
  std::string keep() const { return "만든 GitLab 프로젝트 " + gitlab::maskPath(report_.project) + "는 지우지 않았다 — "; }
  const std::string& folder() const { return report_.folder; }

  // Looks at the request alone, before its name becomes part of a folder path and a GitLab path
  // and before anything outside is asked.
  bool checks() {
    if (!core::validName(request_.name)) {
      return stopWith(blocked(Check::folder, "bad_name",
                              "이름은 GitLab 경로다: 영문·숫자·. _ -, 영문·숫자로 시작, 100자까지(.git·.atom으로 끝나지 "
                              "않음): " + request_.name));
    }
    if (request_.agent && !validAgent(*request_.agent)) {
      return stopWith(blocked(Check::gitID, "agent_id_invalid", "에이전트 ID는 대문자·숫자 네 글자다(예: CD01): " + *request_.agent));
    }
    return true;
  }

  // Steps 1 to 7: fills `dir_`, `host_`, `platform_`, `me_`, `agent_`, `place_` and `goal_`, which
  // create and finish rely on, and then builds the preview.
  bool prepare() {
    // 1. folder
    dir_ = env_.cwd;
    if (request_.subdir) {
      dir_ /= request_.name;
      report_.folder = "./" + request_.name;
    }
    // Only a subfolder may be missing at this point; the current folder must exist and be empty.
    if (!isEmptyDir(dir_, request_.subdir)) {
      return stopWith(blocked(Check::folder, "folder_not_empty",
                              request_.subdir ? "./" + request_.name + "가 이미 있고 비어 있지 않다"
                                              : "현재 폴더가 비어 있지 않다 — 새 폴더에 만들려면 subdir로 한다"));
    }
    pass(Check::folder);
    // 2. glab
    if (!env_.glabFound()) {
      return stopWith(blocked(Check::glab, "glab_not_installed", std::string(workflow_new_texts::glabMissing)));
    }
    pass(Check::glab);
    // 3. gitlab-host
    if (request_.host && !request_.host->empty()) {
      // A given host is used without asking for the signed-in hosts, so a wrong one shows up in
      // the user step.
      host_ = *request_.host;
    } else {
      const auto hosts = env_.hosts(stop_).value_or(std::vector<std::string>{});
      if (hosts.empty()) {
        return stopWith(blocked(Check::host, "glab_not_logged_in", std::string(workflow_new_texts::noLogin)));
      }
      if (hosts.size() > 1) {
        return stopWith(blocked(Check::host, "host_ambiguous",
                                "glab이 로그인한 GitLab이 " + std::to_string(hosts.size()) + "개다 — 다음: host로 고른다"));
      }
      host_ = hosts.front();
    }
    // Has to come before the user, place and path steps, which all ask this one platform.
    platform_ = env_.gitlab(host_);
    pass(Check::host);
    // 4. gitlab-user
    auto me = platform_->user();
    if (!me) return stopWith(platformResult(Check::user, me.error()));
    // The name becomes the first part of a personal project's path and is shown in the preview, so
    // an odd one stops the run here.
    if (!validUser(me->username)) return stopWith(blocked(Check::user, "bad_output", "GitLab 사용자 이름의 꼴이 아니다"));
    me_ = *me;
    pass(Check::user);
    // 5. git-identity
    if (!env_.gitIdentitySet(env_.cwd, stop_)) {
      return stopWith(blocked(Check::gitID, "git_identity_missing",
                              "git user.name·user.email이 없다 — 다음: git config --global user.name …·user.email …"));
    }
    if (request_.agent) {
      agent_ = *request_.agent;
    } else {
      auto found = workflowSessionAgent(env_.cwd);
      if (!found) return stopWith(blocked(Check::gitID, "agent_id_invalid", found.error().message));
      agent_ = found->id;
    }
    // A session agent can be found without an error and still have an empty id, which gets its own
    // code and advice.
    if (agent_.empty()) {
      return stopWith(blocked(Check::gitID, "agent_id_missing",
                              "에이전트 ID가 없다 — 다음: session_agent XXXX(대문자·숫자 네 글자), 또는 현재 프로젝트의 "
                              ".quv/config.local.json에 workflow.agent_id"));
    }
    pass(Check::gitID);
    // 6. gitlab-namespace
    auto place = choosePlace(*platform_, me_, request_.choice);
    if (auto* refused = std::get_if<WorkflowCheckResult>(&place)) return stopWith(std::move(*refused));
    place_ = std::get<core::Place>(std::move(place));
    // The path as planned; create replaces it with the one GitLab answers.
    report_.project = place_.nsPath + "/" + request_.name;
    pass(Check::place);
    // 7. gitlab-path
    const auto taken = platform_->exists("projects", report_.project);
    if (!taken) return stopWith(platformResult(Check::path, taken.error()));
    if (*taken) {
      return stopWith(blocked(Check::path, "path_taken", gitlab::maskPath(report_.project) + "가 이미 있다 — 다른 이름을 준다"));
    }
    pass(Check::path);
    // A goal of nothing but blanks becomes empty here: the README then gets its placeholder and no
    // first Issue is opened.
    goal_ = std::string(text::trim(request_.goal, text::TrimSet::whitespacesAndNewlines));
    report_.preview = core::preview(place_, request_.name, me_, request_.subdir, installVar);
    report_.preview.push_back("  README.md: " + core::readmePreview(goal_));
    // Uses the conditions finish applies before it opens the Issue, except for the agent id from
    // init, which is not known yet.
    if (!goal_.empty() && env_.goalIssue) {
      report_.preview.emplace_back("  첫 Issue: 목표를 첫 작업 Issue들로 나누는 일(feature, 이 에이전트 담당)");
    }
    return true;
  }

  // The preview is already in the report when this blocks, so the caller can show it and run again
  // with the approval.
  bool confirm() {
    if (!request_.approved) {
      return stopWith(blocked(Check::confirm, "not_confirmed",
                              "사용자 확인 없이는 아무것도 만들지 않는다 — 미리보기를 보여 주고 사용자가 yes 하면 confirm으로 "
                              "다시 실행한다"));
    }
    pass(Check::confirm);
    return true;
  }

  bool create() {
    std::int64_t ns = 0;
    if (place_.group) {
      ns = place_.group->id;
    } else if (place_.personal) {
      ns = me_.namespaceID;
    } else {
      std::string name = place_.newPath;
      // With parent "team" and new path "team/app", `substr(4 + 1)` leaves "app". Without a parent
      // the whole path is the name.
      if (place_.newParent) name = place_.newPath.substr(place_.newParent->fullPath.size() + 1);
      const auto group = platform_->newGroup(name, name, place_.newParent ? place_.newParent->id : 0);
      if (!group) return stopWith(platformResult(Check::create, group.error()));
      // Noted before the project is requested, so that a failure there can still tell the user
      // that the new group remains.
      report_.createdGroup = group->fullPath;
      ns = group->id;
    }
    const auto project = platform_->newProject(request_.name, request_.name, ns);
    if (!project) {
      report_.results.push_back(platformResult(Check::create, project.error()));
      const std::string groupNote =
          report_.createdGroup.empty() ? "" : "새 그룹 " + report_.createdGroup + "는 남아 있다(지우지 않는다)";
      // Without a badOutput answer no project is claimed: `next` holds the group note alone, or
      // nothing when no group was made.
      report_.next = groupNote;
      // GitLab answered after making the project, but the answer failed a check: it exists, perhaps not private.
      if (project.error().code == gitlab::Code::badOutput) {
        report_.created = true;
        // If the answer carried no path, the planned one from prepare stays, so that `keep()`
        // still names something.
        if (!project.error().path.empty()) report_.project = project.error().path;
        report_.next = (groupNote.empty() ? "" : groupNote + "; ") + keep() +
                       "GitLab에서 공개 범위가 private인지 확인한다(응답 확인에 실패해 멈췄다)";
      }
      return false;
    }
    report_.created = true;
    // From here on the report shows GitLab's own spelling of the path.
    report_.project = project->path;
    project_ = *project;
    pass(Check::create);
    return true;
  }

  // Adds no passed result on success, since a step may need several commands; the caller records
  // the pass after the last one. Error text is masked because git output can contain remote
  // addresses.
  bool git(std::string_view step, const std::vector<std::string>& args, std::string code, const std::string& rest) {
    const auto ran = env_.git(dir_, args, stop_);
    if (ran) return true;
    return fail(step, std::move(code), gitlab::maskSecrets(ran.error()), rest);
  }

  bool setup(std::string_view step, const std::string& action, const std::string& rest) {
    auto [status, text] = env_.setupStep(dir_, action, stop_);
    if (status == Status::passed) {
      pass(step);
      return true;
    }
    // The code is put together from action and status, so a "ci" action gives "setup_ci_" and the
    // status word.
    return fail(step, "setup_" + action + "_" + word(status), text, rest);
  }

  // Steps 10 to 20. Nothing is pushed until init, README, CI files and the commit have passed, so
  // earlier failures leave GitLab without a branch from this run. Each failure returns at once and
  // leaves in `next` the work still to do by hand.
  void finish() {
    // 10. git-setup
    const std::string inFolder = "폴더 " + folder() + "에서 ";
    // SSH is used only when glab is set to it for this host and GitLab gave an SSH address;
    // otherwise the HTTP one is taken.
    const bool ssh = env_.sshProtocol(host_, stop_) && !project_.sshURL.empty();
    std::error_code made;
    // An existing folder is no error here, so the same call serves both the current folder and a
    // new subfolder.
    std::filesystem::create_directories(dir_, made);
    if (made) {
      fail(Check::git, "git_failed", gitlab::maskSecrets(made.message()), inFolder + "git 원격을 맞춘 뒤 init을 실행한다");
      return;
    }
    const std::string gitRest = inFolder + "git 원격을 맞춘 뒤 init을 실행한다";
    // The `||` chain stops at the first command that fails. `-b main` fixes the branch name
    // whatever git's own default is, and the empty commit gives main a history before init runs.
    if (!git(Check::git, {"init", "-q", "-b", "main"}, "git_failed", gitRest) ||
        !git(Check::git, {"remote", "add", "origin", ssh ? project_.sshURL : project_.httpURL}, "git_failed", gitRest) ||
        !git(Check::git, {"commit", "-q", "--allow-empty", "-m", std::string(core::firstCommitMessage)}, "git_failed",
             gitRest)) {
      return;
    }
    pass(Check::git);
    // 11. init
    report_.initReport = env_.initRun(dir_, request_.agent ? request_.agent : std::optional(agent_), request_.projectID, stop_);
    // A reference into the report, still read below for the Issue number and agent id, so
    // `initReport` must not be replaced later in this method.
    const WorkflowInit::Report& init = *report_.initReport;
    if (const Status s = init.status(); s != Status::passed) {
      fail(Check::initStep, "init_" + word(s), "init이 " + word(s) + "로 끝났다(init 결과 참고)",
           inFolder + "원인을 고친 뒤 init을 다시 실행한다(아직 push하지 않았다)");
      return;
    }
    pass(Check::initStep);
    // 12. readme
    const auto wrote = core::writeReadme(dir_, request_.name, goal_);
    // Only an error stops the run. False means that a README is already there; it is kept and the
    // step passes.
    if (!wrote) {
      fail(Check::readme, "readme_failed", wrote.error().describe(),
           inFolder + "README.md를 쓴 뒤 커밋하고 main·develop을 push·보호한다(아직 push하지 않았다)");
      return;
    }
    pass(Check::readme);
    // 13. ci-files
    if (!setup(Check::ci, "ci", inFolder + "setup ci 뒤 커밋하고 main·develop을 push·보호한다(아직 push하지 않았다)")) return;
    // 14. git-commit
    std::string message = "chore: 워크플로우 초기화";
    // With init Issue 1 the message ends in "#1"; with 0 or less the note is left out.
    if (init.issue > 0) message += " (초기화 Issue #" + std::to_string(init.issue) + ")";
    const std::string commitRest = inFolder + "커밋한 뒤 main과 develop을 push하고 보호한다";
    // Takes in all that init, the README step and the CI setup left in the folder, so it has to
    // follow them.
    if (!git(Check::commit, {"add", "-A"}, "git_failed", commitRest) ||
        !git(Check::commit, {"commit", "-q", "-m", message}, "git_failed", commitRest)) {
      return;
    }
    pass(Check::commit);
    // 15. git-push
    if (!git(Check::push, {"push", "-q", "-u", "origin", "main"}, "push_failed",
             inFolder + "git push -u origin main, git push origin main:develop 뒤 두 브랜치를 보호한다")) {
      return;
    }
    // Set as soon as main is pushed, so a failure with develop still reports that the remote has
    // content.
    report_.pushed = true;
    // Sends local main to the remote develop without making a local develop branch; both begin at
    // the same commit.
    if (!git(Check::push, {"push", "-q", "origin", "main:refs/heads/develop"}, "push_failed",
             "git push origin main:develop 뒤 main·develop을 보호한다")) {
      return;
    }
    pass(Check::push);
    // 16. branch-protection
    for (const std::string branch : {"main", "develop"}) {
      // Protection follows both pushes, since the direct push to main would run up against it. If
      // develop fails after main, `protectedBranches` still lists main.
      const auto guarded = platform_->protect(project_.id, branch);
      if (!guarded) {
        // Recorded directly and not through fail, because platformResult already gives a finished
        // result with its own code and the blocked status.
        report_.results.push_back(platformResult(Check::protect, guarded.error()));
        report_.next = keep() + "GitLab에서 " + branch + " 브랜치를 보호한다(push·merge Maintainers, force push 끔)";
        return;
      }
      report_.protectedBranches.push_back(branch);
    }
    pass(Check::protect);
    // 17. labels
    if (!setup(Check::labels, "labels",
               inFolder + "setup labels, CI 변수 " + std::string(installVar) + ", setup protect를 차례로 한다")) {
      return;
    }
    // 18. ci-variable
    if (!variable(inFolder)) return;
    // 19. merge-checks
    if (!setup(Check::merge, "protect", inFolder + "setup protect를 한다")) return;
    // 20. first-issue
    if (goal_.empty() || !env_.goalIssue || init.agentID.empty()) return;
    // Takes the number right after the init Issue: with init Issue 1 this is 2. The same number
    // goes to goalIssue and, on success, into the report.
    const std::int64_t number = init.issue + 1;
    auto [status, text] = (*env_.goalIssue)(dir_, goal_, init.agentID, number, stop_);
    if (status != Status::passed) {
      fail(Check::issue, "first_issue_" + word(status), text, "목표를 나누는 첫 Issue를 직접 연다(WorkflowIssue draft·publish)");
      return;
    }
    report_.firstIssue = number;
    pass(Check::issue);
  }

  // Returns false only after fail has recorded the reason, so finish can simply stop.
  bool variable(const std::string& inFolder) {
    const std::string rest = "CI 변수 " + std::string(installVar) + "를 넣은 뒤 " + inFolder + "setup protect를 한다";
    const std::string key(installVar);
    const auto present = platform_->hasVariable(project_.id, key);
    if (!present) return fail(Check::variable, "variable_failed", variableFailure(present.error()), rest);
    // An existing variable is left as it is and its value is not read, so this passes even when
    // the build has no install address.
    if (*present) {
      report_.variable = "present";
      pass(Check::variable);
      return true;
    }
    if (env_.installBase.empty()) return fail(Check::variable, "variable_failed", "이 빌드에는 quv 설치 주소가 없다", rest);
    // The CI job pipes what this address serves into sh, so only an https address goes in.
    if (schemeOf(env_.installBase) != "https") {
      // The address is shown in the message so that the user can see what was refused, masked like
      // other outside text.
      return fail(Check::variable, "variable_failed",
                  "quv 설치 주소가 https가 아니다 — CI가 내려받아 sh로 실행하므로 CI 변수에 넣지 않았다: " +
                      gitlab::maskSecrets(env_.installBase),
                  rest);
    }
    const auto added = platform_->addVariable(project_.id, key, env_.installBase);
    if (!added) return fail(Check::variable, "variable_failed", variableFailure(added.error()), rest);
    report_.variable = "added";
    pass(Check::variable);
    return true;
  }

  const Env& env_;
  const Request& request_;
  std::stop_token stop_;
  Report report_;
  std::filesystem::path dir_;
  std::string host_;
  // Null until the host step of prepare has passed.
  std::shared_ptr<const WorkflowNewPlatform> platform_;
  core::Me me_;
  std::string agent_;
  core::Place place_;
  std::string goal_;
  // Filled at the end of create; finish takes the id and the repository addresses from it.
  workflow_new_gitlab::CreatedProject project_;
};

}  // namespace

Report run(const Env& env, const Request& request, std::stop_token stop) { return Run(env, request, std::move(stop)).go(); }

// Turns the user's choice into a Place or a blocked result for the namespace step. A personal
// project is decided from `me` alone, while both group kinds first need the group listing.
std::variant<core::Place, WorkflowCheckResult> choosePlace(const WorkflowNewPlatform& platform, const core::Me& me,
                                                            const std::optional<core::Choice>& choice) {
  if (!choice) {
    return blocked(Check::place, "place_missing",
                   "어디에 만들지 정하지 않았다 — 개인(personal), 기존 그룹(group), 새 그룹(newGroup) 중 하나를 사용자에게 묻는다");
  }
  const auto asResult = [](const core::Decision& d) -> std::variant<core::Place, WorkflowCheckResult> {
    if (const auto* stop = std::get_if<core::Stop>(&d)) return blocked(Check::place, stop->code, stop->message);
    return std::get<core::Place>(d);
  };
  if (choice->kind == core::Choice::Kind::personal) return asResult(core::personal(me));
  const auto groups = platform.groups();
  if (!groups) return platformResult(Check::place, groups.error());
  const core::Split split = core::split(*groups);
  if (choice->kind == core::Choice::Kind::group) {
    // Outer slashes go here because inGroup compares the path as given; newGroup strips its own.
    std::string_view path = choice->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    return asResult(core::inGroup(split.creatable, split.parents, path));
  }
  std::optional<gitlab::Failure> failed;
  // The callback can answer only yes or no, so a failed lookup is kept in `failed` on the side.
  const auto taken = [&](const std::string& path) {
    const auto found = platform.exists("groups", path);
    if (found) return *found;
    failed = found.error();
    return true;  // stops the decision; the failure is reported instead
  };
  const core::Decision decided = core::newGroup(me, split.parents, choice->path, taken);
  // Checked before `decided`, which in this case holds a "path_taken" refusal that is not true.
  if (failed) return platformResult(Check::place, *failed);
  return asResult(decided);
}

bool isEmptyDir(const std::filesystem::path& dir, bool mayCreate) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  // The folder could be opened: it is empty when the first position is already the end.
  if (!error) return entries == std::filesystem::directory_iterator();
  std::error_code statError;
  // Looks at the entry itself without following a link. A dangling link, a plain file or an
  // unreadable folder is therefore not "not found" and gives false, even with `mayCreate`.
  const auto status = std::filesystem::symlink_status(dir, statError);
  return mayCreate && status.type() == std::filesystem::file_type::not_found;
}

// ASCII letters and digits, "-", "." and "_". A slash is refused, so the name stays a single path
// segment.
bool validUser(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
}

WorkflowCheckResult platformResult(std::string_view step, const gitlab::Failure& failure) {
  // A failure whose summary names hosts keeps that text whole, with neither the shortening nor the
  // login advice below.
  if (failure.namesHosts) return blocked(step, std::string(gitlab::rawValue(failure.code)), failure.summary);
  std::string message = gitlab::summary(failure.summary);
  if (failure.code == gitlab::Code::notLoggedIn) message += " — 다음: glab auth login";
  return blocked(step, std::string(gitlab::rawValue(failure.code)), std::move(message));
}

std::string variableFailure(const gitlab::Failure& failure) {
  // Being forbidden gets its own advice, because a new try by the same user would not help:
  // someone with more rights must add the variable.
  if (failure.code == gitlab::Code::forbidden) {
    return "CI 변수는 Maintainer 이상만 넣을 수 있다 — Maintainer가 GitLab 설정 > CI/CD > Variables에 " +
           std::string(installVar) + "(protected 끔)를 넣는다";
  }
  return gitlab::maskSecrets(failure.description());
}

}  // namespace quv::workflow::workflow_new
