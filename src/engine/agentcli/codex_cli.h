// The Codex CLI's functions. For now the signature of a tool list, by which the pool and the Codex and Copilot
// sessions tell whether a process serves exactly the requested tools.
#pragma once

#include <string>
#include <vector>

#include "engine/foundation/model_request.h"

namespace quv::codex_cli {

// SHA-256 hex of the tools' name, description and input schema texts, sorted, so the order of the tools does not
// matter; an empty list gives the digest of the empty text.
std::string toolSet(const std::vector<ToolSpec>& tools);

}  // namespace quv::codex_cli
