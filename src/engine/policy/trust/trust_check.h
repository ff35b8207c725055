// Whether a folder is trusted to run what its own files name (instruction files, hooks, agent definitions,
// language-server and MCP server commands) with the user's rights. Every engine seam that reads a project's
// own settings takes one; an empty check trusts every folder, so the app always passes a real one.
#pragma once

#include <functional>
#include <string>

namespace quv {

using TrustCheck = std::function<bool(const std::string& folder)>;

}  // namespace quv
