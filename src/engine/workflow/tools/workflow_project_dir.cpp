#include "engine/workflow/tools/workflow_project_dir.h"

#include <string>
#include <system_error>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"

namespace quv::workflow {
namespace {

// The path with every link of its existing part resolved; the rest as it is.
std::string resolved(const std::string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  return error ? path : path_resolution::clean(real.string());
}

bool inside(const std::string& path, const std::string& base) {
  if (path == base) return true;
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  return path.starts_with(prefix);
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, IssueDraftError> workflowProjectDir(
    std::string_view dir, const std::filesystem::path& session) {
  const std::string_view trimmed = text::trim(dir, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::nullopt;
  const std::string base = path_resolution::clean(session.string());
  const std::string candidate =
      path_resolution::clean(trimmed.starts_with('/') ? std::string(trimmed) : base + "/" + std::string(trimmed));
  const std::string quoted = text::goQuote(trimmed);
  if (!inside(resolved(candidate), resolved(base))) {
    return std::unexpected(IssueDraftError{
        "workflowsetup: dir " + quoted +
        " is outside the session folder — a workflow project outside it is worked on by the quv running in it; "
        "in a workgroup send that work to its member with WorkgroupSend"});
  }
  std::error_code error;
  if (!std::filesystem::is_directory(candidate, error)) {
    return std::unexpected(IssueDraftError{"workflowsetup: dir " + quoted + " is not a folder"});
  }
  return std::filesystem::path(candidate);
}

}  // namespace quv::workflow
