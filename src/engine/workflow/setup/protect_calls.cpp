// The protect action's GitLab calls over the client's "glab api": the protected-branch rules, the project
// settings, one branch's new rule and the two merge checks.
#include "engine/workflow/gitlab/gitlab_classify.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"
#include "engine/workflow/gitlab/gitlab_texts.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/setup/setup_protect.h"

namespace quv::workflow::WorkflowSetupProtect {
namespace {

using gitlab::Failure;
using gitlab::GitLabClient;
namespace reading = gitlab::reading;

// A Protected rule wrapped with the decode that builds it from one element of GitLab's list;
// protectedBranches unwraps it again.
struct RuleAnswer {
  Protected rule;
  static std::optional<RuleAnswer> decode(const JV& value) {
    return reading::record<RuleAnswer>(value, [](JVFields& fields) {
      return RuleAnswer{{fields.string("name"), reading::flag(fields, "allow_force_push")}};
    });
  }
};

struct SettingsAnswer {
  Settings settings;
  // Kept beside the settings just so that projectSettings can refuse an answer without a project
  // path; it is not passed on.
  std::string path;
  static std::optional<SettingsAnswer> decode(const JV& value) {
    return reading::record<SettingsAnswer>(value, [](JVFields& fields) {
      // A missing id becomes 0 here instead of failing the decode. The run refuses an id of 0 or
      // less before it plans anything.
      Settings settings{fields.optionalInteger("id").value_or(0), reading::text(fields, "default_branch"),
                        reading::flag(fields, "only_allow_merge_if_pipeline_succeeds"),
                        reading::flag(fields, "only_allow_merge_if_all_discussions_are_resolved")};
      return SettingsAnswer{std::move(settings), reading::text(fields, "path_with_namespace")};
    });
  }
};

// The created rule's name, which protect compares with the branch it asked for.
struct NameAnswer {
  std::string name;
  static std::optional<NameAnswer> decode(const JV& value) {
    return reading::record<NameAnswer>(value, [](JVFields& fields) { return NameAnswer{reading::text(fields, "name")}; });
  }
};

struct IDAnswer {
  // 0 stands for an answer without an id, which updateMergeChecks reports as bad output.
  std::int64_t id = 0;
  static std::optional<IDAnswer> decode(const JV& value) {
    return reading::record<IDAnswer>(value,
                                     [](JVFields& fields) { return IDAnswer{fields.optionalInteger("id").value_or(0)}; });
  }
};

}  // namespace

// For calls whose answer body does not matter, such as a DELETE. It fails in two ways: the command
// could not be run, or it ran and ended with a non-zero status.
std::expected<void, Failure> apiVoid(const GitLabClient& client, const std::vector<std::string>& args,
                                     const std::optional<std::string>& body) {
  auto out = client.run(gitlab::apiCommand(args, client.callHost()), body, client.directory, client.stop);
  if (!out) return std::unexpected(std::move(out.error()));
  // The classified code matters to protect, which tells a rule that was not there from a real
  // failure by it.
  if (out->status != 0) return std::unexpected(gitlab::classify(out->err, out->out));
  return {};
}

std::expected<std::vector<Protected>, Failure> protectedBranches(const GitLabClient& client) {
  auto answer = client.api<std::vector<RuleAnswer>>({client.prefix() + "/protected_branches?per_page=100"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::vector<Protected> out;
  for (RuleAnswer& rule : *answer) out.push_back(std::move(rule.rule));
  return out;
}

std::expected<Settings, Failure> projectSettings(const GitLabClient& client) {
  auto answer = client.api<SettingsAnswer>({client.prefix()});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // An answer that decodes but names no project path is treated as bad output, so the caller does
  // not go on with doubtful settings.
  if (answer->path.empty()) return std::unexpected(gitlab::calls::badOutput(std::string(gitlab::texts::projectWithoutPath)));
  return answer->settings;
}

// Replaces a branch's rule by deleting the old one and posting a new one. Between the two calls
// the branch has no rule of its own, so a failed POST can leave it without one; deleted tells the
// caller whether an old rule was removed.
std::expected<void, Failure> protect(const GitLabClient& client, std::int64_t id, const std::string& branch,
                                     bool* deleted) {
  // Cleared first, so the caller reads a defined value whichever return is taken.
  if (deleted != nullptr) *deleted = false;
  const std::string rules = "projects/" + std::to_string(id) + "/protected_branches";
  // The branch must stay one path segment, and a name such as "release/1.0" holds a slash that
  // would otherwise split it. An empty encoding falls back to the plain name.
  std::string item = gitlab::queryEncoded(branch);
  if (item.empty()) item = branch;
  auto gone = apiVoid(client, {"--method", "DELETE", rules + "/" + item});
  if (gone) {
    if (deleted != nullptr) *deleted = true;
  } else if (gone.error().code != gitlab::Code::notFound) {
    return std::unexpected(std::move(gone.error()));
  }
  // 40 is GitLab's Maintainer access level, the one the preview names for push and merge.
  // encodeString supplies the quotes around the branch name as well as the escaping, so none are
  // written here.
  const std::string body = R"({"allow_force_push":false,"merge_access_level":40,"name":)" +
                           JSONIndent::encodeString(branch) + R"(,"push_access_level":40})";
  auto answer = gitlab::api<NameAnswer>(client.run, gitlab::calls::sending("POST", rules), client.callHost(), body,
                                        client.directory, client.stop);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A successful status is not enough: the rule that came back must carry exactly the requested
  // name.
  if (answer->name != branch) return std::unexpected(gitlab::calls::badOutput("보호 응답의 브랜치 이름이 다르다"));
  return {};
}

// Both checks are sent in every call, so the caller must pass the wanted value of each, also of
// the one it does not mean to change.
std::expected<void, Failure> updateMergeChecks(const GitLabClient& client, bool pipelineMustSucceed,
                                               bool discussionsMustResolve) {
  // JSON needs the words true and false, where std::to_string on a bool would give 1 and 0.
  auto literal = [](bool on) { return on ? std::string("true") : std::string("false"); };
  const std::string body = R"({"only_allow_merge_if_all_discussions_are_resolved":)" + literal(discussionsMustResolve) +
                           R"(,"only_allow_merge_if_pipeline_succeeds":)" + literal(pipelineMustSucceed) + "}";
  auto answer = client.api<IDAnswer>(gitlab::calls::sending("PUT", client.prefix()), body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->id == 0) return std::unexpected(gitlab::calls::badOutput("설정 응답에 id가 없다"));
  return {};
}

}  // namespace quv::workflow::WorkflowSetupProtect
