// The project and user operations of GitLabClient.
#include <algorithm>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"

namespace quv::workflow::gitlab {
namespace {

// The access level of one "…_access" object, when there is one.
std::optional<std::int64_t> accessLevel(JVFields& permissions, std::string_view key) {
  // A project outside any group has no group access to report, so a missing object gives no level
  // and is no failure.
  const JObject* access = permissions.optionalObject(key);
  if (access == nullptr) return std::nullopt;
  JVFields fields(*access);
  auto level = fields.optionalInteger("access_level");
  // The nested reader keeps its failure to itself and ends with this function, so the failure is
  // handed to the permissions reader here; ProjectAnswer::decode then hands it on to the outermost
  // one.
  if (fields.failure()) permissions.failNested(key, *fields.failure());
  return level;
}

// The project answer: the full path and the levels of the project and of its group.
struct ProjectAnswer {
  // Optional, so that a project without a path still decodes and readProject() can name what is
  // missing.
  std::optional<std::string> path;
  std::vector<std::int64_t> levels;
  static std::optional<ProjectAnswer> decode(const JV& value) {
    return reading::record<ProjectAnswer>(value, [](JVFields& fields) {
      ProjectAnswer answer{fields.optionalString("path_with_namespace"), {}};
      if (const JObject* permissions = fields.optionalObject("permissions")) {
        JVFields inner(*permissions);
        for (const char* key : {"project_access", "group_access"}) {
          if (auto level = accessLevel(inner, key)) answer.levels.push_back(*level);
        }
        // Without this step a malformed access level would be lost with the inner reader, and the
        // project would look like one with fewer rights.
        if (inner.failure()) fields.failNested("permissions", *inner.failure());
      }
      return answer;
    });
  }
};

struct UserAnswer {
  std::optional<std::string> username;
  static std::optional<UserAnswer> decode(const JV& value) {
    return reading::record<UserAnswer>(value,
                                       [](JVFields& fields) { return UserAnswer{fields.optionalString("username")}; });
  }
};

}  // namespace

std::expected<GitLabClient::Project, Failure> GitLabClient::readProject() const {
  auto answer = api<ProjectAnswer>({prefix()});
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->path || answer->path->empty()) {
    return std::unexpected(calls::badOutput(std::string(texts::projectWithoutPath)));
  }
  // The higher level counts: 30 from the project and 40 from its group give 40. With no level at
  // all the access is 0, and a negative one is raised to 0.
  std::int64_t access = 0;
  if (!answer->levels.empty()) access = std::max<std::int64_t>(0, *std::ranges::max_element(answer->levels));
  return Project{*answer->path, access};
}

std::expected<std::string, Failure> GitLabClient::currentUser() const {
  // The path has no project prefix, because the signed-in user belongs to the host and not to a
  // project; the host is still chosen by callHost().
  auto answer = api<UserAnswer>({"user"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->username || answer->username->empty()) {
    return std::unexpected(calls::badOutput(std::string(texts::userWithoutName)));
  }
  return *answer->username;
}

}  // namespace quv::workflow::gitlab
