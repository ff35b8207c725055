/*
 * Turns each question or order of a new-project run into a GitLab API call and checks the answer
 * before handing it on. The small answer structs decode the JSON leniently where a missing field
 * has a meaning, and the methods then decide what a missing value amounts to. Groups come from
 * three listings fetched side by side and merged at the end. An answer that decodes but lacks what
 * the run needs becomes a badOutput failure, which for a new project also tells the run that the
 * project may already exist.
 */
#include "engine/workflow/newproject/workflow_new_platform.h"

#include <array>
#include <optional>

#include "engine/base/task_group.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"
#include "engine/workflow/setup/setup_protect.h"

namespace quv::workflow {
namespace {

using gitlab::Code;
using gitlab::Failure;
using workflow_new_gitlab::ListedGroup;
namespace reading = gitlab::reading;

// Must equal the `per_page` value written into the request in listLevel: a page with fewer entries
// is taken as the last one.
constexpr int kPageSize = 100;
// Bounds one level at 20 * 100 = 2000 groups. Reaching the bound ends the listing with what was
// read, not with a failure.
constexpr int kMostPages = 20;

Failure badOutput(std::string summary) { return Failure{Code::badOutput, std::move(summary), 0}; }

// Fields are optional here so that `user()` can choose: without a username it fails, while a
// missing right or namespace falls back to a default.
struct UserAnswer {
  std::optional<std::string> username;
  std::optional<std::int64_t> namespaceID;
  std::optional<std::int64_t> nestedID;
  std::optional<bool> canCreateGroup;
  std::optional<bool> canCreateProject;

  static std::optional<UserAnswer> decode(const JV& value) {
    return reading::record<UserAnswer>(value, [](JVFields& f) {
      UserAnswer out{f.optionalString("username"), f.optionalInteger("namespace_id"), std::nullopt,
                     f.optionalBoolean("can_create_group"), f.optionalBoolean("can_create_project")};
      if (const JObject* ns = f.optionalObject("namespace")) {
        JVFields inner(*ns);
        out.nestedID = inner.optionalInteger("id");
        // The nested reader keeps its own failure, so it has to be passed to `f`; otherwise a
        // malformed namespace id would look like an absent one.
        if (!inner.ok()) f.failNested("namespace", *inner.failure());
      }
      return out;
    });
  }
};

struct GroupEntry {
  ListedGroup group;

  static std::optional<GroupEntry> decode(const JV& value) {
    return reading::record<GroupEntry>(value, [](JVFields& f) {
      return GroupEntry{{f.integer("id"), f.string("full_path"), reading::text(f, "project_creation_level"),
                         reading::text(f, "subgroup_creation_level")}};
    });
  }
};

// Shared by exists and newGroup, which read absence differently: for exists a missing id means
// false, for newGroup it is a failure.
struct IdAnswer {
  std::optional<std::int64_t> id;
  std::optional<std::string> fullPath;

  static std::optional<IdAnswer> decode(const JV& value) {
    return reading::record<IdAnswer>(
        value, [](JVFields& f) { return IdAnswer{f.optionalInteger("id"), f.optionalString("full_path")}; });
  }
};

// Missing fields become 0 or empty instead of failing the decode, so that newProject can still
// report the id and path of an incomplete answer.
struct ProjectAnswer {
  std::int64_t id = 0;
  std::string path, http, ssh, visibility;

  static std::optional<ProjectAnswer> decode(const JV& value) {
    return reading::record<ProjectAnswer>(value, [](JVFields& f) {
      return ProjectAnswer{f.optionalInteger("id").value_or(0), reading::text(f, "path_with_namespace"),
                           reading::text(f, "http_url_to_repo"), reading::text(f, "ssh_url_to_repo"),
                           reading::text(f, "visibility")};
    });
  }
};

struct KeyAnswer {
  std::optional<std::string> key;

  static std::optional<KeyAnswer> decode(const JV& value) {
    return reading::record<KeyAnswer>(value, [](JVFields& f) { return KeyAnswer{f.optionalString("key")}; });
  }
};

// One level's listing, page by page, until a short page or the last page allowed.
std::expected<std::vector<ListedGroup>, Failure> listLevel(gitlab::GitLabClient client, std::int64_t level,
                                                           std::stop_token stop) {
  // `client` is a by-value copy, so setting its stop token leaves the platform's own client and
  // the other two listings untouched.
  client.stop = std::move(stop);
  std::vector<ListedGroup> out;
  for (int page = 1; page <= kMostPages; ++page) {
    // Looked at before each page, so a stop between pages sends no further request. It returns a
    // failure, and the pages already read are dropped.
    if (client.stop.stop_requested()) return std::unexpected(Failure{Code::failed, "중단했다", 0});
    auto entries = client.api<std::vector<GroupEntry>>(
        {"groups?min_access_level=" + std::to_string(level) +
         "&per_page=100&order_by=path&sort=asc&page=" + std::to_string(page)});
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (GroupEntry& e : *entries) out.push_back(std::move(e.group));
    // A level with 250 groups ends on page 3 with 50 entries. One with exactly 200 needs a third,
    // empty page to end.
    if (entries->size() < kPageSize) break;
  }
  return out;
}

}  // namespace

using Me = workflow_new_core::Me;
using Group = workflow_new_core::Group;

WorkflowNewPlatform::Result<Me> WorkflowNewGitLabPlatform::user() const {
  auto answer = client_.api<UserAnswer>({"user"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->username || answer->username->empty()) return std::unexpected(badOutput("사용자 응답에 username이 없다"));
  // `namespace_id` wins, then the `id` inside `namespace`, then 0, which the placement code reads
  // as no personal namespace. A right that GitLab did not state counts as not held.
  return Me{.username = *answer->username,
            .namespaceID = answer->namespaceID.value_or(answer->nestedID.value_or(0)),
            .canCreateProject = answer->canCreateProject.value_or(false),
            .canCreateGroup = answer->canCreateGroup.value_or(false)};
}

WorkflowNewPlatform::Result<std::vector<Group>> WorkflowNewGitLabPlatform::groups() const {
  // The order matters: the index becomes the slot in `lists`, and mergeListings expects Developer,
  // Maintainer, Owner.
  static constexpr std::array<std::int64_t, 3> levels{workflow_new_gitlab::developer, workflow_new_gitlab::maintainer,
                                                      workflow_new_gitlab::owner};
  using Listing = std::pair<std::size_t, std::expected<std::vector<ListedGroup>, Failure>>;
  TaskGroup<Listing> group(levels.size(), client_.stop);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // The index travels with the listing because the tasks may finish in any order.
    group.start([this, i](std::stop_token stop) { return Listing{i, listLevel(client_, levels[i], std::move(stop))}; });
  }
  std::array<std::vector<ListedGroup>, 3> lists;
  std::optional<Failure> first;
  // Runs until the group has no more results, also after a failure, so no started listing is left
  // unread.
  while (auto done = group.next()) {
    if (!done->second) {
      // Only the first failure is kept. Those that follow may just be the other listings ending
      // because of `group.stop()`.
      if (!first) {
        first = std::move(done->second.error());
        group.stop();
      }
      continue;
    }
    lists[done->first] = std::move(*done->second);
  }
  // One failed level fails the whole call: a partial merge could judge a group at too low a level.
  if (first) return std::unexpected(std::move(*first));
  return workflow_new_gitlab::mergeListings(lists);
}

WorkflowNewPlatform::Result<bool> WorkflowNewGitLabPlatform::exists(std::string_view kind,
                                                                    const std::string& path) const {
  auto answer = client_.api<IdAnswer>({std::string(kind) + "/" + workflow_new_gitlab::encoded(path)});
  if (!answer) {
    if (answer.error().code == Code::notFound) return false;
    return std::unexpected(std::move(answer.error()));
  }
  // An answer without a positive id counts as "does not exist", just like a not-found reply.
  return answer->id.value_or(0) > 0;
}

WorkflowNewPlatform::Result<workflow_new_gitlab::CreatedGroup> WorkflowNewGitLabPlatform::newGroup(
    const std::string& name, const std::string& path, std::int64_t parent) const {
  auto answer = client_.api<IdAnswer>(gitlab::calls::sending("POST", "groups"),
                                      workflow_new_gitlab::groupBody(name, path, parent));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A missing id or path reads as 0 or empty and ends here, which is what makes the two
  // dereferences below valid.
  if (answer->id.value_or(0) == 0 || answer->fullPath.value_or("").empty()) {
    return std::unexpected(badOutput("그룹 응답에 id·full_path가 없다"));
  }
  return workflow_new_gitlab::CreatedGroup{*answer->id, *answer->fullPath};
}

WorkflowNewPlatform::ProjectResult WorkflowNewGitLabPlatform::newProject(const std::string& name,
                                                                         const std::string& path,
                                                                         std::int64_t namespaceID) const {
  using workflow_new_gitlab::ProjectFailure;
  auto answer = client_.api<ProjectAnswer>(gitlab::calls::sending("POST", "projects"),
                                           workflow_new_gitlab::projectBody(name, path, namespaceID));
  // No id or path goes along here, as there is no decoded answer to take them from.
  if (!answer) return std::unexpected(ProjectFailure{std::move(answer.error())});
  // One repository address is enough. The id and path go with the failure so that the run can name
  // a project GitLab has already made.
  if (answer->id == 0 || answer->path.empty() || (answer->http.empty() && answer->ssh.empty())) {
    return std::unexpected(
        ProjectFailure{badOutput("프로젝트 응답에 id·경로·저장소 주소가 없다"), answer->id, answer->path});
  }
  // An absent visibility passes, while "internal" or "public" is refused. The project stays on
  // GitLab, and the badOutput code leads the run to report it as created.
  if (!answer->visibility.empty() && answer->visibility != "private") {
    return std::unexpected(ProjectFailure{badOutput("만든 프로젝트가 private이 아니다"), answer->id, answer->path});
  }
  return workflow_new_gitlab::CreatedProject{answer->id, answer->path, answer->http, answer->ssh};
}

WorkflowNewPlatform::Result<void> WorkflowNewGitLabPlatform::protect(std::int64_t id, const std::string& branch) const {
  return WorkflowSetupProtect::protect(client_, id, branch);
}

WorkflowNewPlatform::Result<bool> WorkflowNewGitLabPlatform::hasVariable(std::int64_t id,
                                                                         const std::string& key) const {
  auto answer = client_.api<KeyAnswer>(
      {"projects/" + std::to_string(id) + "/variables/" + workflow_new_gitlab::encoded(key)});
  if (!answer) {
    if (answer.error().code == Code::notFound) return false;
    return std::unexpected(std::move(answer.error()));
  }
  // An answer without a key compares unequal to any string, so it gives false.
  return answer->key == key;
}

WorkflowNewPlatform::Result<void> WorkflowNewGitLabPlatform::addVariable(std::int64_t id, const std::string& key,
                                                                         const std::string& value) const {
  auto answer = client_.api<KeyAnswer>(
      gitlab::calls::sending("POST", "projects/" + std::to_string(id) + "/variables"),
      workflow_new_gitlab::variableBody(key, value));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The answer must echo the key sent; one with no key at all fails here too.
  if (answer->key != key) return std::unexpected(badOutput("CI 변수 응답의 key가 다르다"));
  return {};
}

}  // namespace quv::workflow
