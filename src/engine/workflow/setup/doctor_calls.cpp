// The doctor's own GitLab reads over the client's "glab api", each a GET: the project's settings after the
// project read, a file's presence on a ref, and the webhooks of the first page.
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"
#include "engine/workflow/setup/setup_doctor.h"
#include "engine/workflow/setup/setup_gitlab.h"

namespace quv::workflow {
namespace {

using gitlab::Failure;
namespace reading = gitlab::reading;

// The project fields that the client's own project read does not supply to info(); path and access
// are filled in there.
struct SettingsAnswer {
  WorkflowSetupDoctor::Info info;
  static std::optional<SettingsAnswer> decode(const JV& value) {
    return reading::record<SettingsAnswer>(value, [](JVFields& fields) {
      WorkflowSetupDoctor::Info info;
      info.defaultBranch = reading::text(fields, "default_branch");
      info.pipelineMustSucceed = reading::flag(fields, "only_allow_merge_if_pipeline_succeeds");
      info.discussionsMustResolve = reading::flag(fields, "only_allow_merge_if_all_discussions_are_resolved");
      info.autocloseIssues = reading::flag(fields, "autoclose_referenced_issues");
      return SettingsAnswer{std::move(info)};
    });
  }
};

// Keeps just the name, since fileExists() needs proof that the file is there and not its content.
struct FileAnswer {
  std::string name;
  static std::optional<FileAnswer> decode(const JV& value) {
    return reading::record<FileAnswer>(value, [](JVFields& fields) { return FileAnswer{reading::text(fields, "file_name")}; });
  }
};

// Carries no data: hookCount() uses the number of decoded elements and nothing from inside them.
struct HookAnswer {
  static std::optional<HookAnswer> decode(const JV& value) {
    return reading::record<HookAnswer>(value, [](JVFields& fields) {
      (void)fields.optionalInteger("id");
      return HookAnswer{};
    });
  }
};

// Falls back to the raw text when the encoder returns an empty string, so the request never
// silently loses its path or ref.
std::string encoded(const std::string& text) {
  std::string out = gitlab::queryEncoded(text);
  return out.empty() ? text : out;
}

}  // namespace

// Joins two reads into one Info. Either failure ends the call with that error, so a caller never
// sees a half-filled Info.
SetupGitLab::Result<WorkflowSetupDoctor::Info> SetupGitLab::info() const {
  auto project = client.readProject();
  if (!project) return std::unexpected(PlatformError(std::move(project.error())));
  auto answer = client.api<SettingsAnswer>({client.prefix()});
  if (!answer) return std::unexpected(PlatformError(std::move(answer.error())));
  WorkflowSetupDoctor::Info info = std::move(answer->info);
  info.path = project->path;
  info.access = project->access;
  return info;
}

// Three outcomes: true for a file answer with a name, false when the name is empty or GitLab says
// not found, and an error for anything else.
SetupGitLab::Result<bool> SetupGitLab::fileExists(const std::string& path, const std::string& ref) const {
  auto answer = client.api<FileAnswer>({client.prefix() + "/repository/files/" + encoded(path) + "?ref=" + encoded(ref)});
  if (answer) return !answer->name.empty();
  // Not found is a valid answer here. Other failures must stay errors so that the doctor can
  // report "could not read" instead of "is missing".
  if (answer.error().code == gitlab::Code::notFound) return false;
  return std::unexpected(PlatformError(std::move(answer.error())));
}

// Counts one page of at most 100 entries, so a result of 100 means 100 or more.
SetupGitLab::Result<std::int64_t> SetupGitLab::hookCount() const {
  auto answer = client.api<std::vector<HookAnswer>>({client.prefix() + "/hooks?per_page=100"});
  if (!answer) return std::unexpected(PlatformError(std::move(answer.error())));
  return static_cast<std::int64_t>(answer->size());
}

}  // namespace quv::workflow
