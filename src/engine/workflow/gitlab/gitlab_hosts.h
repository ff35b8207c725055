// The hosts glab is logged in to, as "glab auth status" lists them (an older glab without "--all" is asked
// without it).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

// Every host of a "Logged in to HOST as USER" line in either output, in order, each once. A non-zero status
// is no failure (glab with no login gives an empty list); only the runner's own failures come back.
std::expected<std::vector<std::string>, Failure> hosts(const Runner& runner,
                                                       const std::optional<std::filesystem::path>& directory,
                                                       std::stop_token stop = {});

}  // namespace quv::workflow::gitlab
