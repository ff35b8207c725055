/*
 * Resolves the folders and files a tool call names, keeps them inside the session folder, and
 * finds the session's agent ID. The containment tests compare paths whose links are resolved on
 * both sides, and the work then goes on with the resolved path. workflowFolderRunsNoProgram relies
 * on workflowProjectDir, so both judge the same folder. Where a result can be both a failure and
 * empty, the empty case is a normal answer that callers must handle.
 */
#include "engine/workflow/tools/workflow_project_dir.h"

#include <string>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/policy/permissions/git_repo_programs.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

// The path with every link of its existing part resolved; the rest as it is.
std::string resolved(const std::string& path) {
  std::error_code error;
  // A path whose end does not exist still resolves, so a missing folder gets as far as the
  // is_directory test and its own message.
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  return error ? path : path_resolution::clean(real.string());
}

// Compares text only, so both paths must be absolute, cleaned and resolved beforehand.
bool inside(const std::string& path, const std::string& base) {
  if (path == base) return true;
  // The slash keeps siblings apart: with base /s/app, /s/app/x is inside and /s/app2 is not. The
  // base "/" already ends in one, and a second would match no cleaned path.
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  return path.starts_with(prefix);
}

// A configuration file is small; anything larger is not one.
constexpr std::size_t kConfigMaxBytes = 1u << 20;

// Explicit ASCII ranges keep the locale out of it: "A7K2" passes, "a7K2" and "A7K" do not.
bool isAgentID(const std::string& id) {
  if (id.size() != 4) return false;
  for (const char c : id) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, IssueDraftError> workflowProjectDir(
    std::string_view dir, const std::filesystem::path& session) {
  const std::string_view trimmed = text::trim(dir, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::nullopt;
  const std::string base = path_resolution::clean(session.string());
  // In the session /s, "app" becomes /s/app, while an absolute dir is kept. Either form still has
  // to pass the containment test below.
  const std::string candidate =
      path_resolution::clean(trimmed.starts_with('/') ? std::string(trimmed) : base + "/" + std::string(trimmed));
  const std::string quoted = text::goQuote(trimmed);
  const std::string real = resolved(candidate);
  // The base is resolved too; otherwise a session folder reached through a link would contain none
  // of its own resolved subfolders.
  if (!inside(real, resolved(base))) {
    return std::unexpected(IssueDraftError{
        "workflowsetup: dir " + quoted +
        " is outside the session folder — a workflow project outside it is worked on by the quv running in it; "
        "in a workgroup send that work to its member with WorkgroupSend"});
  }
  std::error_code error;
  if (!std::filesystem::is_directory(real, error)) {
    return std::unexpected(IssueDraftError{"workflowsetup: dir " + quoted + " is not a folder"});
  }
  return std::filesystem::path(real);
}

bool workflowFolderRunsNoProgram(std::string_view dir, const std::filesystem::path& session) {
  const auto folder = workflowProjectDir(dir, session);
  if (!folder) return true;
  // Compared with false instead of negated, so that only a definite no gives true.
  return git_repo_programs::namesPrograms(folder->value_or(session).string()) == false;
}

std::optional<std::string> workflowSessionFile(std::string_view path, const std::filesystem::path& session,
                                               const std::function<bool(const std::string&)>& readDenied,
                                               std::size_t maxBytes) {
  const std::string base = path_resolution::clean(session.string());
  const std::string written =
      path_resolution::clean(path.starts_with('/') ? std::string(path) : base + "/" + std::string(path));
  std::error_code error;
  // canonical, unlike weakly_canonical, fails for a path that does not exist, so a missing file
  // ends here with nothing.
  const std::filesystem::path real = std::filesystem::canonical(written, error);
  if (error || !inside(real.string(), resolved(base))) return std::nullopt;
  if (readDenied(written) || readDenied(real.string())) return std::nullopt;
  auto bytes = files::readRegularFile(real, maxBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<SessionAgent, IssueDraftError> workflowSessionAgent(const std::filesystem::path& cwd) {
  // The local file comes first, so its ID wins over the shared one.
  for (const std::string_view relative : {".quv/config.local.json", ".quv/config.json"}) {
    const std::string path(relative);
    const std::filesystem::path file = cwd / path;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) continue;
    const auto bytes = files::readRegularFile(resolved(file.string()), kConfigMaxBytes);
    if (!bytes) return std::unexpected(IssueDraftError{path + "를 읽지 못했다"});
    const auto value = JSONV::decode(*bytes);
    const JObject* object = value ? value->object() : nullptr;
    if (object == nullptr) return std::unexpected(IssueDraftError{path + "가 JSON 객체가 아니다"});
    const JV* workflow = (*object)["workflow"];
    const JObject* section = workflow ? workflow->object() : nullptr;
    const JV* member = section ? (*section)["agent_id"] : nullptr;
    // A file without the member, or whose "workflow" is no object, passes the search on: a local
    // file holding only other settings does not hide the shared ID. A member of the wrong type is
    // an error instead.
    if (member == nullptr) continue;
    const std::string* id = member->string();
    if (id == nullptr || !isAgentID(*id)) {
      return std::unexpected(IssueDraftError{path + "의 workflow.agent_id가 대문자·숫자 네 글자가 아니다"});
    }
    return SessionAgent{*id, path + " (workflow.agent_id)"};
  }
  // Finding no ID in either file is a success with both texts empty.
  return SessionAgent{};
}

}  // namespace quv::workflow
