/*
 * Builds the Korean texts of a new project from its place, name and goal, and creates the README
 * file. The preview functions only return text, so they can run before the user has agreed to
 * anything. writeReadme takes its content from readme and leaves the question of an existing file
 * to the open call itself.
 */
#include "engine/workflow/newproject/workflow_new_readme.h"

#include <fcntl.h>

#include <cerrno>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"

namespace quv::workflow::workflow_new_core {
namespace {

constexpr std::size_t kPreviewGoalClusters = 60;

}  // namespace

std::vector<std::string> preview(const Place& place, std::string_view name, const Me& me, bool subdir,
                                 std::string_view installVar) {
  std::vector<std::string> lines;
  lines.push_back("  GitLab 프로젝트: " + gitlab::maskPath(place.nsPath + "/" + std::string(name)) + " (private, 만든 사람 " +
                  me.username + ")");
  // The new-group line is the fallback, so a Place must have `personal` or `group` set to be shown
  // as an existing place.
  if (place.personal) {
    lines.emplace_back("  위치: 개인 프로젝트");
  } else if (place.group) {
    lines.push_back("  위치: 기존 그룹 " + place.group->fullPath);
  } else {
    lines.push_back("  위치: 새 그룹 " + place.newPath + " (private)을 만든다");
  }
  lines.push_back("  폴더: " + (subdir ? "./" + std::string(name) : std::string(".")));
  lines.emplace_back(
      "  git: main에 빈 시작 커밋 → init(초기화 Issue·파일·봉인) → 커밋 → main 직접 push(빈 저장소라 한 번만) → develop → "
      "main·develop 보호(Maintainers만 push·merge, force push 금지)");
  lines.push_back("  GitLab 설정: 첫 커밋에 CI 검사 잡(.gitlab/ci/workflow.yml) → 라벨 → CI 변수 " + std::string(installVar) +
                  "(quv 업데이트 주소, protected 끔) → 병합 조건(파이프라인 성공·토론 해결)");
  return lines;
}

std::string readmePreview(std::string_view goal) {
  if (goal.empty()) return "이름과 목표·방향·범위 자리를 만든다(목표는 나중에 채운다)";
  // Cut by grapheme clusters, not bytes, so no Korean syllable or emoji is split. A goal of 60
  // clusters is shown whole; one of 61 shows the first 60 and "…".
  std::string shown(text::graphemePrefix(goal, kPreviewGoalClusters));
  if (text::graphemeCount(goal) > kPreviewGoalClusters) shown += "…";
  return "목표 \"" + shown + "\"와 방향·범위 자리를 만든다";
}

std::string readme(std::string_view name, std::string_view goal) {
  std::string out = "# " + std::string(name) + "\n\n## 목표\n\n";
  // The goal goes in unescaped, so Markdown in it takes effect in the README.
  out += goal.empty() ? std::string_view("(아직 정하지 않았다 — 이 프로젝트가 이루려는 것을 한 문단으로 적는다)") : goal;
  out +=
      "\n\n## 방향\n\n"
      "- 모든 작업은 Issue에서 시작하고, develop에서 브랜치를 만들어 MR로 넣는다.\n"
      "- 작업 규칙은 AGENTS.md(quv 워크플로우)를 따른다. 병합은 CI 검사가 통과해야 된다.\n"
      "- 목표가 바뀌면 이 문서를 먼저 고친다.\n\n"
      "## 범위\n\n- (정해지는 대로 적는다)\n\n"
      "## 하지 않을 것\n\n- (정해지는 대로 적는다)\n";
  return out;
}

std::expected<bool, files::FileError> writeReadme(const std::filesystem::path& dir, std::string_view name,
                                                  std::string_view goal) {
  const std::filesystem::path target = dir / "README.md";
  // O_EXCL makes the check and the creation one step: a file that appears in between is not
  // overwritten.
  auto opened = files::openNoFollow(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!opened) {
    // An existing README is not an error; the caller gets false and carries on with the file that
    // is there.
    if (opened.error().code == EEXIST) return false;
    return std::unexpected(opened.error());
  }
  if (!files::writeAll(opened->get(), readme(name, goal))) {
    return std::unexpected(files::FileError{errno, target, "write: " + files::errorText(errno)});
  }
  return true;
}

}  // namespace quv::workflow::workflow_new_core
