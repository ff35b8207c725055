// ToolContext: everything a tool may know about the run while it answers one call. Each call gets its
// own copy; the two functions must be safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/prepared_image.h"
#include "engine/foundation/sandbox_policy.h"
#include "engine/foundation/write_target.h"

namespace quv {

// What the web fetch tool may do with private addresses and internal host names on this call.
enum class WebFetchPrivatePolicy {
  none,      // refuse them, and refuse public names that resolve to private addresses
  approved,  // the user approved this very call's private target: no checks
  bypass,    // bypass mode: private literals and internal names go, public names are still checked
};

struct ToolContext {
  std::filesystem::path cwd;  // the run's working folder
  std::string homeDir;        // the folder "~" names, the permission gate's; empty for the current user's
  // True when the permission rules forbid reading that path.
  std::function<bool(const std::string& path)> readDenied = [](const std::string&) { return false; };
  SandboxPolicy sandbox = SandboxPolicy::off;
  // The permission gate let this call run because it only reads (not a rule, a grant or the user): a shell
  // command then runs git with harmless values for the programs git would start (git_safe_env::applyReadOnly).
  bool readOnlyCall = false;
  // The image the user attached under that number, or nothing.
  std::function<std::optional<PreparedImage>(std::int64_t number)> attachedImage =
      [](std::int64_t) -> std::optional<PreparedImage> { return std::nullopt; };
  std::string toolUseID;
  std::optional<WriteTarget> writeTarget;  // set by the agent loop for a writing call
  WebFetchPrivatePolicy webFetchPrivate = WebFetchPrivatePolicy::none;
  // The session on whose behalf the tools run (what a dispatch server is told the call comes from).
  std::optional<std::string> callingSession;

  // A tool's path argument as an absolute path, as the permission gate reads it (path_resolution::resolve
  // against `cwd` and `homeDir`). Nothing checks existence or confinement.
  std::filesystem::path resolve(std::string_view path) const;
};

}  // namespace quv
