#include "engine/workflow/init/initialization_tree.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/workflow/init/initialization_rules.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::WorkflowInitialization {
namespace fs = std::filesystem;

std::expected<Paths, Code> files(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::unexpected(Code{"root_missing:" + root.string()});
  Paths found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return found;
  const std::string& base = root.native();
  const std::size_t skip = base.size() + (base.empty() || base.back() == '/' ? 0 : 1);
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    const fs::path& path = entry.path();
    if (path.filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    const fs::file_status status = entry.status(typeError);  // follows a link
    if (typeError || status.type() == fs::file_type::not_found || status.type() == fs::file_type::directory) {
      continue;
    }
    found.insert(path.native().substr(skip));
  }
  return found;
}

std::expected<void, Code> validateTree(const JObject& record, const fs::path& root) {
  auto listed = files(root);
  if (!listed) return std::unexpected(listed.error());
  for (std::string_view path : requiredPaths) {
    if (!listed->contains(std::string(path))) {
      return std::unexpected(Code{"required_target_path_missing:" + std::string(path)});
    }
  }
  for (std::string_view path : sourceAgentVariant) {
    if (listed->contains(std::string(path))) return std::unexpected(Code{"source_agent_variant_leak"});
  }
  std::vector<const std::string*> sorted;
  sorted.reserve(listed->size());
  for (const std::string& path : *listed) sorted.push_back(&path);
  std::ranges::sort(sorted, [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* path : sorted) {
    for (std::string_view prefix : forbiddenPrefixes) {
      if (std::string_view(*path) == prefix.substr(0, prefix.size() - 1) || path->starts_with(prefix)) {
        return std::unexpected(Code{"forbidden_target_path:" + *path});
      }
    }
  }
  auto bootstrap = obj(record, "bootstrap");
  if (!bootstrap) return std::unexpected(bootstrap.error());
  const auto says = [&](std::string_view key) {
    const JV* value = (*bootstrap)[key];
    return value != nullptr && JSONV::truthy(*value);
  };
  if (listed->contains(std::string(bindingPath)) != says("project_binding_present")) {
    return std::unexpected(Code{"project_binding_readback_mismatch"});
  }
  if (listed->contains(std::string(lockPath)) != says("resolved_lock_present")) {
    return std::unexpected(Code{"resolved_lock_readback_mismatch"});
  }
  return {};
}

std::expected<void, Code> validateThrowing(std::string_view bytes, const std::optional<fs::path>& root) {
  auto decoded = JSONV::decode(bytes);
  if (!decoded) return std::unexpected(Code{decoded.error().description});
  const JObject* record = decoded->object();
  if (record == nullptr) return std::unexpected(Code{"record_object_required"});
  if (auto rules = validateRecord(*record); !rules) return rules;
  if (root) return validateTree(*record, *root);
  return {};
}

Verdict validate(std::string_view bytes, const std::optional<fs::path>& root) {
  const auto outcome = validateThrowing(bytes, root);
  if (outcome) return {std::string(passed), {}};
  return {std::string(stateInvalid), outcome.error().description};
}

}  // namespace quv::workflow::WorkflowInitialization
