/*
 * Checks step by step that a folder can work with its GitLab project: repository, remote, glab,
 * project, access, user. connect appends a passed result for each step and returns at the first
 * blocked one, so later steps can rely on the earlier ones and no platform call is made before
 * glab is found. platformStop turns a failed platform call into a blocked finding.
 */
#include "engine/workflow/init/init_connect.h"

#include <system_error>

#include "engine/base/regex.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowInit {
namespace {

using Status = WorkflowCheckResult::Status;
using gitlab::Code;

constexpr std::string_view kNextRemote =
    "GitLab 프로젝트를 원격으로 연결한다(git remote add origin <GitLab 프로젝트>). GitLab에 새 프로젝트를 만들려면 빈 "
    "폴더에서 quv workflow new <이름>";
constexpr std::string_view kNextLogin = "glab auth login으로 이 원격의 GitLab에 로그인한다";

WorkflowCheckResult blocked(std::string_view check, std::string code, std::string message) {
  return {std::string(check), Status::blocked, {{std::move(code), std::nullopt, std::move(message)}}};
}
WorkflowCheckResult passed(std::string_view check) { return {std::string(check), Status::passed, {}}; }

std::string callFailed(std::string_view summary) {
  return "glab 호출이 실패했다: " + gitlab::summary(summary) + " — 다음: glab auth status로 로그인 상태를 확인한다";
}

// A pattern that does not compile, or a match that ends in an error, counts as a bad name; so does
// an empty one, as + needs a character.
bool userName(std::string_view name) {
  const auto pattern = Regex::compile("^[A-Za-z0-9_.-]+$");
  if (!pattern) return false;
  const auto found = (*pattern)->matchesAnywhere(name);
  return found && *found;
}

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  // Resolves links in the part of the path that exists; when that fails, the path is only
  // normalized as text.
  std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
  if (error) out = path.lexically_normal();
  // "/work/app/" has no file name and becomes "/work/app", while "/" is kept as it is.
  if (out.has_filename() || out == out.root_path()) return out;
  return out.parent_path();  // a trailing "/" left by the normal form
}

}  // namespace

WorkflowCheckResult platformStop(std::string_view check, const gitlab::Failure& error) {
  switch (error.code) {
    case Code::notInstalled: return blocked(check, "glab_not_found", std::string(glabMissing));
    case Code::notLoggedIn:
      // A failure that names hosts brings its own wording, which replaces the general login hint.
      if (error.namesHosts) return blocked(check, "glab_not_logged_in", error.summary);
      return blocked(check, "glab_not_logged_in",
                     "glab이 이 원격의 GitLab에 로그인되어 있지 않다(또는 원격이 glab이 아는 GitLab이 아니다) — 다음: " +
                         std::string(kNextLogin));
    case Code::forbidden:
    case Code::notFound:
      return blocked(check, "project_not_accessible",
                     "원격의 GitLab 프로젝트에 접근할 수 없다(없거나 권한 없음) — 다음: 원격이 가리키는 GitLab 프로젝트와 내 "
                     "권한을 확인한다");
    case Code::failed: return blocked(check, "glab_failed", callFailed(error.summary));
    case Code::unreachable: return blocked(check, "gitlab_unreachable", callFailed(error.summary));
    case Code::badOutput: return blocked(check, "glab_unexpected_output", callFailed(error.summary));
  }
  // For a code that no case matched; it is reported like Code::failed, with the failure's
  // description in place of its summary.
  return blocked(check, "glab_failed", callFailed(error.description()));
}

bool sameDir(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Compared as text after resolving, so a folder reached through a link equals its target.
  return resolved(a).string() == resolved(b).string();
}

Connected connect(const std::filesystem::path& dir, const Git& git, const Platform& platform,
                  const std::function<bool()>& glabFound, std::stop_token stop) {
  Connected out;
  // Returns a copy of out with the passed results so far still in front of the blocked one; ok is
  // set to true only after the last step.
  const auto stopWith = [&out](WorkflowCheckResult result) {
    out.results.push_back(std::move(result));
    return out;
  };
  const auto top = git.topLevel(dir, stop);
  if (!top) {
    return stopWith(blocked(checkRepository, "not_a_git_repository",
                            "git 저장소가 아니다(또는 git이 없다) — 다음: GitLab 프로젝트를 clone한 저장소의 최상위에서 "
                            "실행한다. GitLab에 새 프로젝트를 만들려면 빈 폴더에서 quv workflow new <이름>"));
  }
  if (!sameDir(*top, dir)) {
    return stopWith(blocked(checkRepository, "not_repository_root",
                            "저장소 최상위 폴더가 아니다 — 다음: 저장소 최상위 폴더로 옮겨 다시 실행한다"));
  }
  out.results.push_back(passed(checkRepository));

  const auto remotes = git.remotes(dir, stop);
  // A failed git call and an empty list end the same way.
  if (!remotes || remotes->empty()) {
    return stopWith(blocked(checkRemote, "no_remote", "git 원격이 없다 — 다음: " + std::string(kNextRemote)));
  }
  out.results.push_back(passed(checkRemote));

  if (!glabFound()) return stopWith(blocked(checkGlab, "glab_not_found", std::string(glabMissing)));
  out.results.push_back(passed(checkGlab));

  const auto project = platform.readProject(stop);
  if (!project) return stopWith(platformStop(checkProject, project.error()));
  if (!WorkflowRecord::isProjectPath(project->path)) {
    return stopWith(blocked(checkProject, "glab_unexpected_output", "GitLab이 알려 준 프로젝트 경로가 그룹/이름 꼴이 아니다"));
  }
  out.results.push_back(passed(checkProject));
  // Stored before the access check, so a result blocked for insufficient access still tells the
  // project and the access level.
  out.conn.project = project->path;
  out.conn.access = project->access;

  if (project->access < gitlab::GitLabClient::accessDeveloper) {
    return stopWith(blocked(checkAccess, "insufficient_access",
                            "이 GitLab 프로젝트에 Developer 이상 권한이 없다 — 다음: 프로젝트 관리자에게 Developer 이상 권한을 "
                            "받는다"));
  }
  out.results.push_back(passed(checkAccess));

  const auto user = platform.currentUser(stop);
  if (!user) return stopWith(platformStop(checkUser, user.error()));
  if (!userName(*user)) {
    // Given the shape of a bad platform answer so that it gets the same glab_unexpected_output
    // finding and advice.
    return stopWith(platformStop(checkUser, gitlab::Failure{Code::badOutput, "GitLab 사용자 이름의 꼴이 아니다", 0}));
  }
  out.results.push_back(passed(checkUser));
  out.conn.user = *user;
  out.ok = true;
  return out;
}

}  // namespace quv::workflow::WorkflowInit
