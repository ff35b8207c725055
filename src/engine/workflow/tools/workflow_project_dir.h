// The project folder a workflow tool works in: its "dir" argument resolved against the session folder, which it
// must not leave (links followed), and which must name an existing folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/workflow/contract/issue_template.h"

namespace quv::workflow {

// Nothing for a blank `dir` (the caller works in the session folder); else the folder, cleaned of "." and ".."
// but with its links kept. The failure's message is the refusal the model reads.
std::expected<std::optional<std::filesystem::path>, IssueDraftError> workflowProjectDir(
    std::string_view dir, const std::filesystem::path& session);

}  // namespace quv::workflow
