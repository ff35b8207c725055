/*
 * Decides from the user's rights and group lists where a project may go, without asking GitLab
 * itself. split sorts the groups by right, and its two lists feed inGroup and newGroup, which look
 * paths up through find. A refusal is an ordinary Stop value, and the one outside question,
 * whether a path is taken, comes in as a callback.
 */
#include "engine/workflow/newproject/workflow_new_place.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/newproject/workflow_new_core.h"

namespace quv::workflow::workflow_new_core {
namespace {

constexpr std::string_view kNotAllowed = "group_not_allowed";

std::string_view stripSlashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

Split split(const std::vector<Group>& groups) {
  Split out;
  for (const Group& g : groups) {
    if (g.canCreateProject) out.creatable.push_back(g);
    if (g.canCreateSubgroup) out.parents.push_back(g);
  }
  return out;
}

std::optional<Group> find(const std::vector<Group>& groups, std::string_view path) {
  const std::string wanted = text::lowercased(path);
  const auto it = std::ranges::find_if(groups, [&](const Group& g) { return text::lowercased(g.fullPath) == wanted; });
  if (it == groups.end()) return std::nullopt;
  return *it;
}

Decision personal(const Me& me) {
  if (me.namespaceID != 0 && me.canCreateProject) return Place{.personal = true, .nsPath = me.username};
  return Stop{"cannot_create", "개인 프로젝트를 만들 수 없는 계정이다 — 그룹 프로젝트로 만든다"};
}

Decision inGroup(const std::vector<Group>& groups, const std::vector<Group>& parents, std::string_view path) {
  if (std::optional<Group> g = find(groups, path)) {
    // Copied before `g` is moved into the Place, because the initializers run in order and `group`
    // comes before `nsPath`.
    std::string ns = g->fullPath;
    return Place{.group = std::move(g), .nsPath = std::move(ns)};
  }
  std::string message = "그룹 " + std::string(path) + "에 프로젝트를 만들 권한이 없다(또는 그룹이 없다)";
  const std::size_t slash = path.rfind('/');
  // For "team/app" the hint appears when "team" takes subgroups. `slash > 0` keeps "/app", whose
  // parent would be empty, from being looked up.
  if (slash != std::string_view::npos && slash > 0 && find(parents, path.substr(0, slash))) {
    message += " — 없는 그룹이면 기존 그룹(group) 대신 새 그룹(new-group) " + std::string(path) +
               "로 첫 프로젝트와 함께 만든다";
  }
  return Stop{std::string(kNotAllowed), std::move(message)};
}

Decision newGroup(const Me& me, const std::vector<Group>& parents, std::string_view path, const TakenTest& taken) {
  // "/team/sub/" becomes "team/sub", giving parent "team" and name "sub". With the last slash
  // kept, the name would come out empty.
  const std::string full(stripSlashes(path));
  std::optional<Group> parent;
  std::string name;
  const std::size_t slash = full.rfind('/');
  if (slash == std::string::npos) {
    if (!me.canCreateGroup) {
      return Stop{std::string(kNotAllowed), "최상위 그룹을 만들 수 없는 계정이다 — 상위그룹/이름으로 하위 그룹을 만든다"};
    }
    name = full;
  } else {
    const std::string parentPath = full.substr(0, slash);
    name = full.substr(slash + 1);
    parent = find(parents, parentPath);
    if (!parent) {
      return Stop{std::string(kNotAllowed), "그룹 " + parentPath + " 아래에 새 그룹을 만들 권한이 없다(또는 그룹이 없다)"};
    }
  }
  if (!validName(name)) return Stop{"bad_name", "새 그룹 이름은 영문·숫자·. _ -로, 영문·숫자로 시작한다: " + name};
  // Asked last, so that a path refused for its rights or its name costs no lookup.
  if (taken(full)) return Stop{"path_taken", "그룹 " + full + "가 이미 있다 — 기존 그룹이면 group으로 준다"};
  // `newPath` must stay the parent path, a slash and the name: the run cuts the name out of it by
  // the length of the parent's path.
  return Place{.newPath = full, .newParent = std::move(parent), .nsPath = full};
}

}  // namespace quv::workflow::workflow_new_core
